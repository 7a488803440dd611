// The purchasing pages in the program's real window on an X server: signed
// in against the cloud stand-in, a supplier added through his dialog, a
// purchase invoice of three lines typed as a person types it (a new item, an
// item found by its barcode, a line with a free gift), the page closed and
// opened again to see the unsaved invoice come back, saved, the stock and the
// supplier's balance risen, part of it returned to the supplier and the
// supplier paid. Each page is photographed (<build>/tests/screenshots/xvfb/)
// and checked for cut texts and unjoined Arabic letters.

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/purchases/purchase_invoice_form.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/line_autocomplete_field.h"
#include "ui/router/router.h"
#include "ui/screens/purchases/purchase_invoice_screen.h"
#include "ui/screens/purchases/purchase_returns_screen.h"
#include "ui/screens/purchases/purchases_screen.h"
#include "ui/screens/purchases/purchasing_routes.h"
#include "ui/screens/suppliers/supplier_profile_screen.h"
#include "ui/screens/suppliers/suppliers_screen.h"
#include "ui/shell/acc_shell.h"
#include "ui/shell/page_tabs_bar.h"
#include "xvfb/walk_support.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>


using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

// Callers wrap this in a block with a SCOPED_TRACE, so a failure names the page or dialog whose
// texts were cut; root is a dialog's panel or a whole page.
void expectPageTextsFit(QWidget *root)
{
    test::expectTextsFit(root);
}

// Returns -1 when the store finds no item, so a missing item can't pass for one whose stock has
// run down to 0. An empty barcode leaves the name alone to find the item.
double stockQty(const js::Value &pid, const QString &name, const QString &barcode)
{
    const std::optional<js::Record> item = acc::AccountingDB::instance().findStockByNameOrBarcode(pid, name, barcode);
    return item ? js::pf(item->value("qty"_L1)) : -1;
}

// Lends the test startSignedIn() and window_ from the shared walk; the suite name is what gtest
// reports and filters by.
class PurchasesWindow : public test::WindowWalk
{
};

