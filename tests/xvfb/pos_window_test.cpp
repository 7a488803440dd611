// The point of sale in the program's real window on an X server: signed in
// against the cloud stand-in, a cashier scans, adds a loose unit, changes a
// quantity in the grid, picks a customer and saves, is refused a credit sale
// without a customer, opens and closes a second ticket, prints the receipt
// (to PDF, read back), opens the item's quick card and adds a pack from it,
// and reads the alternatives and the medical information of the line,
// photographed on the way (<build>/tests/screenshots/xvfb/pos_*.png). Texts shown must fit
// their widgets and Arabic must be joined in the application font.

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "models/pos/item_alternatives.h"
#include "models/pos/item_medical_info.h"
#include "models/pos/pos_controller.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/anchored_overlay.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_mini_tab.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/print/print_sink.h"
#include "ui/router/router.h"
#include "ui/screens/customers/customer_dialog.h"
#include "ui/screens/pos/cell_input.h"
#include "ui/screens/pos/item_alternatives_panel.h"
#include "ui/screens/pos/item_medical_panel.h"
#include "ui/screens/pos/pos_dosage_pane.h"
#include "ui/screens/pos/pos_hit_row.h"
#include "ui/screens/pos/pos_info_panel.h"
#include "ui/screens/pos/pos_items_pane.h"
#include "ui/screens/pos/pos_name_link.h"
#include "ui/screens/pos/pos_routes.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/pos_search_field.h"
#include "ui/screens/stock/item_ledger_screen.h"
#include "ui/screens/stock/stock_routes.h"
#include "ui/shell/acc_shell.h"
#include "ui/theme/ui_scale.h"
#include "widgets/print/recording_print_sink.h"
#include "xvfb/walk_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>


using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;
using models::PosController;

