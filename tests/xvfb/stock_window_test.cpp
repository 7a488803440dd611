// The stock pages in the program's real window on an X server: signed in
// against the cloud stand-in, an item is added through its card, found by
// name and barcode, sorted and filtered, repriced in bulk, counted by typing
// barcodes and approved, followed in its ledger, written off on the expiry
// page and exported. Screenshots of each page land in
// <build>/tests/screenshots/xvfb/stock_*.png for a person to look at; every
// shown label and button text must fit its widget.

#include "acc/acc_bootstrap.h"
#include "acc/accounting_db.h"
#include "cloud_sim.h"
#include "core/files/downloads.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/auth/auth_locations.h"
#include "support/settle.h"
#include "ui/app/startup.h"
#include "ui/app/vamlor_app.h"
#include "ui/fonts/text_symbol_font_loader.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/print/print_job.h"
#include "ui/print/print_layout.h"
#include "ui/print/print_sink.h"
#include "ui/router/router.h"
#include "ui/screens/auth/auth_routes.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_login_screen.h"
#include "ui/screens/auth/role_select_screen.h"
#include "ui/screens/expiry/expiry_routes.h"
#include "ui/screens/expiry/expiry_screen.h"
#include "ui/screens/stock/item_ledger_screen.h"
#include "ui/screens/stock/stock_count_screen.h"
#include "ui/screens/stock/stock_routes.h"
#include "ui/screens/stock/stock_screen.h"
#include "ui/shell/acc_shell.h"
#include "ui/theme/app_fonts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QPainter>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QGlyphRun>
#include <QRawFont>

#include <gtest/gtest.h>

#include <iostream>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

constexpr int kLimitMs = 15000;

QCoro::Task<> startStockLikeMain()
{
    Startup::hooks().loadTextSymbolFont = &loadTextSymbolFont;
    Startup::hooks().accBootstrapLoad = &acc::AccBootstrap::load;
    registerAuthRoutes(Router::instance());
    registerStockRoutes(Router::instance());
    registerExpiryRoutes(Router::instance());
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

VamlorApp *stockWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *app = qobject_cast<VamlorApp *>(w); app && app->isVisible())
            return app;
    return nullptr;
}

bool reach(const QString &location)
{
    return test::spinUntil(
        [&] {
            Router &r = Router::instance();
            return r.location() == location && r.currentPage() && r.currentPage()->isVisible();
        },
        kLimitMs);
}

KvDialogOverlay *topDialog(QWidget *window)
{
    KvDialogOverlay *top = nullptr;
    for (KvDialogOverlay *d : window->findChildren<KvDialogOverlay *>())
        if (d->isVisible() && !d->isClosed())
            top = d;
    return top;
}

KvButton *buttonIn(QWidget *root, const QString &text)
{
    for (KvButton *b : root->findChildren<KvButton *>())
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    return nullptr;
}

// Every shown label and button text fits its widget, across and down.
void expectStockTextsFit(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QString text = label->text();
        if (text.isEmpty() || !label->isVisibleTo(root) || label->width() == 0)
            continue;
        SCOPED_TRACE(text.toStdString());
        const QRect box = label->contentsRect();
        if (label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height() + 1);
        else
            EXPECT_LE(label->fontMetrics().size(0, text).width(), box.width());
    }
    for (KvButton *button : root->findChildren<KvButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(root) || button->width() == 0)
            continue;
        SCOPED_TRACE(button->text().toStdString() + " in " +
                     (button->parentWidget() && button->parentWidget()->parentWidget()
                          ? button->parentWidget()->parentWidget()->metaObject()->className()
                          : "?"));
        EXPECT_LE(button->sizeHint().width(), button->width());
        EXPECT_LE(button->sizeHint().height(), button->height());
    }
}

// Arabic letters in their joined forms, in the application font.
void expectShaped(const QFont &font, const QString &word)
{
    auto glyphs = [&font](const QString &text) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> out;
        QSet<QString> families;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            out += run.glyphIndexes();
            families.insert(run.rawFont().familyName());
        }
        return std::make_pair(out, families);
    };
    const auto [joined, families] = glyphs(word);
    QList<quint32> apart;
    for (const QChar c : word)
        apart += glyphs(QString(c)).first;
    std::sort(apart.begin(), apart.end());
    QList<quint32> sorted = joined;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NE(sorted, apart) << word.toStdString() << " is drawn in isolated letters";
    EXPECT_FALSE(joined.contains(0u));
    EXPECT_EQ(families, QSet<QString>{QString::fromLatin1(kAppFontFamily)});
}

