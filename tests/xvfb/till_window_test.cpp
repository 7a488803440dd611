// The till in the program's real window on an X server: signed in against the
// cloud stand-in, the till page opens from its route, a session is opened, a
// movement recorded and the session closed blind, by clicks and typing; then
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

void expectNothingClipped(QWidget *root)
{
    test::expectTextsFit(root);
}

QString lastToast(QWidget *window)
{
    const QStringList all = test::toastTexts(window);
    return all.isEmpty() ? QString() : all.last();
}

// Clicks into the field, clears it and types the text key by key (Arabic
// letters too, which QTest::keyClicks cannot send).
void typeInto(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::qWait(50);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    test::typeKeys(field, text);
    EXPECT_EQ(field->text(), text);
}

class TillWindow : public test::WindowWalk
{
};

TEST_F(TillWindow, OpensASessionRecordsCashClosesBlindAndPrintsAStoredSale)
{
    // Sign in as the demo pharmacy.
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerTillRoutes}));
    VamlorApp *window = window_;
    Router &router = Router::instance();

    // 1. The till page, empty.
    router.go(QStringLiteral("/app/till"));
    ASSERT_TRUE(test::reached(QStringLiteral("/app/till")));
    auto *till = qobject_cast<TillScreen *>(router.currentPage());
    ASSERT_TRUE(till);
    // The books come down after the sign-in; the cashier list follows them.
    ASSERT_TRUE(test::spinUntil([till] { return !till->model().cashiers().isEmpty(); }, test::kWalkLimitMs));
    ASSERT_TRUE(test::spinUntil([till] { return !till->cashierSelect()->currentValue().toString().isEmpty(); },
                                test::kWalkLimitMs));
    EXPECT_EQ(till->movementsGrid()->rowCount(), 0);
    EXPECT_EQ(till->expectedBox()->text(), QStringLiteral("—"));
    test::shoot(window, QStringLiteral("till_empty"));
    expectNothingClipped(till);

    // 2. Open a session with 50000 in the drawer.
    typeInto(till->openingInput(), QStringLiteral("50000"));
    QTest::mouseClick(till->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([till] { return till->model().openSession().has_value(); }, test::kWalkLimitMs))
        << "toast: " << lastToast(window).toStdString();
    ASSERT_TRUE(test::spinUntil([till] { return till->movementsGrid()->rowCount() == 1; }, test::kWalkLimitMs));
    EXPECT_EQ(till->statTiles().first()->value(), QStringLiteral("50000.00"));
    EXPECT_EQ(till->expectedBox()->text(), QStringLiteral("🔒 مخفي حتى الإغلاق"));
    test::shoot(window, QStringLiteral("till_opened"));

    // 3. A payment out of the drawer, typed and submitted with Enter.
    // "صرف" picked from the select's list.
    Q_EMIT till->kindSelect()->picked(QStringLiteral("out"));
    EXPECT_EQ(till->kindSelect()->currentText(), QStringLiteral("صرف"));
    typeInto(till->noteInput(), QStringLiteral("أجرة توصيل"));
    typeInto(till->amountInput(), QStringLiteral("1500"));
    QTest::keyClick(till->amountInput(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([till] { return till->movementsGrid()->rowCount() == 2; }, test::kWalkLimitMs))
        << "toast: " << lastToast(window).toStdString();
    EXPECT_EQ(till->statTiles().at(2)->value(), QStringLiteral("1500.00"));
    EXPECT_EQ(till->statTiles().at(3)->value(), QStringLiteral("48500.00"));
    EXPECT_EQ(till->amountInput()->text(), QStringLiteral("0.00"));
    test::shoot(window, QStringLiteral("till_movement"));
    expectNothingClipped(till);

    // 4. The payment was 2000, not 1500: corrected through its row's ✎.
    {
        QWidget *actions = till->movementsGrid()->cellWidget(1, 6);
        ASSERT_TRUE(actions);
        KvButton *edit = test::buttonIn(actions, QStringLiteral("✎"));
        ASSERT_TRUE(edit);
        QTest::mouseClick(edit, Qt::LeftButton);
        KvDialogOverlay *dialog = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
        auto *amount = dialog->findChild<KvInput *>(QStringLiteral("tillEditAmount"));
        ASSERT_TRUE(amount);
        EXPECT_EQ(amount->text(), QStringLiteral("1500"));
        typeInto(amount, QStringLiteral("2000"));
        test::shoot(window, QStringLiteral("till_edit_movement"));
        KvButton *save = nullptr;
        for (KvButton *b : dialog->findChildren<KvButton *>())
            if (b->text().endsWith(QStringLiteral("حفظ")) && b->isVisible())
                save = b;
        ASSERT_TRUE(save);
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, test::kWalkLimitMs));
        ASSERT_TRUE(test::spinUntil([till] { return till->statTiles().at(2)->value() == QStringLiteral("2000.00"); },
                                    test::kWalkLimitMs));
        EXPECT_EQ(till->statTiles().at(3)->value(), QStringLiteral("48000.00"));
        const js::Record entry =
            acc::AccountingDB::instance().getActivityLog(till->model().pharmacyId()).first().toMap();
        EXPECT_EQ(entry.value(QStringLiteral("action")).toString(), QStringLiteral("تعديل حركة خزينة"));
    }

    // 5. The blind close: the counted cash, then the confirmation.
    typeInto(till->countedInput(), QStringLiteral("48000"));
    typeInto(till->closeNotesInput(), QStringLiteral("مطابق"));
    QTest::mouseClick(till->closeButton(), Qt::LeftButton);
    KvDialogOverlay *confirm = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (confirm = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    test::shoot(window, QStringLiteral("till_close_confirm"));
    KvButton *yes = test::buttonIn(confirm->panel(), QStringLiteral("موافق"));
    ASSERT_TRUE(yes);
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([till] { return !till->model().openSession().has_value(); }, test::kWalkLimitMs));
    EXPECT_TRUE(test::toastTexts(window).contains(QStringLiteral("تم إغلاق الجلسة — النظري 48000.00 ل.س، الفرق 0.00 ل.س")))
        << test::toastTexts(window).join(u'|').toStdString();
    EXPECT_EQ(till->movementsGrid()->rowCount(), 0);
    test::shoot(window, QStringLiteral("till_closed"));
    const js::List log = acc::AccountingDB::instance().getActivityLog(till->model().pharmacyId());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first().toMap().value(QStringLiteral("action")).toString(), QStringLiteral("إغلاق جلسة كاشير"));

    // 6. A stored sale's receipt printed to PDF, its page photographed.
    acc::AccountingDB &db = acc::AccountingDB::instance();
    const js::Value pid = till->model().pharmacyId();
    const js::List stock = db.getStock(pid);
    ASSERT_FALSE(stock.isEmpty());
    const js::Record item = stock.first().toMap();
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
    const js::Record saved = db.addSale(sale);
    ASSERT_TRUE(saved.value(QStringLiteral("ok")).toBool()) << js::jsStr(saved.value(QStringLiteral("message"))).toStdString();
    const js::Value saleId = saved.value(QStringLiteral("sale")).toMap().value(QStringLiteral("id"));

    test::RecordingPrintSink sink;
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
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 226.77, 0.5);
    const QString text = pdf.getAllText(0).text();
    EXPECT_TRUE(text.contains(QStringLiteral("2×"))) << text.toStdString();
    ASSERT_NO_FATAL_FAILURE(
        test::savePdfPage(pdf, 0, (pdf.pagePointSize(0) * 2.5).toSize(), QStringLiteral("till_sale_receipt")));
}

} // namespace
