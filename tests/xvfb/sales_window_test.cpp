// The sales documents in the program's real window on an X server: a sale
// made at the counter (through the store) and a manual invoice typed into its
// page are both found in the sales list; one is viewed and printed (its PDF
// read back), its header edited, and part of it returned. Screenshots of each
// page land in <build>/tests/screenshots/xvfb/; texts cut by their widgets,
// Arabic letters not joined in the application font, and blank pictures fail.

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/returns/sales_returns_model.h"
#include "models/sales/sale_edit_form.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_date_picker.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/line_autocomplete_field.h"
#include "ui/print/print_sink.h"
#include "ui/screens/sales/returns_screen.h"
#include "ui/screens/sales/sale_invoice_screen.h"
#include "ui/screens/sales/sales_routes.h"
#include "ui/screens/sales/sales_screen.h"
#include "ui/shell/acc_shell.h"
#include "widgets/print/recording_print_sink.h"
#include "xvfb/walk_support.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QLabel>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>


using namespace vamlor;
using namespace vamlor::ui;

namespace {

// The printed text without spaces and direction marks (the PDF's text layer
// puts them where the layout did).
QString pdfText(const QByteArray &pdf)
{
    // The path handed to readPdf() lies in a folder that is removed when the function returns. doc
    // is declared after dir, so it is destroyed first, while the folder still exists.
    QTemporaryDir dir;
    QPdfDocument doc;
    test::readPdf(pdf, dir.filePath(QStringLiteral("sale.pdf")), doc);
    QString text = test::pdfText(doc);
    // Besides white space this drops the left-to-right and right-to-left marks and the isolates,
    // so a text sought in the result has to be written without spaces too: "Panadol Extra" becomes
    // "PanadolExtra".
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{200e}\\x{200f}\\x{2066}-\\x{2069}]")));
    return text;
}

// The grid's item cell shows the name (dark) on one line and its details
// (grey) on the next: on the screen, the rows of the cell that hold grey
// letters and no dark ones make a line of their own below every dark letter,
// not letters beside the name.
void expectDetailsUnderName(KvGrid *grid, int row)
{
    // The cell has to be in view before its pixels are taken. QImage::copy() fills whatever lies
    // outside the picture with zero pixels, and these would count as dark letters below.
    grid->scrollToRow(row);
    const QRect cell = grid->cellRect(row, 0);
    ASSERT_TRUE(grid->viewport()->rect().contains(cell));
    const QImage shot = test::onScreen(grid->viewport()).copy(cell);
    int lastDark = -1;
    QList<int> greyOnly;
    for (int y = 0; y < shot.height(); ++y) {
        bool dark = false;
        bool grey = false;
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            // A pixel is judged by its strongest and weakest channel. Dark means that even the
            // strongest is under 0x60; grey means that the channels differ by less than 24 and all
            // lie from 0x70 to 0xa0. So (0x80, 0x84, 0x88) is grey, (0x20, 0x20, 0x30) is dark,
            // and a white background is neither.
            const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
            const int low = std::min({qRed(p), qGreen(p), qBlue(p)});
            dark = dark || high < 0x60;
            grey = grey || (high - low < 24 && low >= 0x70 && high <= 0xa0);
        }
        // Dark wins over grey in the same pixel row, because the soft edges of dark letters can
        // pass as grey. A row goes into greyOnly when it has grey and nothing dark.
        if (dark)
            lastDark = y;
        else if (grey)
            greyOnly << y;
    }
    // Still -1 if no row held a dark pixel; without this stop the comparison at the end would pass
    // for a cell with no name.
    ASSERT_GE(lastDark, 0) << "no name drawn";
    // Six rows are asked for so that a stray grey line is not taken for text; it also makes sure
    // the list has a first element for the next check.
    ASSERT_GE(greyOnly.size(), 6) << "no line of details";
    // With the last dark row at 18, a first grey row at 22 passes and one at 12 fails, since that
    // grey stands next to the name.
    EXPECT_GT(greyOnly.first(), lastDark) << "the details are drawn beside the name, not under it";
}

class SalesWindow : public test::WindowWalk
{
};