void shoot(QWidget *window, const QString &name)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(300);
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 16) << name.toStdString() << " looks blank";
    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots/xvfb"_s;
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(u"stock_"_s + name + u".png"_s);
    ASSERT_TRUE(image.save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;
}

void clickAndWait(QWidget *target)
{
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton);
    QTest::qWait(100);
}

void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // Arabic arrives as an input method's committed text, as a keyboard
    // layout of the system delivers it.
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii) {
        QTest::keyClicks(field, text);
        return;
    }
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

// Keeps the printed jobs instead of opening the print dialog.
class StockPrintRecorder final : public PrintSink
{
public:
    QCoro::Task<> print(PrintJob job) override
    {
        jobs.append(std::move(job));
        co_return;
    }
    QList<PrintJob> jobs;
};

class StockWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qApp)
            GTEST_SKIP() << "no X display: run under xvfb-run (ctest does)";
        static QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        qputenv("VAMLOR_DATA_DIR", data.path().toUtf8());
        ASSERT_TRUE(downloads_.isValid());
        files::setDownloadFolderOverride(downloads_.path());
        ASSERT_GT(sim_.start(0), 0);
        sim_.seedDemo();
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
    }
    void TearDown() override
    {
        if (QWidget *w = stockWindow())
            w->close();
        QCoreApplication::processEvents();
        files::setDownloadFolderOverride(QString());
        sim_.stop();
    }
    cloudsim::CloudSim sim_;
    QTemporaryDir downloads_;
};

