// The till in the program's real window on an X server: signed in against the
// cloud stand-in, the till page opens from its route, a session is opened, a
// movement recorded and the session closed blind, by clicks and typing; then
// a stored sale's receipt is printed to PDF and its page photographed.
// Pictures: <build>/tests/screenshots/xvfb/till_*.png.

#include "acc/acc_bootstrap.h"
#include "acc/accounting_db.h"
#include "cloud_sim.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/auth/auth_locations.h"
#include "models/till/till_model.h"
#include "support/settle.h"
#include "ui/app/startup.h"
#include "ui/app/vamlor_app.h"
#include "ui/fonts/text_symbol_font_loader.h"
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
#include "ui/screens/auth/auth_routes.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_login_screen.h"
#include "ui/screens/auth/role_select_screen.h"
#include "ui/screens/pos/receipt_print.h"
#include "ui/screens/till/till_routes.h"
#include "ui/screens/till/till_screen.h"
#include "ui/shell/acc_shell.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

using namespace vamlor;
using namespace vamlor::ui;
using models::AuthLocations;

namespace {

constexpr int kTillLimitMs = 15000;

QString tillShotFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/xvfb");
}

QCoro::Task<> startTillLikeMain()
{
    Startup::hooks().loadTextSymbolFont = &loadTextSymbolFont;
    Startup::hooks().accBootstrapLoad = &acc::AccBootstrap::load;
    registerAuthRoutes(Router::instance());
    registerTillRoutes(Router::instance());
    AccShell::install(Router::instance());

    Startup::bindToolkit();
    co_await Startup::loadFonts();
    Startup::applyTheme();
    co_await Startup::openLocalStore();
    Startup::startBackgroundWork();
    Startup::startUpdater();
    Startup::installSelectAll();
    Startup::showRootWindow();
}

VamlorApp *tillWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *app = qobject_cast<VamlorApp *>(window); app && app->isVisible())
            return app;
    }
    return nullptr;
}

bool reached(const QString &location)
{
    return test::spinUntil(
        [&] {
            Router &router = Router::instance();
            return router.location() == location && router.currentPage() && router.currentPage()->isVisible();
        },
        kTillLimitMs);
}

KvDialogOverlay *topDialog(QWidget *window)
{
    KvDialogOverlay *top = nullptr;
    for (KvDialogOverlay *dialog : window->findChildren<KvDialogOverlay *>()) {
        if (dialog->isVisible() && !dialog->isClosed())
            top = dialog;
    }
    return top;
}

KvButton *buttonIn(QWidget *root, const QString &label)
{
    for (KvButton *b : root->findChildren<KvButton *>()) {
        if (b->text() == label && b->isVisibleTo(root))
            return b;
    }
    return nullptr;
}

// The toast messages on the window now, oldest first.
QStringList toasts(QWidget *window)
{
    QStringList texts;
    for (KvToast *t : window->findChildren<KvToast *>())
        texts << t->message();
    return texts;
}

QString lastToast(QWidget *window)
{
    const QStringList all = toasts(window);
    return all.isEmpty() ? QString() : all.last();
}

void shoot(QWidget *window, const QString &name)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(300);
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 16) << name.toStdString() << " looks blank";
    QDir().mkpath(tillShotFolder());
    const QString file = QDir(tillShotFolder()).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(image.save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;
}

// Every shown label and kit button of the page holds its text (an Arabic
// word cut at either end is the fault this looks for).
void expectNothingClipped(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(root) || label->wordWrap())
            continue;
        if (label->textFormat() == Qt::RichText)
            continue;
        SCOPED_TRACE(label->text().toStdString());
        const QSize needed = label->fontMetrics().size(0, label->text());
        const QRect box = label->contentsRect();
        // Elided labels cut on purpose; they say so with an ellipsis.
        if (label->inherits("vamlor::ui::KvElidedLabel"))
            continue;
        EXPECT_LE(needed.width(), box.width() + 1);
        EXPECT_LE(needed.height(), box.height() + 1);
    }
    for (KvButton *button : root->findChildren<KvButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(root))
            continue;
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_LE(button->sizeHint().width(), button->width());
    }
}

// Writes each PDF into the screenshot folder instead of a print dialog.
class PdfFolderSink final : public PrintSink
{
public:
    QCoro::Task<> print(PrintJob job) override
    {
        jobs.append(job);
        co_return;
    }
    QList<PrintJob> jobs;
};