// One long walk over one set of books: each numbered step uses what the steps before it stored or
// left open, so their order matters and a failed ASSERT ends the walk. The amounts hang together:
// two units at 50 less 10 make 90, one unit returned gives back 45, and both give back 90.
// Changing a price, quantity or discount near the top means working out the later figures again.
TEST_F(SalesWindow, CounterSaleAndManualInvoiceAreListedViewedPrintedEditedAndReturned)
{
    // Signed in as a person does it.
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerSalesRoutes}));
    VamlorApp *window = window_;

    // The books of the signed-in pharmacy: two items, a customer, a counter sale.
    acc::AccountingDB &db = acc::AccountingDB::instance();
    // Read after signing in, since it comes from the current session; the same id then marks every
    // record made here and filters the queries on sales and returns.
    const js::Value pid = models::CurrentSession::currentAccPid();
    QStringList ids;
    for (const auto &[name, price, maker, strength] :
         {std::tuple{"Panadol Extra", 50, "GSK", "500mg"}, std::tuple{"Brufen 400", 80, "", ""}}) {
        js::Record item;
        item.insert(QStringLiteral("pharmacyId"), pid);
        item.insert(QStringLiteral("name"), QString::fromLatin1(name));
        // An empty C string begins with its terminator, so the test is false and the key is left
        // out of the record instead of being stored with an empty text.
        if (*maker)
            item.insert(QStringLiteral("manufacturer"), QString::fromLatin1(maker));
        if (*strength)
            item.insert(QStringLiteral("strength"), QString::fromLatin1(strength));
        item.insert(QStringLiteral("qty"), 20);
        item.insert(QStringLiteral("unitSalePrice"), price);
        // Whole-number division, exact here because both prices are even: 50 gives 25 and 80 gives
        // 40.
        item.insert(QStringLiteral("unitCostPrice"), price / 2);
        // The ids are kept in the order of the list above, which the code below counts on: 0 is
        // Panadol Extra, 1 is Brufen 400.
        ids << js::jsStr(db.addStockItem(item)->value(QStringLiteral("id")));
    }
    const QString panadol = ids.at(0);
    js::Record counter;
    counter.insert(QStringLiteral("pharmacyId"), pid);
    counter.insert(QStringLiteral("invoiceNo"), db.nextInvoiceNumber(pid));
    // The sale names its buyer in the next field without pointing at a customer record.
    counter.insert(QStringLiteral("customerId"), js::Value(nullptr));
    counter.insert(QStringLiteral("customerName"), QStringLiteral("عميل نقدي"));
    counter.insert(QStringLiteral("userName"), QStringLiteral("المالك"));
    counter.insert(QStringLiteral("paymentMethod"), QStringLiteral("نقدي"));
    // One unit at 80, paid in full: the total, the paid amount and the line's total must agree.
    counter.insert(QStringLiteral("totalAmount"), 80);
    counter.insert(QStringLiteral("paidAmount"), 80);
    js::List counterLines;
    js::Record counterLine;
    counterLine.insert(QStringLiteral("stockId"), ids.at(1));
    counterLine.insert(QStringLiteral("name"), QStringLiteral("Brufen 400"));
    counterLine.insert(QStringLiteral("qty"), 1);
    counterLine.insert(QStringLiteral("unitPrice"), 80);
    counterLine.insert(QStringLiteral("lineTotal"), 80);
    counterLines.append(counterLine);
    counter.insert(QStringLiteral("items"), counterLines);
    const acc::OpResult<js::Record> counterResult = db.addSale(counter);
    ASSERT_TRUE(counterResult.isOk())
        << counterResult.msg().toStdString();
    // Taken from the recorded sale and not from the draft, so the list is later searched for the
    // number that was really stored.
    const QString counterNo =
        js::jsStr(counterResult.value().value(QStringLiteral("invoiceNo")));

    // 1. The manual invoice, typed into its page.
    auto *invoice = test::openPage<SaleInvoiceScreen>(QStringLiteral("/app/sale-invoice"));
    ASSERT_TRUE(invoice);
    // Column 0 of an invoice line holds the item field, columns 1 and 3 its quantity and discount.
    // If the columns move, qobject_cast gives null and the ASSERT stops the walk before the
    // pointer is used.
    auto *itemField = qobject_cast<LineAutocompleteField *>(invoice->grid()->cellWidget(0, 0));
    ASSERT_TRUE(itemField);
    // A failed ASSERT inside a helper returns from that helper alone; the wrapper carries the
    // failure up so that the test stops as well.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(itemField->input(), QStringLiteral("Panadol")));
    KvSuggestItem *suggestion = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (const QPointer<QWidget> &row : itemField->anchor()->items()) {
                // The QPointer is null once its row is deleted, and casting null gives null. Rows
                // without a tap are passed over, as they are not suggestions that can be taken.
                auto *item = qobject_cast<KvSuggestItem *>(row.data());
                if (item && item->hasTap() && item->isVisible()) {
                    suggestion = item;
                    return true;
                }
            }
            return false;
        },
        test::kWalkLimitMs))
        << "no suggestion for the typed name";
    test::shoot(window, QStringLiteral("sale_invoice_suggestions"));
    // The first suggestion by the down arrow, taken with Enter.
    test::press(Qt::Key_Down);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            // The choice is judged by the stock id in the line's model, not by the text in the
            // field, so another item with a similar name would not pass.
            return js::jsStr(invoice->model().lines().first()->data().value(QStringLiteral("stockId"))) ==
                   panadol;
        },
        test::kWalkLimitMs));
    auto *qty = qobject_cast<KvInput *>(invoice->grid()->cellWidget(0, 1));
    auto *discount = qobject_cast<KvInput *>(invoice->grid()->cellWidget(0, 3));
    ASSERT_TRUE(qty && discount);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(qty, QStringLiteral("2")));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(discount, QStringLiteral("10")));
    // 2 × 50 = 100, and the discount leaves 90. An amount of 10 and 10 percent come to the same at
    // these figures.
    EXPECT_EQ(invoice->model().totals().net, 90);
    test::shoot(window, QStringLiteral("sale_invoice_filled"));
    {
        SCOPED_TRACE("manual invoice");
        const QStringList texts = test::expectTextsFit(window);
        EXPECT_TRUE(texts.contains(QStringLiteral("💾 حفظ الفاتورة")));
        test::expectJoinedInAppFont(invoice->saveButton()->font(), QStringLiteral("الفاتورة"));
    }
    // Counted before the save is pressed, as the counter sale is already among the sales; the wait
    // below looks for exactly one more.
    const qsizetype before = db.getSales(pid).size();
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(invoice->saveButton()));
    QString toast;
    const bool saved = test::spinUntil(
        [&] {
            // The text is kept after its toast has gone, so a save that does not happen can be
            // reported with what the page last said.
            for (KvToast *t : window->findChildren<KvToast *>())
                toast = t->message();
            return db.getSales(pid).size() == before + 1;
        },
        test::kWalkLimitMs);
    ASSERT_TRUE(saved) << "the page said: " << toast.toStdString();
    // Relies on the newest sale coming first. The total checked below tells the two apart: 90 for
    // this one, 80 for the counter sale.
    const js::Record manual = db.getSales(pid).first().toMap();
    const QString manualNo = js::jsStr(manual.value(QStringLiteral("invoiceNo")));
    EXPECT_EQ(manual.value(QStringLiteral("totalAmount")), js::Value(90));
    // After a save the page is empty again, ready for the next invoice.
    EXPECT_EQ(invoice->model().lines().first()->name(), QString());

    // 2. Both in the sales list, which opens on today.
    auto *sales = test::openPage<SalesScreen>(QStringLiteral("/app/sales"));
    ASSERT_TRUE(sales);
    KvGrid *grid = sales->list()->grid();
    ASSERT_TRUE(test::spinUntil([&] { return grid->rowCount() >= 2; }, test::kWalkLimitMs));
    QStringList numbers;
    // The first column shows the invoice number with a # before it, hence the prefix in the two
    // checks below.
    for (const KvGridRow &row : grid->rows())
        numbers << row.first().plainText();
    EXPECT_TRUE(numbers.contains(u'#' + manualNo)) << numbers.join(u' ').toStdString();
    EXPECT_TRUE(numbers.contains(u'#' + counterNo)) << numbers.join(u' ').toStdString();
    test::shoot(window, QStringLiteral("sales_list"));
    {
        SCOPED_TRACE("sales list");
        const QStringList texts = test::expectTextsFit(window);
        EXPECT_TRUE(texts.contains(QStringLiteral("➕ فاتورة مبيع")));
    }
    test::expectFramesOnPage(sales);
    // The search narrows to the manual invoice.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(sales->searchField(), manualNo));
    // Exactly one row must be left, because the next step works on row 0 and takes it to be the
    // manual invoice.
    ASSERT_TRUE(test::spinUntil([&] { return grid->rowCount() == 1; }, test::kWalkLimitMs));

    // 3. Its view, and its print read back from the PDF.
    test::RecordingPrintSink sink;
    // Put in place before the print button is pressed, so the job lands in sink.jobs with its PDF
    // bytes.
    PrintSink::setInstance(&sink);
    grid->scrollToRow(0);
    QWidget *actions = nullptr;
    // Column 10 holds the row's buttons. The widget may not exist right after scrolling, so the
    // lambda assigns and tests it in one go until it is there.
    ASSERT_TRUE(test::spinUntil([&] { return (actions = grid->cellWidget(0, 10)) != nullptr; }, test::kWalkLimitMs));
    QTest::mouseClick(test::buttonIn(actions, QStringLiteral("عرض")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window) != nullptr; }, test::kWalkLimitMs));
    test::shoot(window, QStringLiteral("sale_view"));
    KvDialogOverlay *view = test::topDialog(window);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(view, QStringLiteral("🖨 طباعة"))));
    ASSERT_TRUE(test::spinUntil([&] { return !sink.jobs.isEmpty(); }, test::kWalkLimitMs));
    const QString printed = pdfText(sink.jobs.first().pdf);
    EXPECT_TRUE(printed.contains(manualNo)) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("PanadolExtra"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("90.00"))) << printed.toStdString();
    // The next step presses a button inside this same view, so it has to be still open.
    ASSERT_TRUE(test::topDialog(window)) << "printing leaves the view open";

    // 4. "تعديل" from the view: the header edit.
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(view, QStringLiteral("تعديل"))));
    // The view is itself a dialog, so waiting for any dialog would succeed at once; the edit has
    // opened when the top one is a different one.
    ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window) && test::topDialog(window) != view; }, test::kWalkLimitMs));
    KvDialogOverlay *edit = test::topDialog(window);
    QLineEdit *name = nullptr;
    // The field is found by what it holds: no customer was typed into the manual invoice, so its
    // name is still the cash customer's.
    for (KvInput *input : edit->findChildren<KvInput *>()) {
        if (input->text() == QStringLiteral("عميل نقدي"))
            name = input;
    }
    ASSERT_TRUE(name);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(name, QStringLiteral("Walk-in Rami")));
    test::shoot(window, QStringLiteral("sale_edit"));
    {
        SCOPED_TRACE("sale edit");
        const QStringList texts = test::expectTextsFit(edit);
        EXPECT_TRUE(texts.contains(models::SaleEditForm::hint()));
    }
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(edit, QStringLiteral("💾 حفظ"))));
    ASSERT_TRUE(test::spinUntil(
        [&] {
            // Looked up in the store by the manual sale's id, so the change must have reached that
            // sale and not just the dialog.
            const auto s = db.findById(acc::AccountingDB::kSales(), manual.value(QStringLiteral("id")));
            return s && s->value(QStringLiteral("customerName")) == js::Value(QStringLiteral("Walk-in Rami"));
        },
        test::kWalkLimitMs));
    // Neither the edit nor the view beneath it may remain before the next page is opened.
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, test::kWalkLimitMs));

    // 5. One of the two units returned, by keys alone: the page opens on the
    // item search; the number alone, as the field's hint shows it, is taken
    // only when it names one sale: both sales end with 1 (one of them carries
    // this computer's code), so it asks for the whole number. Tab from the
    // date goes into the line's quantity, Enter on to the save and Enter
    // saves.
    auto *returns = test::openPage<ReturnsScreen>(QStringLiteral("/app/returns"));
    ASSERT_TRUE(returns);
    ASSERT_TRUE(test::spinUntil([&] { return returns->itemSearch()->hasFocus(); }, 3000))
        << "the returns page opens with nothing focused";
    test::shoot(window, QStringLiteral("returns_opened"));
    // These two checks secure the ground for the next one: "1" is ambiguous only while both
    // numbers end in 0001. section() with -1 gives the part after the last dash, or the whole text
    // if there is none, while the counter sale's number must have a dash.
    ASSERT_EQ(manualNo.section(u'-', -1), QStringLiteral("0001"));
    ASSERT_TRUE(counterNo.endsWith(QStringLiteral("-0001"))) << counterNo.toStdString();
    ASSERT_NO_FATAL_FAILURE(test::typeInto(returns->saleNumber(), QStringLiteral("1")));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::toastShows(window, models::SalesReturnsModel::manySalesMessage()))
        << test::toastTexts(window).join(u'|').toStdString();
    // An ambiguous number loads no lines; the page does not pick one of the two sales by itself.
    EXPECT_EQ(returns->table()->rowCount(), 0);
    test::shoot(window, QStringLiteral("returns_number_of_two_sales"));
    // The refused "1" is still in the field and typeHere() types wherever the focus is, so
    // everything is selected first for the full number to replace it.
    test::press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(test::typeHere(manualNo));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return returns->table()->rowCount() == 1; }, test::kWalkLimitMs))
        << manualNo.toStdString() << " finds no sale: " << test::toastTexts(window).join(u'|').toStdString();
    KvInput *back = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (back = returns->qtyInput(0)) != nullptr; }, test::kWalkLimitMs));
    ASSERT_TRUE(test::reach(returns->returnDate()));
    // The date's picker marks the pharmacy's weekend, Friday and Saturday;
    // Escape leaves the date as it was.
    test::press(Qt::Key_Space);
    KvDatePicker *picker = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            // The picker is a window of its own and not a child of the main one, so it is sought
            // among all top-level widgets, skipping hidden ones.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<KvDatePicker *>(w); p && p->isVisible())
                    picker = p;
            return picker != nullptr;
        },
        3000));
    test::shoot(picker, QStringLiteral("returns_date_picker"));
    const QCalendarWidget *calendar = picker->calendar();
    // The days are compared with each other and not with a fixed colour. Friday matching Saturday
    // would also hold if no day were marked; Sunday differing rules that out.
    EXPECT_EQ(calendar->weekdayTextFormat(Qt::Friday).foreground(), calendar->weekdayTextFormat(Qt::Saturday).foreground());
    EXPECT_NE(calendar->weekdayTextFormat(Qt::Sunday).foreground(), calendar->weekdayTextFormat(Qt::Saturday).foreground());
    test::press(Qt::Key_Escape);
    // The focus has to be back on the date before the next step, which allows a single Tab from
    // there to the quantity.
    ASSERT_TRUE(test::spinUntil([&] { return returns->returnDate()->hasFocus(); }, 3000));
    ASSERT_TRUE(test::tabTo(back, false, 1)) << "one Tab from the date is the line's quantity";
    QTest::qWait(50); // the field selects its text when it takes the focus
    ASSERT_NO_FATAL_FAILURE(test::typeHere(QStringLiteral("5")));
    EXPECT_EQ(back->text(), QStringLiteral("2")) << "capped at what was sold";
    // The field now holds the capped 2. Without selecting it, the 1 would be typed beside it
    // instead of replacing it.
    test::press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(test::typeHere(QStringLiteral("1")));
    // Half of the 90 paid, not the list price of 50: the discount is spread over the units that
    // come back.
    EXPECT_TRUE(returns->totalLabel()->text().contains(QStringLiteral("45.00")));
    test::shoot(window, QStringLiteral("returns_filled"));
    {
        SCOPED_TRACE("the item's name over its details");
        // Row 0 is the item created with a maker and a strength, so there are details to draw
        // under its name.
        expectDetailsUnderName(returns->table(), 0);
    }
    {
        SCOPED_TRACE("returns page");
        const QStringList texts = test::expectTextsFit(window);
        EXPECT_TRUE(texts.contains(QStringLiteral("💾 حفظ المرتجع")));
        test::expectJoinedInAppFont(returns->saveButton()->font(), QStringLiteral("المرتجع"));
    }
    // Taken before any return is saved. Both stock checks below measure from this figure, one unit
    // up after the return and two after its edit, so they do not depend on what the sale did to
    // the stock.
    const double packsBefore =
        js::nb(db.findById(acc::AccountingDB::kStock(), js::Value(panadol))->value(QStringLiteral("qty")));
    // Enter goes to whatever has the focus, so the focus is checked before each press: from the
    // quantity to the save button, then the save itself.
    ASSERT_TRUE(back->hasFocus());
    test::press(Qt::Key_Return);
    ASSERT_TRUE(returns->saveButton()->hasFocus()) << "Enter in the last quantity does not lead to the save";
    test::shoot(window, QStringLiteral("returns_save_focused"));
    test::press(Qt::Key_Return);
    // No return has been made before this one, so the first entry to appear is the one just saved.
    ASSERT_TRUE(test::spinUntil([&] { return !db.getSalesReturns(pid).isEmpty(); }, test::kWalkLimitMs));
    const js::Record ret = db.getSalesReturns(pid).first().toMap();
    // What the customer paid for one unit: 90 for two.
    EXPECT_EQ(ret.value(QStringLiteral("totalAmount")), js::Value(45));
    EXPECT_EQ(
        js::nb(db.findById(acc::AccountingDB::kStock(), js::Value(panadol))->value(QStringLiteral("qty"))),
        packsBefore + 1);
    ASSERT_TRUE(test::spinUntil([&] { return returns->log()->grid()->rowCount() == 1; }, test::kWalkLimitMs));
    test::shoot(window, QStringLiteral("returns_log"));

    // 6. The return edited from the log: both units back.
    QWidget *editCell = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] { return (editCell = returns->log()->grid()->cellWidget(0, 7)) != nullptr; }, test::kWalkLimitMs));
    // Here the cell's widget is the button itself, unlike the sales list, where the cell holds
    // several and one is picked by its text.
    auto *editButton = qobject_cast<KvButton *>(editCell);
    ASSERT_TRUE(editButton);
    QTest::mouseClick(editButton, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window) != nullptr; }, test::kWalkLimitMs));
    KvDialogOverlay *retEdit = test::topDialog(window);
    KvInput *editQty = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            // The quantity is recognised by the 1 returned so far; disabled fields that happen to
            // show 1 are passed over.
            for (KvInput *input : retEdit->findChildren<KvInput *>())
                if (input->text() == QStringLiteral("1") && input->isEnabled())
                    editQty = input;
            return editQty != nullptr;
        },
        test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(editQty, QStringLiteral("9")));
    // The limit is the full 2 sold, not the 1 still with the customer, because the edit replaces
    // the earlier quantity instead of adding to it.
    EXPECT_EQ(editQty->text(), QStringLiteral("2")) << "capped at what was sold";
    test::shoot(window, QStringLiteral("return_edit"));
    {
        SCOPED_TRACE("return edit");
        test::expectTextsFit(retEdit);
    }
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(retEdit, QStringLiteral("💾 حفظ"))));
    ASSERT_TRUE(test::spinUntil(
        [&] {
            // The total is that of the whole return after the edit, 2 × 45 = 90, not the extra 45
            // alone.
            return db.getSalesReturns(pid).first().toMap().value(QStringLiteral("totalAmount")) ==
                   js::Value(90);
        },
        test::kWalkLimitMs));
    // Two above the count from before the first return: the edit puts back just the one unit still
    // missing. Adding both again would give three.
    EXPECT_EQ(
        js::nb(db.findById(acc::AccountingDB::kStock(), js::Value(panadol))->value(QStringLiteral("qty"))),
        packsBefore + 2);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, test::kWalkLimitMs));
    test::shoot(window, QStringLiteral("returns_log_edited"));
}

} // namespace
