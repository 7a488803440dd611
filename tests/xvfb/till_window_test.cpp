// The till in the program's real window on an X server: signed in against the
// cloud stand-in, the till page opens from its route, a session is opened, a
// movement recorded and the session closed blind, by Tab, typing, Enter and
// Escape, every control reached showing its focus frame; then
// a stored sale's receipt is printed to PDF and its page photographed.
// Pictures: <build>/tests/screenshots/xvfb/till_*.png.

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/till/till_model.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_toast.h"
#include "ui/print/print_sink.h"
#include "ui/router/router.h"
#include "ui/screens/pos/receipt_print.h"
#include "ui/screens/till/till_routes.h"
#include "ui/screens/till/till_screen.h"
#include "ui/shell/acc_shell.h"
#include "widgets/print/recording_print_sink.h"
#include "xvfb/walk_support.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>


using namespace vamlor;
using namespace vamlor::ui;

namespace {

// The list of measured texts that expectTextsFit returns is dropped: a text that does not fit is
// recorded there as a failure, and the walk goes on to its next step.
void expectNothingClipped(QWidget *root)
{
    test::expectTextsFit(root);
}

// Used to explain a wait that ran out, since a refusal may be told in a toast. Last means last
// among the window's child toasts, shown or not; with none the result is empty.
QString lastToast(QWidget *window)
{
    const QStringList all = test::toastTexts(window);
    return all.isEmpty() ? QString() : all.last();
}

// Reaches the field by Tab and types over what it holds.
void typeInto(QLineEdit *field, const QString &text)
{
    // The return made here on a fatal failure leaves this helper alone. The test that called it
    // goes on with its next line unless it wraps the call too.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(field, text));
    // Compared while the field still has the focus, so "1500" must stand as typed, with no
    // decimals added yet.
    EXPECT_EQ(field->text(), text);
}

class TillWindow : public test::WindowWalk
{
};

// The steps lean on one another, so what a later step needs is asserted rather than expected. The
// figures run through the whole test: 50000 opened, 1500 paid out leaves 48500, the payment
// corrected to 2000 leaves 48000, and 48000 counted closes with a difference of 0.00.
TEST_F(TillWindow, OpensASessionRecordsCashClosesBlindAndPrintsAStoredSale)
{
    // Sign in as the demo pharmacy.
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerTillRoutes}));
    VamlorApp *window = window_;
    Router &router = Router::instance();

    // 1. The till page, empty.
    router.go(QStringLiteral("/app/till"));
    // currentPage() may be cast once this holds: it waits for a visible page at the location, not
    // for the location alone.
    ASSERT_TRUE(test::reached(QStringLiteral("/app/till")));
    auto *till = qobject_cast<TillScreen *>(router.currentPage());
    ASSERT_TRUE(till);
    // The books come down after the sign-in; the cashier list follows them.
    ASSERT_TRUE(test::spinUntil([till] { return !till->model().cashiers().isEmpty(); }, test::kWalkLimitMs));
    // Awaited apart from the model's list above: cashiers in the model do not yet mean that the
    // select holds one.
    ASSERT_TRUE(test::spinUntil([till] { return !till->cashierSelect()->currentValue().toString().isEmpty(); },
                                test::kWalkLimitMs));
    EXPECT_EQ(till->movementsGrid()->rowCount(), 0);
    EXPECT_EQ(till->expectedBox()->text(), QStringLiteral("—"));
    // The picture comes before the check, so it is there to look at when a text does not fit; its
    // wait and repaint also let the page settle before it is measured.
    test::shoot(window, QStringLiteral("till_empty"));
    expectNothingClipped(till);

    // 2. The page opens on the opening cash: 50000 typed there, then Tab
    // to the button and Enter. Every control Tab passes shows its frame.
    ASSERT_TRUE(test::spinUntil([till] { return till->openingInput()->hasFocus(); }, test::kWalkLimitMs))
        << "the till opens with no field focused";
    // typeHere selects nothing itself. The field's own selection, made a turn after it takes the
    // focus, must be in place for 50000 to replace the old content instead of joining it.
    QTest::qWait(50);
    ASSERT_NO_FATAL_FAILURE(test::typeHere(QStringLiteral("50000")));
    EXPECT_EQ(till->openingInput()->text(), QStringLiteral("50000"));
    // A stop outside the page or out of sight is left out of the returned list, so asking for one
    // entry makes sure that a frame really was compared. The focus has moved on by one Tab
    // afterwards.
    EXPECT_GE(test::expectFocusFramesAlongTab(till, 1).size(), 1);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(till->openButton()));
    ASSERT_TRUE(test::spinUntil([till] { return till->model().openSession().has_value(); }, test::kWalkLimitMs))
        << "toast: " << lastToast(window).toStdString();
    // The opening itself fills row 0. The payment made below therefore lands in row 1, which is
    // where its buttons are looked for.
    ASSERT_TRUE(test::spinUntil([till] { return till->movementsGrid()->rowCount() == 1; }, test::kWalkLimitMs));
    EXPECT_EQ(till->statTiles().first()->value(), QStringLiteral("50000.00"));
    // The close is blind: while the session is open this box says that the figure is hidden until
    // closing, and does not show an amount.
    EXPECT_EQ(till->expectedBox()->text(), QStringLiteral("🔒 مخفي حتى الإغلاق"));
    test::shoot(window, QStringLiteral("till_opened"));

    // 3. A payment out of the drawer, typed and submitted with Enter.
    // "صرف" picked from the select's list by the arrows and Enter.
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(till->kindSelect(), QStringLiteral("صرف")));
    EXPECT_EQ(till->kindSelect()->currentText(), QStringLiteral("صرف"));
    typeInto(till->noteInput(), QStringLiteral("أجرة توصيل"));
    typeInto(till->amountInput(), QStringLiteral("1500"));
    // Enter goes to the focused widget, which is the amount field just typed into. Typing the note
    // after the amount would send it from the note field instead.
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([till] { return till->movementsGrid()->rowCount() == 2; }, test::kWalkLimitMs))
        << "toast: " << lastToast(window).toStdString();
    EXPECT_EQ(till->statTiles().at(2)->value(), QStringLiteral("1500.00"));
    // 50000 opened less the 1500 paid out.
    EXPECT_EQ(till->statTiles().at(3)->value(), QStringLiteral("48500.00"));
    // A recorded movement resets the field, so the same amount is not left there to be sent twice.
    EXPECT_EQ(till->amountInput()->text(), QStringLiteral("0.00"));
    test::shoot(window, QStringLiteral("till_movement"));
    expectNothingClipped(till);

    // 4. The payment was 2000, not 1500: corrected through its row's ✎.
    {
        // Row 1 is the payment and column 6 holds its buttons. Searching inside this cell keeps
        // the ✎ of another row from being found.
        QWidget *actions = till->movementsGrid()->cellWidget(1, 6);
        ASSERT_TRUE(actions);
        KvButton *edit = test::buttonIn(actions, QStringLiteral("✎"));
        ASSERT_TRUE(edit);
        ASSERT_NO_FATAL_FAILURE(test::pressByKeys(edit));
        // The till's password first.
        KvDialogOverlay *prompt = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (prompt = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
        auto *password = prompt->findChild<KvInput *>(QStringLiteral("kvPromptInput"));
        // The password is typed where a prompt asks for it. When the top dialog has no prompt
        // field, it is taken to be the edit dialog already and the walk goes straight on.
        if (password) {
            ASSERT_TRUE(test::spinUntil([&] { return password->hasFocus(); }, 3000)) << "the prompt opens unfocused";
            ASSERT_NO_FATAL_FAILURE(test::typeHere(QStringLiteral("1234")));
            test::press(Qt::Key_Return);
        }
        KvDialogOverlay *dialog = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
        auto *amount = dialog->findChild<KvInput *>(QStringLiteral("tillEditAmount"));
        ASSERT_TRUE(amount);
        EXPECT_EQ(amount->text(), QStringLiteral("1500"));
        // The dialog opens on its amount.
        ASSERT_TRUE(test::spinUntil([&] { return amount->hasFocus(); }, 3000)) << "the dialog opens unfocused";
        typeInto(amount, QStringLiteral("2000"));
        test::shoot(window, QStringLiteral("till_edit_movement"));
        KvButton *save = nullptr;
        // Matched by the end of its label, so an icon in front of the word does not matter. The
        // last visible match is kept.
        for (KvButton *b : dialog->findChildren<KvButton *>())
            if (b->text().endsWith(QStringLiteral("حفظ")) && b->isVisible())
                save = b;
        ASSERT_TRUE(save);
        ASSERT_NO_FATAL_FAILURE(test::pressByKeys(save));
        ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, test::kWalkLimitMs));
        // The dialog's closing does not prove that the page has been refreshed, so the tile is
        // polled until it shows the new sum.
        ASSERT_TRUE(test::spinUntil([till] { return till->statTiles().at(2)->value() == QStringLiteral("2000.00"); },
                                    test::kWalkLimitMs));
        EXPECT_EQ(till->statTiles().at(3)->value(), QStringLiteral("48000.00"));
        // The log is read with its newest entry first, so first() is the correction just made.
        const js::Record entry =
            acc::AccountingDB::instance().getActivityLog(till->model().pharmacyId()).first().toMap();
        EXPECT_EQ(entry.value(QStringLiteral("action")).toString(), QStringLiteral("تعديل حركة خزينة"));
    }

    // 5. The blind close: the counted cash, then the confirmation.
    typeInto(till->countedInput(), QStringLiteral("48000"));
    typeInto(till->closeNotesInput(), QStringLiteral("مطابق"));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(till->closeButton()));
    KvDialogOverlay *confirm = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (confirm = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    // The password prompt and the closing question are both KvDialogOverlay. After the password
    // the wait is for a top dialog without the prompt field, and the lambda puts that one in
    // confirm, so the lines below do not work on the prompt.
    if (auto *password = confirm->findChild<KvInput *>(QStringLiteral("kvPromptInput"))) {
        ASSERT_TRUE(test::spinUntil([&] { return password->hasFocus(); }, 3000)) << "the prompt opens unfocused";
        ASSERT_NO_FATAL_FAILURE(test::typeHere(QStringLiteral("1234")));
        test::press(Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil(
            [&] { return (confirm = test::topDialog(window)) && !confirm->findChild<KvInput *>(QStringLiteral("kvPromptInput")); },
            test::kWalkLimitMs));
    }
    ASSERT_TRUE(test::buttonIn(confirm->panel(), QStringLiteral("موافق")));
    // press sends Enter to whatever has the focus. Sent before the question has taken it, the key
    // would go to the page behind.
    ASSERT_TRUE(test::spinUntil([&] { return test::focused() && confirm->isAncestorOf(test::focused()); }, 3000))
        << "the question has not the focus";
    test::shoot(window, QStringLiteral("till_close_confirm"));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([till] { return !till->model().openSession().has_value(); }, test::kWalkLimitMs));
    // The expected cash, 48000.00, comes out with the closing, and the difference is the 48000
    // counted less that, 0.00.
    EXPECT_TRUE(test::toastTexts(window).contains(QStringLiteral("تم إغلاق الجلسة — النظري 48000.00 ل.س، الفرق 0.00 ل.س")))
        << test::toastTexts(window).join(u'|').toStdString();
    EXPECT_EQ(till->movementsGrid()->rowCount(), 0);
    test::shoot(window, QStringLiteral("till_closed"));
    const js::List log = acc::AccountingDB::instance().getActivityLog(till->model().pharmacyId());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first().toMap().value(QStringLiteral("action")).toString(), QStringLiteral("إغلاق جلسة كاشير"));

    // 6. A stored sale's receipt printed to PDF, its page photographed.
    acc::AccountingDB &db = acc::AccountingDB::instance();
    // Taken from the till's model, so the stock, the sale and the receipt belong to the pharmacy
    // that signed in.
    const js::Value pid = till->model().pharmacyId();
    const js::List stock = db.getStock(pid);
    ASSERT_FALSE(stock.isEmpty());
    const js::Record item = stock.first().toMap();
    // The sale is written straight to the books, without the sale page. Its sums must agree by
    // hand: with a unit price of 1200, two packs give 2400 as line total, sale total and paid
    // amount, leaving nothing owed.
    js::Record line;
    line.insert(QStringLiteral("stockId"), item.value(QStringLiteral("id")));
    line.insert(QStringLiteral("name"), item.value(QStringLiteral("name")));
    line.insert(QStringLiteral("qty"), 2);
    line.insert(QStringLiteral("unitPrice"), js::nb(item.value(QStringLiteral("unitSalePrice"))));
    line.insert(QStringLiteral("unit"), QStringLiteral("pack"));
    line.insert(QStringLiteral("lineTotal"), 2 * js::nb(item.value(QStringLiteral("unitSalePrice"))));
    js::Record sale;
    sale.insert(QStringLiteral("pharmacyId"), pid);
    sale.insert(QStringLiteral("items"), js::List{line});
    sale.insert(QStringLiteral("totalAmount"), line.value(QStringLiteral("lineTotal")));
    sale.insert(QStringLiteral("paidAmount"), line.value(QStringLiteral("lineTotal")));
    sale.insert(QStringLiteral("paymentMethod"), QStringLiteral("نقدي"));
    const acc::OpResult<js::Record> saved = db.addSale(sale);
    ASSERT_TRUE(saved.isOk()) << saved.msg().toStdString();
    const js::Value saleId = saved.value().value(QStringLiteral("id"));

    test::RecordingPrintSink sink;
    // The sink lives on this test's stack and is handed over by address. WindowWalk::TearDown sets
    // the instance back to null, so that a later test does not print into a sink that is gone.
    PrintSink::setInstance(&sink);
    const auto printed = test::settle(printSaleReceipt(pid, saleId, QStringLiteral("إيصال")), test::kWalkLimitMs);
    ASSERT_TRUE(printed.ok());
    ASSERT_EQ(sink.jobs.size(), 1);
    // The PDF stays beside the screenshots, to look at.
    QDir().mkpath(test::screenshotFolder());
    QPdfDocument pdf;
    ASSERT_NO_FATAL_FAILURE(test::readPdf(
        sink.jobs.first().pdf, QDir(test::screenshotFolder()).filePath(QStringLiteral("till_sale_receipt.pdf")), pdf));
    ASSERT_EQ(pdf.pageCount(), 1);
    // PDF sizes are in points, 72 to the inch: 226.77 / 72 × 25.4 gives a width of 80 mm. Half a
    // point is allowed for rounding.
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 226.77, 0.5);
    // Read back from the PDF's own text, so the quantity of 2 must be there as characters and not
    // merely as a drawing.
    const QString text = pdf.getAllText(0).text();
    EXPECT_TRUE(text.contains(QStringLiteral("2×"))) << text.toStdString();
    ASSERT_NO_FATAL_FAILURE(
        test::savePdfPage(pdf, 0, (pdf.pagePointSize(0) * 2.5).toSize(), QStringLiteral("till_sale_receipt")));
}

} // namespace