// The steps form one chain on one set of books, so each relies on what the earlier ones stored.
// The debt runs 590 after the invoice, 410 after the return and 310 after the payment; changing a
// quantity or price early on shifts every later figure. ASSERT is used where going on would be
// pointless or would follow a null pointer, EXPECT where the walk can still continue.
TEST_F(PurchasesWindow, BuysFromASupplierReturnsPartAndPaysHim)
{
    // Signed in as a person does it.
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerPurchasingRoutes}));
    VamlorApp *window = window_;
    Router &router = Router::instance();

    // Read only after signing in, since it comes from the current session. Every store query below
    // is made for this pharmacy.
    const js::Value pid = models::CurrentSession::currentAccPid();
    // An item the pharmacy already stocks, found later by its barcode.
    const QString barcode = u"6291100000011"_s;
    // Written straight to the store, not through a page. The cost of 80 differs from the 90 typed
    // on the invoice later, so the amounts owed show which of the two prices was used.
    js::Record stocked;
    stocked.insert("pharmacyId"_L1, pid);
    stocked.insert("name"_L1, u"أموكسيسيلين 500"_s);
    stocked.insert("barcode"_L1, barcode);
    stocked.insert("qty"_L1, 5);
    stocked.insert("unitCostPrice"_L1, 80);
    stocked.insert("unitSalePrice"_L1, 120);
    acc::AccountingDB::instance().addStockItem(stocked);

    // 1. A supplier, added through his dialog.
    router.go(u"/app/suppliers"_s);
    auto *suppliers = test::waitForPage<SuppliersScreen>(u"/app/suppliers"_s);
    ASSERT_TRUE(suppliers);
    KvButton *addSupplier = test::buttonIn(suppliers, u"+ مورّد جديد"_s);
    ASSERT_TRUE(addSupplier);
    QTest::mouseClick(addSupplier, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window) != nullptr; }, test::kWalkLimitMs));
    KvDialogOverlay *dialog = test::topDialog(window);
    // The fields are addressed by their position in this list, hence the check for at least four
    // before indexes 2 and 3 are used. Adding or reordering inputs in the dialog changes which one
    // gets the phone and which the address. Field 1 is left empty.
    const QList<KvInput *> fields = dialog->panel()->findChildren<KvInput *>();
    ASSERT_GE(fields.size(), 4);
    // The dialog opens on the name; Tab leads on to the phone.
    ASSERT_TRUE(test::spinUntil([&] { return fields[0]->hasFocus(); }, 3000)) << "the dialog opens unfocused";
    // A fatal failure inside a helper returns from that helper alone; the wrapper is what makes it
    // end the test too. typeHere types into whatever has the focus, so the wait above must come
    // first.
    ASSERT_NO_FATAL_FAILURE(test::typeHere(u"مستودع الأمل للأدوية"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(fields[2], u"0944123456"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(fields[3], u"دمشق — المزة"_s));
    test::shoot(window, u"purchasing_supplier_dialog"_s);
    {
        SCOPED_TRACE("supplier dialog");
        expectPageTextsFit(dialog->panel());
    }
    // Enter in the last field saves, as the save button does.
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window) == nullptr; }, test::kWalkLimitMs))
        << "Enter in the last field does not save the supplier";
    // The dialog does not hand back the new id, so it is looked up in the store by name. It is
    // needed for the balance checks and for the route to the supplier's card. If no name matches
    // it stays empty and the assertion after the loop stops the test.
    QString supplierId;
    for (const js::Value &v : acc::AccountingDB::instance().getSuppliers(pid))
        if (v.toMap().value("name"_L1).toString() == u"مستودع الأمل للأدوية"_s)
            supplierId = js::jsStr(v.toMap().value("id"_L1));
    ASSERT_FALSE(supplierId.isEmpty());
    ASSERT_TRUE(test::spinUntil([&] { return suppliers->grid()->rowCount() >= 1; }, test::kWalkLimitMs));
    test::shoot(window, u"purchasing_suppliers"_s);
    {
        SCOPED_TRACE("suppliers page");
        expectPageTextsFit(suppliers);
        test::expectJoinedInAppFont(suppliers->tiles().first()->font(), u"الموردين"_s);
    }
    test::expectFramesOnPage(suppliers);

    // 2. The purchase invoice: three lines typed through the entry bar.
    router.go(u"/app/purchase-invoice"_s);
    // A QPointer because the page is destroyed in step 3: it turns null by itself then, which is
    // how the closing is detected. It is later pointed at the reopened page.
    QPointer<PurchaseInvoiceScreen> invoice = test::waitForPage<PurchaseInvoiceScreen>(u"/app/purchase-invoice"_s);
    ASSERT_TRUE(invoice);
    // The page opens on the item field, where a scanned barcode goes.
    ASSERT_TRUE(test::spinUntil([&] { return invoice->itemField()->input()->hasFocus(); }, 3000))
        << "the purchase invoice opens with nothing focused";
    // Nothing is entered until the form reports its draft ready; step 3 depends on that draft to
    // bring the lines back.
    ASSERT_TRUE(test::spinUntil([&] { return invoice->form()->draftReady(); }, test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(invoice->supplierSelect(), u"مستودع الأمل للأدوية"_s));
    EXPECT_EQ(invoice->form()->supplierId(), supplierId);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(invoice->invoiceNoInput(), u"A-2026-77"_s));
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(invoice->methodSelect(), u"آجل"_s));
    EXPECT_EQ(invoice->form()->method(), u"آجل"_s);
    ASSERT_TRUE(test::tabTo(invoice->itemField()->input(), false, 1)) << "one Tab from the payment is the item field";

    // Enters one line: item, Enter, quantity, gift, price, Enter. It returns a bool because
    // gtest's ASSERT macros need a function returning void; callers wrap it in ASSERT_TRUE
    // instead. The invoice is captured by reference, so the lambda uses whichever page the pointer
    // holds at the time of the call.
    auto typeLine = [&](const QString &item, const QString &qty, const QString &price, const QString &gift) -> bool {
        QLineEdit *field = invoice->itemField()->input();
        test::typeInto(field, item);
        // typeInto's own failures do not leave this lambda, so focus and text are checked here
        // before Enter is pressed on a wrong or half-typed item.
        if (!field->hasFocus() || field->text() != item)
            return false;
        test::press(Qt::Key_Return);
        // Enter picks the barcode's item, or leaves a free-text line: either
        // way the caret moves to the quantity.
        if (!test::spinUntil([&] { return invoice->qtyInput()->hasFocus(); }, test::kWalkLimitMs)) {
            // ADD_FAILURE records the details without returning, which leaves the lambda free to
            // return false and let the caller stop the test.
            ADD_FAILURE() << item.toStdString() << ": the quantity did not take the focus; entry \""
                          << invoice->form()->entry()->name().toStdString() << "\", focus in "
                          << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                          : "nothing");
            return false;
        }
        // The quantity already has the focus from the wait above, so it is typed in place, while
        // gift and price are each given their field.
        test::typeHere(qty);
        test::typeInto(invoice->giftInput(), gift);
        test::typeInto(invoice->priceInput(), price);
        if (!invoice->priceInput()->hasFocus())
            return false;
        test::press(Qt::Key_Return);
        return true;
    };
    ASSERT_TRUE(typeLine(u"شاش معقم 10×10"_s, u"10"_s, u"5"_s, u"0"_s));
    ASSERT_TRUE(typeLine(barcode, u"4"_s, u"90"_s, u"0"_s));
    ASSERT_TRUE(typeLine(u"محلول ملحي 500 مل"_s, u"6"_s, u"30"_s, u"1"_s));
    ASSERT_TRUE(test::spinUntil([&] { return invoice->form()->lines().size() == 3; }, test::kWalkLimitMs));
    // Used only up to the end of step 2. After the page closes, the checks ask the reopened page's
    // form for its lines afresh.
    const QList<models::InvoiceLine *> &lines = invoice->form()->lines();
    EXPECT_EQ(lines[0]->name(), u"شاش معقم 10×10"_s);
    EXPECT_EQ(lines[1]->name(), u"أموكسيسيلين 500"_s); // found by its barcode
    // A stock id shows the line is tied to the item already in stock, not merely carrying the same
    // name.
    EXPECT_FALSE(js::jsStr(lines[1]->data().value("stockId"_L1)).isEmpty());
    EXPECT_EQ(lines[2]->gift(), u"1"_s);
    // 10 × 5 + 4 × 90 + 6 × 30 = 50 + 360 + 180 = 590; the free piece on the third line adds
    // nothing.
    EXPECT_EQ(invoice->totalsText(), u"3|76.96|590.00 ل.س"_s);
    test::shoot(window, u"purchasing_invoice_typed"_s);
    {
        SCOPED_TRACE("purchase invoice");
        expectPageTextsFit(invoice);
        test::expectJoinedInAppFont(invoice->qtyInput()->font(), u"فاتورة"_s);
    }

    // 3. Closed and opened again: the unsaved invoice comes back.
    PageTabsBar *tabs = window->findChild<PageTabsBar *>();
    ASSERT_TRUE(tabs);
    PageTab *tab = nullptr;
    // Tabs are matched by their label, so renaming the page's tab breaks this step; the assertion
    // below then reports it.
    for (PageTab *t : tabs->tabWidgets())
        if (t->label() == u"فاتورة شراء جديدة"_s)
            tab = t;
    ASSERT_TRUE(tab && tab->closeMark());
    QTest::mouseClick(tab->closeMark(), Qt::LeftButton);
    // Waiting for the old page to be destroyed makes sure that the page found next is a new one,
    // and that its lines were restored and not simply still there.
    ASSERT_TRUE(test::spinUntil([&] { return invoice.isNull(); }, test::kWalkLimitMs)) << "the page stayed open";
    router.go(u"/app/purchase-invoice"_s);
    invoice = test::waitForPage<PurchaseInvoiceScreen>(u"/app/purchase-invoice"_s);
    ASSERT_TRUE(invoice);
    ASSERT_TRUE(test::spinUntil([&] { return invoice->form()->lines().size() == 3; }, test::kWalkLimitMs));
    // The expected text comes from the form's own function, so rewording the message does not
    // break the test; 3 is the number of lines restored.
    EXPECT_TRUE(test::spinUntil(
        [&] { return test::toastTexts(window).contains(models::PurchaseInvoiceForm::restoredToast(3)); }, 3000));
    EXPECT_EQ(invoice->form()->supplierId(), supplierId);
    EXPECT_EQ(invoice->form()->invoiceNo(), u"A-2026-77"_s);
    EXPECT_EQ(invoice->form()->method(), u"آجل"_s);
    test::shoot(window, u"purchasing_invoice_restored"_s);

    // 4. Saved: stock and what is owed to the supplier rise.
    const double before = stockQty(pid, u"أموكسيسيلين 500"_s, barcode);
    KvButton *save = test::buttonIn(invoice, u"💾 حفظ فاتورة الشراء"_s);
    ASSERT_TRUE(save);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(save));
    // The form emptying its lines is the sign that the save went through. If it never does, the
    // toasts on screen are printed, as they may tell why.
    ASSERT_TRUE(test::spinUntil([&] { return invoice->form()->lines().isEmpty(); }, test::kWalkLimitMs))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_EQ(stockQty(pid, u"أموكسيسيلين 500"_s, barcode), before + 4);
    EXPECT_EQ(stockQty(pid, u"محلول ملحي 500 مل"_s, {}), 7); // 6 and a free one
    // The gift raises the stock but not the debt: the third line counts 6 × 30 = 180, not 7 × 30 =
    // 210.
    EXPECT_DOUBLE_EQ(acc::AccountingDB::instance().supplierOwedAmount(pid, supplierId), 590);
    test::shoot(window, u"purchasing_invoice_saved"_s);

    // 5. The register shows it.
    router.go(u"/app/purchases"_s);
    auto *register_ = test::waitForPage<PurchasesScreen>(u"/app/purchases"_s);
    ASSERT_TRUE(register_);
    ASSERT_TRUE(test::spinUntil([&] { return register_->controller()->items().size() >= 1; }, test::kWalkLimitMs));
    test::shoot(window, u"purchasing_register"_s);
    {
        SCOPED_TRACE("purchases register");
        expectPageTextsFit(register_);
    }
    test::expectFramesOnPage(register_);

    // 6. Part of it goes back to the supplier.
    router.go(u"/app/purchase-returns"_s);
    auto *returns = test::waitForPage<PurchaseReturnsScreen>(u"/app/purchase-returns"_s);
    ASSERT_TRUE(returns);
    // Only the start of the name is typed, so the item has to come from the suggestions; Enter is
    // held back until there is a group to pick from.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(returns->itemInput(), u"أموكسي"_s));
    ASSERT_TRUE(test::spinUntil([&] { return !returns->form().groups().isEmpty(); }, test::kWalkLimitMs));
    test::shoot(window, u"purchasing_returns_suggestions"_s);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return returns->qtyInput()->hasFocus(); }, test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(test::typeHere(u"2"_s));
    test::press(Qt::Key_Return);
    // Checked without waiting, so the row has to be added while the Enter key press is being
    // handled.
    ASSERT_EQ(returns->form().rows().size(), 1);
    test::shoot(window, u"purchasing_returns_typed"_s);
    {
        SCOPED_TRACE("returns page");
        expectPageTextsFit(returns);
    }
    const double beforeReturn = stockQty(pid, u"أموكسيسيلين 500"_s, barcode);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(returns, u"💾 حفظ مرتجع المورّد"_s)));
    ASSERT_TRUE(test::spinUntil([&] { return returns->form().rows().isEmpty(); }, test::kWalkLimitMs))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_EQ(stockQty(pid, u"أموكسيسيلين 500"_s, barcode), beforeReturn - 2);
    // Two pieces go back at the invoice's price: 590 - 2 × 90 = 410. At the cost of 80 stored at
    // the start it would be 430.
    EXPECT_DOUBLE_EQ(acc::AccountingDB::instance().supplierOwedAmount(pid, supplierId), 410);
    ASSERT_TRUE(test::spinUntil([&] { return returns->logController()->items().size() == 1; }, test::kWalkLimitMs));
    test::shoot(window, u"purchasing_returns_saved"_s);

    // 7. The supplier is paid from his card.
    router.go(u"/app/supplier-profile?id="_s + supplierId);
    auto *card = test::waitForPage<SupplierProfileScreen>(u"/app/supplier-profile?id="_s + supplierId);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->owedField()->text(), u"410.00 ل.س"_s);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(card->amountInput(), u"100"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(card->noteInput(), u"دفعة أولى"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(card->payButton()));
    // The limit of 400 lies between the balance before the payment, 410, and the one expected
    // after it, 310. The wait therefore ends on a drop of more than 10, and the exact amount is
    // checked separately.
    ASSERT_TRUE(test::spinUntil(
        [&] { return acc::AccountingDB::instance().supplierOwedAmount(pid, supplierId) < 400; }, test::kWalkLimitMs))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_DOUBLE_EQ(acc::AccountingDB::instance().supplierOwedAmount(pid, supplierId), 310);
    // The store is already updated at this point; the card's field and statement are waited for on
    // their own because they may refresh later.
    ASSERT_TRUE(test::spinUntil([&] { return card->owedField()->text() == u"310.00 ل.س"_s; }, test::kWalkLimitMs));
    // Three movements have been made by now: the purchase, the return and the payment.
    ASSERT_TRUE(test::spinUntil([&] { return card->statement()->items().size() >= 3; }, test::kWalkLimitMs));
    test::shoot(window, u"purchasing_supplier_card"_s);
    {
        SCOPED_TRACE("supplier card");
        expectPageTextsFit(card);
    }
}

} // namespace