TEST_F(StockWindow, AddFindRepriceCountLedgerWriteOffAndExport)
{
    ASSERT_TRUE(test::settle(Startup::guard(startStockLikeMain()), kLimitMs).ok());
    VamlorApp *window = stockWindow();
    ASSERT_TRUE(window);
    window->activateWindow();
    Router &router = Router::instance();

    // Sign in as the demo pharmacy.
    ASSERT_TRUE(reach(models::AuthLocations::roleSelect()));
    auto *roles = qobject_cast<RoleSelectScreen *>(router.currentPage());
    ASSERT_TRUE(roles);
    QTest::mouseClick(roles->pharmacyButton(), Qt::LeftButton);
    ASSERT_TRUE(reach(models::AuthLocations::pharmacyLogin()));
    auto *login = qobject_cast<PharmacyLoginScreen *>(router.currentPage());
    ASSERT_TRUE(login && login->loginForm());
    QLineEdit *user = login->loginForm()->usernameField()->input();
    QLineEdit *password = login->loginForm()->passwordField()->input();
    ASSERT_TRUE(test::spinUntil([user] { return user->hasFocus(); }, kLimitMs));
    QTest::keyClicks(user, u"demo"_s);
    QTest::mouseClick(password, Qt::LeftButton);
    QTest::qWait(50);
    QTest::keyClicks(password, u"demo1234"_s);
    QTest::mouseClick(login->loginForm()->button(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return router.location().startsWith(u"/app/"_s); }, kLimitMs));
    // The operator's pop-up, if it comes, is closed.
    test::spinUntil([&] { return topDialog(window) != nullptr; }, 3000);
    if (KvDialogOverlay *popup = topDialog(window))
        popup->dismiss();
    ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, 3000));

    acc::AccountingDB &db = acc::AccountingDB::instance();
    const js::Value pid = models::CurrentSession::currentAccPid();
    const QString name = u"كريم مرطب 50 مل"_s;
    const QString barcode = u"6291000000017"_s;

    // 1. The stock list, and a new item through its card.
    router.go(u"/app/stock"_s);
    ASSERT_TRUE(reach(u"/app/stock"_s));
    auto *stock = qobject_cast<StockScreen *>(router.currentPage());
    ASSERT_TRUE(stock);
    shoot(window, u"list_empty"_s);
    clickAndWait(stock->actionButton(u"+ صنف جديد"_s));
    KvDialogOverlay *card = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (card = topDialog(window)) != nullptr; }, kLimitMs));
    auto field = [&](const char *key) { return card->findChild<KvInput *>(u"card_"_s + QLatin1StringView(key)); };
    ASSERT_TRUE(field("name"));
    typeInto(field("name"), name);
    typeInto(field("barcode"), barcode);
    typeInto(field("unitCostPrice"), u"1000"_s);
    typeInto(field("unitSalePrice"), u"1500"_s);
    typeInto(field("reorderLevel"), u"0"_s);
    shoot(window, u"card"_s);
    {
        SCOPED_TRACE("item card");
        expectStockTextsFit(card->panel());
        for (QLabel *l : card->panel()->findChildren<QLabel *>())
            if (l->text() == u"الباركود"_s)
                expectShaped(l->font(), u"الباركود"_s);
    }
    clickAndWait(card->findChild<KvButton *>(u"cardSave"_s));
    ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, kLimitMs)) << "the card did not close";
    const auto added = db.findStockByNameOrBarcode(pid, QString(), barcode);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->value(u"reorderLevel"_s), js::Value(0));
    const js::Value id = added->value(u"id"_s);

    // 2. Found by name and by barcode among the items without movement.
    Q_EMIT stock->statusSelect()->pickedText(u"idle"_s);
    stock->statusSelect()->setValue(u"idle"_s);
    typeInto(stock->searchField(), u"مرطب"_s);
    KvGrid *grid = stock->list()->grid();
    ASSERT_TRUE(test::spinUntil([&] { return grid->rowCount() == 1; }, kLimitMs));
    typeInto(stock->searchField(), barcode);
    ASSERT_TRUE(test::spinUntil([&] { return stock->model().resultCount() == 1 && grid->rowCount() == 1; }, kLimitMs));
    EXPECT_EQ(grid->rows().first().at(2).plainText(), name);
    // 3. Sorted by name (ascending, the arrow shows), then repriced in bulk.
    clickAndWait(stock->headerButton(u"اسم الصنف"_s));
    ASSERT_TRUE(test::spinUntil([&] { return stock->headerButton(u"اسم الصنف"_s)->text().endsWith(u" ▲"_s); }, kLimitMs));
    shoot(window, u"list_found"_s);
    expectStockTextsFit(stock);
    clickAndWait(stock->actionButton(u"💲 تحديث الأسعار جماعيًا"_s));
    KvDialogOverlay *bulk = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (bulk = topDialog(window)) != nullptr; }, kLimitMs));
    typeInto(bulk->findChild<KvInput *>(u"bulkValue"_s), u"10"_s);
    shoot(window, u"bulk_price"_s);
    expectStockTextsFit(bulk->panel());
    clickAndWait(buttonIn(bulk->panel(), u"💾 حفظ"_s));
    ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, kLimitMs));
    EXPECT_EQ(db.findById(acc::AccountingDB::kStock(), id)->value(u"unitSalePrice"_s), js::Value(1650));

    // 4. A count over the page's item: three scans typed with Enter, the
    // report, and one approval.
    clickAndWait(stock->actionButton(u"📋 جرد المخزون"_s));
    ASSERT_TRUE(reach(u"/app/stock-count"_s));
    auto *count = qobject_cast<StockCountScreen *>(router.currentPage());
    ASSERT_TRUE(count);
    ASSERT_TRUE(test::spinUntil([&] { return count->scanField()->hasFocus(); }, kLimitMs));
    for (int i = 0; i < 3; ++i) {
        QTest::keyClicks(count->scanField(), barcode);
        QTest::keyClick(count->scanField(), Qt::Key_Return);
        EXPECT_TRUE(count->scanField()->hasFocus());
    }
    ASSERT_EQ(count->model().lines().size(), 1);
    EXPECT_EQ(count->model().lines().first().toMap().value(u"qty"_s), js::Value(3));
    EXPECT_EQ(count->statusLine()->text(), u"✓ "_s + name);
    shoot(window, u"count_scanning"_s);
    expectStockTextsFit(count);
    clickAndWait(count->button(u"📊 مقارنة مع المخزون"_s));
    ASSERT_TRUE(count->showsReport());
    shoot(window, u"count_report"_s);
    expectStockTextsFit(count);
    clickAndWait(count->button(u"✔ اعتماد الجرد"_s));
    EXPECT_EQ(db.findById(acc::AccountingDB::kStock(), id)->value(u"qty"_s), js::Value(3));
    EXPECT_TRUE(count->model().isApproved());
    EXPECT_FALSE(count->button(u"✔ اعتماد الجرد"_s)) << "an approved count still offers its approval";
    shoot(window, u"count_approved"_s);

    // 5. Its movements in the item ledger.
    router.go(u"/app/item-ledger?item="_s + QString::fromUtf8(QUrl::toPercentEncoding(name)));
    ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<ItemLedgerScreen *>(router.currentPage()); }, kLimitMs));
    auto *ledger = qobject_cast<ItemLedgerScreen *>(router.currentPage());
    ASSERT_TRUE(test::spinUntil([&] { return ledger->grid()->rowCount() == 2; }, kLimitMs));
    EXPECT_EQ(ledger->grid()->rows().at(0).at(5).plainText(), u"0"_s);
    EXPECT_EQ(ledger->grid()->rows().at(1).at(3).plainText(), u"3"_s);
    shoot(window, u"item_ledger"_s);
    expectStockTextsFit(ledger);

    // 6. The batch has expired: written off on the expiry page.
    js::Record patch;
    patch.insert(u"expiryDate"_s, js::dateISO(js::Value(acc::AccountingDB::nowMs() - 3 * 86400000LL)));
    db.updateStockItem(id, patch);
    router.go(u"/app/expiry?bucket=expired"_s);
    ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<ExpiryScreen *>(router.currentPage()); }, kLimitMs));
    auto *expiry = qobject_cast<ExpiryScreen *>(router.currentPage());
    ASSERT_TRUE(test::spinUntil([&] { return expiry->grid()->rowCount() >= 1; }, kLimitMs));
    shoot(window, u"expiry"_s);
    expectStockTextsFit(expiry);
    // The list on A4 landscape.
    {
        StockPrintRecorder recorder;
        PrintSink::setInstance(&recorder);
        clickAndWait(expiry->button(u"🖨 طباعة"_s));
        ASSERT_TRUE(test::spinUntil([&] { return !recorder.jobs.isEmpty(); }, kLimitMs));
        PrintSink::setInstance(nullptr);
        const PrintJob &job = recorder.jobs.first();
        EXPECT_EQ(job.title, u"⏳ الأصناف قريبة/منتهية الصلاحية"_s);
        EXPECT_TRUE(job.pdf.startsWith("%PDF-"));
        ASSERT_TRUE(job.pages);
        EXPECT_NEAR(job.pages->pageSize().width(), 841.89, 0.5);
        EXPECT_NEAR(job.pages->pageSize().height(), 595.28, 0.5);
        // The first page as a picture, to look at.
        QImage page(QSize(842, 595) * 2, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.scale(2, 2);
            job.pages->paintPage(painter, 0);
        }
        EXPECT_TRUE(page.save(QCoreApplication::applicationDirPath() + u"/screenshots/xvfb/stock_expiry_print.png"_s));
    }
    QWidget *writeOff = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (int r = 0; r < expiry->grid()->rowCount(); ++r)
                if (expiry->grid()->rows().at(r).at(2).plainText() == name)
                    if (QWidget *actions = expiry->grid()->cellWidget(r, 12))
                        writeOff = actions->findChild<KvButton *>(u"row_🗑"_s);
            return writeOff != nullptr;
        },
        kLimitMs));
    clickAndWait(writeOff);
    KvDialogOverlay *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = topDialog(window)) != nullptr; }, kLimitMs));
    EXPECT_EQ(dialog->findChild<KvInput *>(u"writeOffQty"_s)->text(), u"3"_s);
    shoot(window, u"write_off"_s);
    expectStockTextsFit(dialog->panel());
    clickAndWait(buttonIn(dialog->panel(), u"💾 حفظ"_s));
    ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, kLimitMs));
    EXPECT_EQ(db.findById(acc::AccountingDB::kStock(), id)->value(u"qty"_s), js::Value(0));

    // 7. The whole stock as CSV in the Downloads folder.
    router.go(u"/app/stock"_s);
    ASSERT_TRUE(reach(u"/app/stock"_s));
    stock = qobject_cast<StockScreen *>(router.currentPage());
    clickAndWait(stock->actionButton(u"📤 تصدير Excel"_s));
    QString csv;
    QByteArray bytes;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const QStringList files = QDir(downloads_.path()).entryList({u"stock-*.csv"_s}, QDir::Files);
            if (files.isEmpty())
                return false;
            QFile f(QDir(downloads_.path()).filePath(files.first()));
            if (!f.open(QIODevice::ReadOnly))
                return false;
            bytes = f.readAll();
            csv = QString::fromUtf8(bytes);
            return !csv.isEmpty();
        },
        kLimitMs));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(csv.contains(u"\""_s + barcode + u"\",\""_s + name + u"\""_s)) << csv.left(400).toStdString();
    shoot(window, u"list_after_export"_s);

    // A Downloads folder that cannot be written: the page says so and names
    // the file, rather than staying silent.
    QTemporaryDir blocked;
    ASSERT_TRUE(blocked.isValid());
    const QString notAFolder = QDir(blocked.path()).filePath(u"file"_s);
    {
        QFile f(notAFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    files::setDownloadFolderOverride(notAFolder);
    clickAndWait(stock->actionButton(u"📤 تصدير Excel"_s));
    QString failure;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (KvToast *toast : window->findChildren<KvToast *>())
                if (toast->message().startsWith(u"تعذّر حفظ الملف"_s))
                    failure = toast->message();
            return !failure.isEmpty();
        },
        kLimitMs));
    EXPECT_TRUE(failure.contains(u"stock-"_s) && failure.contains(u".csv"_s)) << failure.toStdString();
    shoot(window, u"export_failed"_s);
}

} // namespace