namespace {

// A toast whose message starts with the text.
bool toastShown(QWidget *window, const QString &message)
{
    return test::spinUntil(
        [&] {
            for (const QString &shown : test::toastTexts(window))
                if (shown.startsWith(message))
                    return true;
            return false;
        },
        5000);
}

// The shown dialog's button whose text starts with the text.
KvButton *posDialogButton(QWidget *window, const QString &start)
{
    for (KvDialogOverlay *d : window->findChildren<KvDialogOverlay *>())
        if (d->isVisible() && !d->isClosed())
            for (KvButton *b : d->panel()->findChildren<KvButton *>())
                if (b->isVisible() && b->text().startsWith(start))
                    return b;
    return nullptr;
}

// The information panel's kit buttons are left out: its substitutes' rows
// wrap a long name inside the button on purpose.
constexpr test::TextFitRules kInfoPanelFit{.kvButtons = false};

class PosWindow : public test::WindowWalk
{
};

TEST_F(PosWindow, ACashierSellsFromTheKeyboardAndTheScreenRefusesACreditSaleWithoutCustomer)
{
    // Sign in as the demo pharmacy.
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerPosRoutes, &registerStockRoutes}));
    VamlorApp *window = window_;
    Router &router = Router::instance();

    // 1. The point of sale opens with its item box focused.
    router.go(u"/app/pos"_s);
    ASSERT_TRUE(test::reached(u"/app/pos"_s));
    auto *screen = qobject_cast<PosScreen *>(router.currentPage());
    ASSERT_TRUE(screen);
    PosController *pos = screen->controller();
    PosSearchField *search = screen->searchField();
    // The page gives the item box the focus itself once it is shown.
    ASSERT_TRUE(test::spinUntil([&] { return search->isVisible() && search->hasFocus(); }, test::kWalkLimitMs));
    const js::Value pid = pos->pharmacyId();
    const js::List stock = acc::AccountingDB::instance().getStock(pid);
    ASSERT_GE(stock.size(), 3);
    test::shoot(window, u"pos_empty"_s);
    test::expectTextsFit(screen);
    test::expectJoinedInAppFont(search->font(), u"الأصناف"_s);

    // 2. A scan: the barcode typed and Enter.
    js::Record scanned;
    js::Record strip;
    for (const js::Value &v : stock) {
        const js::Record s = v.toMap();
        if (scanned.isEmpty() && !js::escStr(s.value("barcode"_L1)).isEmpty())
            scanned = s;
        if (strip.isEmpty() && acc::AccountingDB::unitsPerPack(s) > 1 && acc::AccountingDB::availableQty(s) > 0)
            strip = s;
    }
    ASSERT_FALSE(scanned.isEmpty());
    ASSERT_FALSE(strip.isEmpty()) << "the demo stock has no item sold by the unit";
    ASSERT_NO_FATAL_FAILURE(test::typeHere(js::escStr(scanned.value("barcode"_L1))));
    ASSERT_TRUE(test::spinUntil([&] { return search->overlay()->isShowing(); }, 3000));
    test::shoot(window, u"pos_search_overlay"_s);
    test::press(Qt::Key_Return);
    ASSERT_EQ(pos->cartSize(), 1);
    EXPECT_EQ(js::escStr(pos->cart().at(0).toMap().value("stockId"_L1)), js::escStr(scanned.value("id"_L1)));
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(search->hasFocus());

    // 3. A loose unit, by the chip of its row in the list.
    ASSERT_NO_FATAL_FAILURE(test::typeHere(js::escStr(strip.value("barcode"_L1))));
    ASSERT_TRUE(test::spinUntil([&] { return search->overlay()->isShowing(); }, 3000));
    PosHitRow *row = nullptr;
    QLabel *chip = nullptr;
    for (PosHitRow *r : search->overlay()->rowsContainer()->findChildren<PosHitRow *>()) {
        if (!r->isVisible())
            continue;
        for (QLabel *l : r->findChildren<QLabel *>())
            if (l->text().startsWith(u"فرط ("_s) && l->graphicsEffect() == nullptr) {
                row = r;
                chip = l;
            }
        if (row)
            break;
    }
    ASSERT_TRUE(row && chip);
    test::shoot(window, u"pos_loose_chip"_s);
    QTest::mouseClick(row, Qt::LeftButton, {}, chip->mapTo(row, chip->rect().center()));
    ASSERT_TRUE(test::spinUntil([&] { return pos->cartSize() == 2; }, 3000));
    EXPECT_EQ(js::escStr(pos->cart().at(1).toMap().value("unit"_L1)), u"loose"_s);
    EXPECT_TRUE(search->hasFocus());

    // 4. The first line's quantity changed in the grid.
    KvGrid *grid = screen->itemsPane()->grid();
    CellInput *qty = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (qty = qobject_cast<CellInput *>(grid->cellWidget(0, 4))); }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(qty, u"3"_s));
    test::press(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(js::nb(pos->cart().at(0).toMap().value("qty"_L1)), 3);
    test::shoot(window, u"pos_cart"_s);
    test::expectTextsFit(screen);

    // 5. A customer picked from the select with the keyboard.
    auto *customer = screen->findChild<KvSelect *>(u"posCustomer"_s);
    ASSERT_TRUE(customer);
    ASSERT_TRUE(test::reach(customer)) << "the customer select is not reached with Tab";
    test::press(Qt::Key_Down);
    ASSERT_TRUE(test::spinUntil([&] { return customer->view()->isVisible(); }, 3000));
    QTest::keyClick(customer->view(), Qt::Key_Down);
    QTest::keyClick(customer->view(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !pos->ticketText(u"customerId"_s).isEmpty(); }, 3000));
    const QString customerId = pos->ticketText(u"customerId"_s);
    test::shoot(window, u"pos_customer"_s);

    // 6. Saved as cash: the sale is in the books and the ticket is fresh.
    const qsizetype salesBefore = acc::AccountingDB::instance().getSales(pid).size();
    auto *save = screen->findChild<QAbstractButton *>(u"posSave"_s);
    ASSERT_TRUE(save);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(save));
    ASSERT_TRUE(test::spinUntil([&] { return pos->cartSize() == 0; }, test::kWalkLimitMs));
    const js::List sales = acc::AccountingDB::instance().getSales(pid);
    ASSERT_EQ(sales.size(), salesBefore + 1);
    const js::Record sale = sales.at(0).toMap();
    EXPECT_EQ(js::escStr(sale.value("customerId"_L1)), customerId);
    EXPECT_EQ(js::escStr(sale.value("paymentMethod"_L1)), u"نقدي"_s);
    EXPECT_TRUE(toastShown(window, u"تم حفظ الفاتورة #"_s + js::escStr(sale.value("invoiceNo"_L1))));
    EXPECT_TRUE(pos->ticketText(u"customerId"_s).isEmpty());
    EXPECT_TRUE(search->hasFocus());
    test::shoot(window, u"pos_saved"_s);

    // 7. Credit without a customer is refused with its message.
    ASSERT_NO_FATAL_FAILURE(test::typeHere(js::escStr(scanned.value("barcode"_L1))));
    test::press(Qt::Key_Return);
    ASSERT_EQ(pos->cartSize(), 1);
    auto *credit = screen->findChild<QRadioButton *>(u"pay_credit"_s);
    ASSERT_TRUE(credit);
    // Tab to the chosen payment, the arrows to credit.
    QRadioButton *chosen = nullptr;
    for (QRadioButton *r : screen->findChildren<QRadioButton *>())
        if (r->isChecked())
            chosen = r;
    ASSERT_TRUE(test::reach(chosen)) << "the payment is not reached with Tab";
    for (const Qt::Key arrow : {Qt::Key_Left, Qt::Key_Right})
        for (int i = 0; i < 4 && !credit->isChecked(); ++i)
            test::press(arrow);
    ASSERT_EQ(pos->ticketText(u"payMethod"_s), u"credit"_s);
    EXPECT_EQ(screen->findChild<QLabel *>(u"posDue"_s)->text(), u"0.00"_s);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(save));
    EXPECT_TRUE(toastShown(window, u"البيع الآجل يتطلب اختيار عميل مسجَّل — لا يمكن تسجيل دين على \"عميل نقدي\". اختر العميل أولاً"_s));
    EXPECT_EQ(acc::AccountingDB::instance().getSales(pid).size(), salesBefore + 1);
    EXPECT_EQ(pos->cartSize(), 1);
    test::shoot(window, u"pos_credit_refused"_s);

    // 8. A second ticket opened and closed again.
    auto *create = screen->findChild<QAbstractButton *>(u"newTicket"_s);
    ASSERT_TRUE(create);
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_EQ(pos->tickets().size(), 2);
    EXPECT_EQ(pos->activeTicket(), 1);
    EXPECT_EQ(pos->cartSize(), 0);
    KvIconBtn *close = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] { return (close = screen->findChild<KvIconBtn *>(u"ticketClose_1"_s)) && close->isVisible(); }, 3000));
    test::shoot(window, u"pos_two_tickets"_s);
    test::expectTextsFit(screen);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return pos->tickets().size() == 1; }, 3000));
    EXPECT_EQ(pos->activeTicket(), 0);
    EXPECT_EQ(pos->cartSize(), 1);
    test::shoot(window, u"pos_back_to_one_ticket"_s);

    // 9. The receipt of the cart printed: one 80 mm page holding the line
    // and its total, photographed from the PDF.
    const js::Record receiptLine = pos->cart().at(0).toMap();
    {
        test::RecordingPrintSink sink;
        PrintSink::setInstance(&sink);
        auto *printButton = screen->findChild<QAbstractButton *>(u"posPrint"_s);
        ASSERT_TRUE(printButton);
        QTest::mouseClick(printButton, Qt::LeftButton);
        const bool printed = test::spinUntil([&] { return !sink.jobs.isEmpty(); }, test::kWalkLimitMs);
        PrintSink::setInstance(nullptr);
        ASSERT_TRUE(printed);
        ASSERT_EQ(sink.jobs.size(), 1);
        EXPECT_EQ(sink.jobs.first().title, u"إيصال"_s);
        // The bottom bar's invoice button prints the same cart as a tax invoice.
        PrintSink::setInstance(&sink);
        auto *invoiceButton = screen->findChild<QAbstractButton *>(u"posInvoice"_s);
        ASSERT_TRUE(invoiceButton);
        QTest::mouseClick(invoiceButton, Qt::LeftButton);
        const bool invoiced = test::spinUntil([&] { return sink.jobs.size() == 2; }, test::kWalkLimitMs);
        PrintSink::setInstance(nullptr);
        ASSERT_TRUE(invoiced);
        EXPECT_EQ(sink.jobs.at(1).title, u"فاتورة ضريبية"_s);
        // The PDF stays beside the screenshots, to look at.
        QDir().mkpath(test::screenshotFolder());
        QPdfDocument pdf;
        ASSERT_NO_FATAL_FAILURE(test::readPdf(
            sink.jobs.first().pdf, QDir(test::screenshotFolder()).filePath(u"pos_receipt.pdf"_s), pdf));
        ASSERT_EQ(pdf.pageCount(), 1);
        EXPECT_NEAR(pdf.pagePointSize(0).width(), 226.77, 0.5);
        const QString text = pdf.getAllText(0).text();
        const QString price = QString::number(js::nb(receiptLine.value("unitPrice"_L1)), 'f', 2);
        // Figures of a right-to-left line may come back with their halves
        // swapped at the point.
        const qsizetype dot = price.indexOf(u'.');
        const QString swapped = price.mid(dot + 1) + u'.' + price.left(dot);
        EXPECT_TRUE(text.contains(u"1×"_s + price) || text.contains(u"1×"_s + swapped)) << text.toStdString();
        ASSERT_NO_FATAL_FAILURE(
            test::savePdfPage(pdf, 0, (pdf.pagePointSize(0) * 2.5).toSize(), u"pos_receipt"_s));
    }

    // 10. The line's name opens the item's quick card; its cart button adds
    // one more pack through the sale screen's cart.
    PosNameLink *nameLink = nullptr;
    for (PosNameLink *l : screen->itemsPane()->findChildren<PosNameLink *>())
        if (l->isVisible())
            nameLink = l;
    ASSERT_TRUE(nameLink);
    QTest::mouseClick(nameLink, Qt::LeftButton);
    KvButton *addPack = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (addPack = posDialogButton(window, u"🛒"_s)); }, 3000));
    EXPECT_TRUE(posDialogButton(window, u"🪪 كرت الصنف"_s));
    EXPECT_TRUE(posDialogButton(window, u"📜 حركة الصنف"_s));
    test::shoot(window, u"pos_quick_info"_s);
    QTest::mouseClick(addPack, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return js::nb(pos->cart().at(0).toMap().value("qty"_L1)) == 2; }, 3000));
    EXPECT_EQ(pos->cartSize(), 1);
    ASSERT_TRUE(test::spinUntil([&] { return posDialogButton(window, u"🛒"_s) == nullptr; }, 3000));
    // Its card button closes it and opens the item's own card (a catalogue
    // drug's card is its issue report).
    QTest::mouseClick(nameLink, Qt::LeftButton);
    KvButton *cardButton = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (cardButton = posDialogButton(window, u"🪪 كرت الصنف"_s)); }, 3000));
    QTest::mouseClick(cardButton, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil(
        [&] { return !posDialogButton(window, u"🛒"_s) && test::topDialog(window) != nullptr; }, test::kWalkLimitMs));
    test::shoot(window, u"pos_item_card"_s);
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window) == nullptr; }, 3000));

    // The add-customer button's dialog: the new customer is the ticket's.
    auto *addCustomer = screen->findChild<KvIconBtn *>(u"posAddCustomer"_s);
    ASSERT_TRUE(addCustomer);
    QTest::mouseClick(addCustomer, Qt::LeftButton);
    CustomerDialog *customerForm = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (customerForm = window->findChild<CustomerDialog *>()); }, test::kWalkLimitMs));
    ASSERT_TRUE(test::spinUntil([&] { return customerForm->nameField()->hasFocus(); }, 3000))
        << "the dialog opens unfocused";
    ASSERT_NO_FATAL_FAILURE(test::typeHere(u"زبون جديد"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(customerForm->findChildren<KvInput *>().at(1), u"0933 555 111"_s));
    test::shoot(window, u"pos_add_customer"_s);
    const qsizetype customersBefore = acc::AccountingDB::instance().getCustomers(pid).size();
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(customerForm->saveButton()));
    ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window) == nullptr; }, test::kWalkLimitMs));
    const js::List customers = acc::AccountingDB::instance().getCustomers(pid);
    ASSERT_EQ(customers.size(), customersBefore + 1);
    js::Record added;
    for (const js::Value &v : customers)
        if (js::escStr(v.toMap().value("name"_L1)) == u"زبون جديد"_s)
            added = v.toMap();
    ASSERT_FALSE(added.isEmpty());
    ASSERT_TRUE(test::spinUntil(
        [&] { return pos->ticketText(u"customerId"_s) == js::escStr(added.value("id"_L1)); }, 3000));
    EXPECT_TRUE(customer->currentText().startsWith(u"زبون جديد"_s)) << customer->currentText().toStdString();
    test::shoot(window, u"pos_new_customer"_s);

    // 11. The information panel's alternatives and medical information of
    // the line, loaded from the catalogue stand-in.
    // The line is chosen as its quantity takes the focus.
    if (!pos->selectedCartLine()) {
        ASSERT_TRUE(test::reach(screen->itemsPane()->lastQuantityEditor()));
        ASSERT_TRUE(pos->selectedCartLine().has_value());
    }
    PosInfoPanel *info = screen->infoPanel();
    auto *alternativesTab = info->findChild<KvButton *>(u"infoTab_alternatives"_s);
    auto *medicalTab = info->findChild<KvButton *>(u"infoTab_medinfo"_s);
    ASSERT_TRUE(alternativesTab && medicalTab);
    QTest::mouseClick(alternativesTab, Qt::LeftButton);
    ASSERT_EQ(info->shownTab(), info->alternativesPanel());
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const auto &view = info->alternativesPanel()->model().view();
            return !view.loading && (!view.groups.isEmpty() || !view.notes.isEmpty() || !view.fallback.isEmpty());
        },
        test::kWalkLimitMs));
    EXPECT_TRUE(info->alternativesPanel()->linkStatusLabel()->text().startsWith(u"🔗"_s))
        << info->alternativesPanel()->linkStatusLabel()->text().toStdString();
    QTest::qWait(100);
    auto *infoScroll = info->findChild<QScrollArea *>();
    ASSERT_TRUE(infoScroll);
    EXPECT_FALSE(infoScroll->horizontalScrollBar()->isVisible()) << "an alternative's row is wider than the panel";
    test::shoot(window, u"pos_info_alternatives"_s);
    test::expectTextsFit(info, kInfoPanelFit);
    QTest::mouseClick(medicalTab, Qt::LeftButton);
    ASSERT_EQ(info->shownTab(), info->medicalPanel());
    ASSERT_TRUE(test::spinUntil([&] { return info->medicalPanel()->model().monograph().has_value(); }, test::kWalkLimitMs))
        << info->medicalPanel()->model().message().toStdString();
    EXPECT_FALSE(info->medicalPanel()->textLabel()->text().isEmpty());
    test::shoot(window, u"pos_info_medical"_s);
    test::expectTextsFit(info, kInfoPanelFit);

    // 12. The dosage tab of the remaining line, then back to the items.
    KvMiniTab *dosageTab = nullptr;
    for (KvMiniTab *t : screen->findChildren<KvMiniTab *>())
        if (t->text() == u"الجرعة"_s)
            dosageTab = t;
    ASSERT_TRUE(dosageTab);
    QTest::mouseClick(dosageTab, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return screen->dosagePane() && screen->dosagePane()->isVisible(); }, 3000));
    test::shoot(window, u"pos_dosage"_s);
    test::expectTextsFit(screen);
    // The selected line's dosage label goes to the printer on A6.
    {
        test::RecordingPrintSink sink;
        PrintSink::setInstance(&sink);
        KvButton *label = nullptr;
        for (KvButton *b : screen->dosagePane()->findChildren<KvButton *>())
            if (b->text().endsWith(u"طباعة الجرعة"_s) && b->isVisible())
                label = b;
        const bool found = label != nullptr;
        if (found)
            QTest::mouseClick(label, Qt::LeftButton);
        const bool printed = found && test::spinUntil([&] { return !sink.jobs.isEmpty(); }, test::kWalkLimitMs);
        PrintSink::setInstance(nullptr);
        ASSERT_TRUE(found);
        ASSERT_TRUE(printed);
        EXPECT_EQ(sink.jobs.first().title, u"طباعة الجرعة"_s);
        QPdfDocument pdf;
        ASSERT_NO_FATAL_FAILURE(test::readPdf(
            sink.jobs.first().pdf, QDir(test::screenshotFolder()).filePath(u"pos_dosage_label.pdf"_s), pdf));
        ASSERT_EQ(pdf.pageCount(), 1);
        EXPECT_NEAR(pdf.pagePointSize(0).width(), 297.64, 0.5);
        EXPECT_NEAR(pdf.pagePointSize(0).height(), 419.53, 0.5);
    }

    // 13. Keyboard only: cash chosen with Space, then Tab from the item box
    // to the save button and Enter.
    auto *cash = screen->findChild<QRadioButton *>(u"pay_cash"_s);
    ASSERT_TRUE(cash);
    QRadioButton *checked = nullptr;
    for (QRadioButton *r : screen->findChildren<QRadioButton *>())
        if (r->isChecked())
            checked = r;
    ASSERT_TRUE(checked);
    ASSERT_TRUE(test::tabTo(checked, false, 150)) << "the payment is not reached with Tab";
    for (int i = 0; i < 3 && !cash->isChecked(); ++i)
        test::press(Qt::Key_Left);
    ASSERT_EQ(pos->ticketText(u"payMethod"_s), u"cash"_s);
    ASSERT_TRUE(test::tabTo(save)) << "the save button is not reached with Tab";
    const qsizetype before = acc::AccountingDB::instance().getSales(pid).size();
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return pos->cartSize() == 0; }, test::kWalkLimitMs));
    EXPECT_EQ(acc::AccountingDB::instance().getSales(pid).size(), before + 1);
    test::shoot(window, u"pos_keyboard_sale"_s);

    // 14. The quick card's ledger button: the item ledger opens on the item,
    // its Arabic name with blanks carried intact through the address.
    ASSERT_TRUE(test::spinUntil([&] { return search->hasFocus(); }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::typeHere(js::escStr(scanned.value("barcode"_L1))));
    test::press(Qt::Key_Return);
    ASSERT_EQ(pos->cartSize(), 1);
    for (KvMiniTab *t : screen->findChildren<KvMiniTab *>())
        if (t->text() == u"الأصناف"_s)
            QTest::mouseClick(t, Qt::LeftButton);
    PosNameLink *lineName = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (PosNameLink *l : screen->itemsPane()->findChildren<PosNameLink *>())
                if (l->isVisible())
                    lineName = l;
            return lineName != nullptr;
        },
        3000));
    QTest::mouseClick(lineName, Qt::LeftButton);
    KvButton *ledgerButton = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (ledgerButton = posDialogButton(window, u"📜 حركة الصنف"_s)); }, 3000));
    QTest::mouseClick(ledgerButton, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil(
        [&] { return router.location().startsWith(u"/app/item-ledger?item="_s) && router.currentPage(); }, test::kWalkLimitMs));
    auto *ledger = qobject_cast<ItemLedgerScreen *>(router.currentPage());
    ASSERT_TRUE(ledger);
    ASSERT_TRUE(test::spinUntil([&] { return ledger->model().chosen().has_value(); }, test::kWalkLimitMs));
    EXPECT_EQ(js::escStr(ledger->model().chosen()->value("id"_L1)), js::escStr(scanned.value("id"_L1)));
    EXPECT_EQ(test::topDialog(window), nullptr);
    test::shoot(window, u"pos_item_ledger"_s);
}

} // namespace