// Clicks into the field, clears it and types the text key by key (Arabic
// letters too, which QTest::keyClicks cannot send).
void typeInto(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::qWait(50);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
    }
    EXPECT_EQ(field->text(), text);
}

class TillWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qApp)
            GTEST_SKIP() << "no X display: run under xvfb-run (ctest does)";
        static QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        qputenv("VAMLOR_DATA_DIR", data.path().toUtf8());
        ASSERT_GT(sim_.start(0), 0);
        sim_.seedDemo();
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
    }
    void TearDown() override
    {
        PrintSink::setInstance(nullptr);
        if (QWidget *window = tillWindow())
            window->close();
        QCoreApplication::processEvents();
        sim_.stop();
    }
    cloudsim::CloudSim sim_;
};

TEST_F(TillWindow, OpensASessionRecordsCashClosesBlindAndPrintsAStoredSale)
{
    ASSERT_TRUE(test::settle(Startup::guard(startTillLikeMain()), kTillLimitMs).ok());
    VamlorApp *window = tillWindow();
    ASSERT_TRUE(window);
    window->activateWindow();
    Router &router = Router::instance();

    // Sign in as the demo pharmacy.
    ASSERT_TRUE(reached(AuthLocations::roleSelect()));
    auto *roles = qobject_cast<RoleSelectScreen *>(router.currentPage());
    ASSERT_TRUE(roles);
    QTest::mouseClick(roles->pharmacyButton(), Qt::LeftButton);
    ASSERT_TRUE(reached(AuthLocations::pharmacyLogin()));
    auto *login = qobject_cast<PharmacyLoginScreen *>(router.currentPage());
    ASSERT_TRUE(login && login->loginForm());
    PharmacyLoginForm *form = login->loginForm();
    ASSERT_TRUE(test::spinUntil([form] { return form->usernameField()->input()->hasFocus(); }, kTillLimitMs));
    typeInto(form->usernameField()->input(), QStringLiteral("demo"));
    typeInto(form->passwordField()->input(), QStringLiteral("demo1234"));
    QTest::mouseClick(form->button(), Qt::LeftButton);
    ASSERT_TRUE(reached(QStringLiteral("/app/dashboard")));
    // The operator's login pop-up comes once after the first page; it is
    // closed like a person closes it.
    ASSERT_TRUE(test::spinUntil([&] { return topDialog(window) != nullptr; }, kTillLimitMs)) << "no login pop-up";
    {
        QPushButton *close = topDialog(window)->panel()->findChild<QPushButton *>();
        ASSERT_TRUE(close);
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, kTillLimitMs));
    }

    // 1. The till page, empty.
    router.go(QStringLiteral("/app/till"));
    ASSERT_TRUE(reached(QStringLiteral("/app/till")));
    auto *till = qobject_cast<TillScreen *>(router.currentPage());
    ASSERT_TRUE(till);
    // The books come down after the sign-in; the cashier list follows them.
    ASSERT_TRUE(test::spinUntil([till] { return !till->model().cashiers().isEmpty(); }, kTillLimitMs));
    ASSERT_TRUE(test::spinUntil([till] { return !till->cashierSelect()->currentValue().toString().isEmpty(); },
                                kTillLimitMs));
    EXPECT_EQ(till->movementsGrid()->rowCount(), 0);
    EXPECT_EQ(till->expectedBox()->text(), QStringLiteral("—"));
    shoot(window, QStringLiteral("till_empty"));
    expectNothingClipped(till);

    // 2. Open a session with 50000 in the drawer.
    typeInto(till->openingInput(), QStringLiteral("50000"));
    QTest::mouseClick(till->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([till] { return till->model().openSession().has_value(); }, kTillLimitMs))
        << "toast: " << lastToast(window).toStdString();
    ASSERT_TRUE(test::spinUntil([till] { return till->movementsGrid()->rowCount() == 1; }, kTillLimitMs));
    EXPECT_EQ(till->statTiles().first()->value(), QStringLiteral("50000.00"));
    EXPECT_EQ(till->expectedBox()->text(), QStringLiteral("🔒 مخفي حتى الإغلاق"));
    shoot(window, QStringLiteral("till_opened"));

    // 3. A payment out of the drawer, typed and submitted with Enter.
    // "صرف" picked from the select's list.
    Q_EMIT till->kindSelect()->picked(QStringLiteral("out"));
    EXPECT_EQ(till->kindSelect()->currentText(), QStringLiteral("صرف"));
    typeInto(till->noteInput(), QStringLiteral("أجرة توصيل"));
    typeInto(till->amountInput(), QStringLiteral("1500"));
    QTest::keyClick(till->amountInput(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([till] { return till->movementsGrid()->rowCount() == 2; }, kTillLimitMs))
        << "toast: " << lastToast(window).toStdString();
    EXPECT_EQ(till->statTiles().at(2)->value(), QStringLiteral("1500.00"));
    EXPECT_EQ(till->statTiles().at(3)->value(), QStringLiteral("48500.00"));
    EXPECT_EQ(till->amountInput()->text(), QStringLiteral("0.00"));
    shoot(window, QStringLiteral("till_movement"));
    expectNothingClipped(till);

    // 4. The payment was 2000, not 1500: corrected through its row's ✎.
    {
        QWidget *actions = till->movementsGrid()->cellWidget(1, 6);
        ASSERT_TRUE(actions);
        KvButton *edit = buttonIn(actions, QStringLiteral("✎"));
        ASSERT_TRUE(edit);
        QTest::mouseClick(edit, Qt::LeftButton);
        KvDialogOverlay *dialog = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (dialog = topDialog(window)) != nullptr; }, kTillLimitMs));
        auto *amount = dialog->findChild<KvInput *>(QStringLiteral("tillEditAmount"));
        ASSERT_TRUE(amount);
        EXPECT_EQ(amount->text(), QStringLiteral("1500"));
        typeInto(amount, QStringLiteral("2000"));
        shoot(window, QStringLiteral("till_edit_movement"));
        KvButton *save = nullptr;
        for (KvButton *b : dialog->findChildren<KvButton *>())
            if (b->text().endsWith(QStringLiteral("حفظ")) && b->isVisible())
                save = b;
        ASSERT_TRUE(save);
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, kTillLimitMs));
        ASSERT_TRUE(test::spinUntil([till] { return till->statTiles().at(2)->value() == QStringLiteral("2000.00"); },
                                    kTillLimitMs));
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
    ASSERT_TRUE(test::spinUntil([&] { return (confirm = topDialog(window)) != nullptr; }, kTillLimitMs));
    shoot(window, QStringLiteral("till_close_confirm"));
    KvButton *yes = buttonIn(confirm->panel(), QStringLiteral("موافق"));
    ASSERT_TRUE(yes);
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([till] { return !till->model().openSession().has_value(); }, kTillLimitMs));
    EXPECT_TRUE(toasts(window).contains(QStringLiteral("تم إغلاق الجلسة — النظري 48000.00 ل.س، الفرق 0.00 ل.س")))
        << toasts(window).join(u'|').toStdString();
    EXPECT_EQ(till->movementsGrid()->rowCount(), 0);
    shoot(window, QStringLiteral("till_closed"));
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

    PdfFolderSink sink;
    PrintSink::setInstance(&sink);
    const auto printed = test::settle(printSaleReceipt(pid, saleId, QStringLiteral("إيصال")), kTillLimitMs);
    ASSERT_TRUE(printed.ok());
    ASSERT_EQ(sink.jobs.size(), 1);
    QDir().mkpath(tillShotFolder());
    const QString pdfFile = QDir(tillShotFolder()).filePath(QStringLiteral("till_sale_receipt.pdf"));
    {
        QFile f(pdfFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sink.jobs.first().pdf);
    }
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfFile), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 226.77, 0.5);
    const QString text = pdf.getAllText(0).text();
    EXPECT_TRUE(text.contains(QStringLiteral("2×"))) << text.toStdString();
    const QImage page = pdf.render(0, (pdf.pagePointSize(0) * 2.5).toSize());
    QImage flat(page.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, page);
    ASSERT_TRUE(flat.save(QDir(tillShotFolder()).filePath(QStringLiteral("till_sale_receipt.png"))));
    std::cout << "screenshot: " << QDir(tillShotFolder()).filePath(QStringLiteral("till_sale_receipt.png")).toStdString()
              << std::endl;
}

} // namespace
