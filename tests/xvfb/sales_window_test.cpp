// The sales documents in the program's real window on an X server: a sale
// made at the counter (through the store) and a manual invoice typed into its
// page are both found in the sales list; one is viewed and printed (its PDF
// read back), its header edited, and part of it returned. Screenshots of each
// page land in <build>/tests/screenshots/xvfb/; texts cut by their widgets,
// Arabic letters not joined in the application font, and blank pictures fail.

#include "acc/acc_bootstrap.h"
#include "acc/accounting_db.h"
#include "cloud_sim.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/auth/auth_locations.h"
#include "models/returns/sales_returns_model.h"
#include "models/sales/sale_edit_form.h"
#include "support/settle.h"
#include "ui/app/startup.h"
#include "ui/app/vamlor_app.h"
#include "ui/fonts/text_symbol_font_loader.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/line_autocomplete_field.h"
#include "ui/print/print_sink.h"
#include "ui/router/router.h"
#include "ui/screens/auth/auth_routes.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_login_screen.h"
#include "ui/screens/auth/role_select_screen.h"
#include "ui/screens/sales/returns_screen.h"
#include "ui/screens/sales/sale_invoice_screen.h"
#include "ui/screens/sales/sales_routes.h"
#include "ui/screens/sales/sales_screen.h"
#include "ui/shell/acc_shell.h"
#include "ui/theme/app_fonts.h"

#include <QApplication>
#include <QDir>
#include <QGlyphRun>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <iostream>

using namespace vamlor;
using namespace vamlor::ui;
using models::AuthLocations;

namespace {

constexpr int kLimitMs = 15000;

QString shotFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/xvfb");
}

QCoro::Task<> startProgram()
{
    Startup::hooks().loadTextSymbolFont = &loadTextSymbolFont;
    Startup::hooks().accBootstrapLoad = &acc::AccBootstrap::load;
    registerAuthRoutes(Router::instance());
    registerSalesRoutes(Router::instance());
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

VamlorApp *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *app = qobject_cast<VamlorApp *>(w); app && app->isVisible())
            return app;
    }
    return nullptr;
}

template <class Page> Page *openPage(const QString &location)
{
    Router::instance().go(location);
    Page *page = nullptr;
    test::spinUntil(
        [&] {
            page = qobject_cast<Page *>(Router::instance().currentPage());
            return page && page->isVisible();
        },
        kLimitMs);
    return page;
}

KvDialogOverlay *topDialog(QWidget *window)
{
    KvDialogOverlay *top = nullptr;
    for (KvDialogOverlay *d : window->findChildren<KvDialogOverlay *>()) {
        if (d->isVisible() && !d->isClosed())
            top = d;
    }
    return top;
}

KvButton *buttonNamed(QWidget *root, const QString &text)
{
    for (KvButton *b : root->findChildren<KvButton *>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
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
    QDir().mkpath(shotFolder());
    const QString file = QDir(shotFolder()).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(image.save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;
}

// Shown labels and kit buttons hold their whole text; answers the texts.
QStringList textsFit(QWidget *root)
{
    QStringList seen;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(root) || label->textFormat() == Qt::RichText)
            continue;
        SCOPED_TRACE(label->text().toStdString());
        if (label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        else
            EXPECT_LE(label->fontMetrics().size(0, label->text()).width(), label->contentsRect().width());
        seen << label->text();
    }
    for (KvButton *b : root->findChildren<KvButton *>()) {
        if (b->text().isEmpty() || !b->isVisibleTo(root))
            continue;
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_LE(b->sizeHint().width(), b->width());
        seen << b->text();
    }
    return seen;
}

// Arabic letters drawn joined, in the application font, none missing.
void expectJoined(const QFont &font, const QString &word)
{
    SCOPED_TRACE(word.toStdString());
    auto glyphs = [&font](const QString &text, QSet<QString> *families) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> out;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            out += run.glyphIndexes();
            if (families)
                families->insert(run.rawFont().familyName());
        }
        return out;
    };
    QSet<QString> families;
    QList<quint32> joined = glyphs(word, &families);
    QList<quint32> apart;
    for (const QChar c : word)
        apart += glyphs(QString(c), nullptr);
    std::sort(joined.begin(), joined.end());
    std::sort(apart.begin(), apart.end());
    EXPECT_NE(joined, apart);
    EXPECT_FALSE(joined.contains(0u));
    EXPECT_EQ(families, QSet<QString>{QString::fromLatin1(kAppFontFamily)});
}

class RecordingSink final : public PrintSink
{
public:
    QCoro::Task<> print(PrintJob job) override
    {
        jobs.append(std::move(job));
        co_return;
    }
    QList<PrintJob> jobs;
};

QString pdfText(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sale.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(pdf);
    f.close();
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None)
        return {};
    QString text;
    for (int i = 0; i < doc.pageCount(); ++i)
        text += doc.getAllText(i).text();
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{200e}\\x{200f}\\x{2066}-\\x{2069}]")));
    return text;
}

class SalesWindow : public ::testing::Test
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
        if (QWidget *w = mainWindow())
            w->close();
        QCoreApplication::processEvents();
        sim_.stop();
    }

    cloudsim::CloudSim sim_;
};

TEST_F(SalesWindow, CounterSaleAndManualInvoiceAreListedViewedPrintedEditedAndReturned)
{
    ASSERT_TRUE(test::settle(Startup::guard(startProgram()), kLimitMs).ok());
    VamlorApp *window = mainWindow();
    ASSERT_TRUE(window);
    window->activateWindow();
    Router &router = Router::instance();

    // Signed in as a person does it.
    ASSERT_TRUE(test::spinUntil([&] { return router.location() == AuthLocations::roleSelect(); }, kLimitMs));
    auto *roles = qobject_cast<RoleSelectScreen *>(router.currentPage());
    ASSERT_TRUE(roles);
    QTest::mouseClick(roles->pharmacyButton(), Qt::LeftButton);
    ASSERT_TRUE(
        test::spinUntil([&] { return qobject_cast<PharmacyLoginScreen *>(router.currentPage()); }, kLimitMs));
    auto *login = qobject_cast<PharmacyLoginScreen *>(router.currentPage());
    ASSERT_TRUE(test::spinUntil([&] { return login->loginForm() != nullptr; }, kLimitMs));
    QTest::keyClicks(login->loginForm()->usernameField()->input(), QStringLiteral("demo"));
    QTest::keyClicks(login->loginForm()->passwordField()->input(), QStringLiteral("demo1234"));
    QTest::mouseClick(login->loginForm()->button(), Qt::LeftButton);
    ASSERT_TRUE(
        test::spinUntil([&] { return router.location() == QStringLiteral("/app/dashboard"); }, kLimitMs));
    // The operator's pop-up of the first sign-in goes away with Escape.
    if (test::spinUntil([&] { return topDialog(window) != nullptr; }, 3000)) {
        topDialog(window)->dismiss();
        ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, 3000));
    }

    // The books of the signed-in pharmacy: two items, a customer, a counter sale.
    acc::AccountingDB &db = acc::AccountingDB::instance();
    const js::Value pid = models::CurrentSession::currentAccPid();
    QStringList ids;
    for (const auto &[name, price] : {std::tuple{"Panadol Extra", 50}, std::tuple{"Brufen 400", 80}}) {
        js::Record item;
        item.insert(QStringLiteral("pharmacyId"), pid);
        item.insert(QStringLiteral("name"), QString::fromLatin1(name));
        item.insert(QStringLiteral("qty"), 20);
        item.insert(QStringLiteral("unitSalePrice"), price);
        item.insert(QStringLiteral("unitCostPrice"), price / 2);
        ids << js::jsStr(db.addStockItem(item).value(QStringLiteral("id")));
    }
    const QString panadol = ids.at(0);
    js::Record counter;
    counter.insert(QStringLiteral("pharmacyId"), pid);
    counter.insert(QStringLiteral("invoiceNo"), db.nextInvoiceNumber(pid));
    counter.insert(QStringLiteral("customerId"), js::Value(nullptr));
    counter.insert(QStringLiteral("customerName"), QStringLiteral("عميل نقدي"));
    counter.insert(QStringLiteral("userName"), QStringLiteral("المالك"));
    counter.insert(QStringLiteral("paymentMethod"), QStringLiteral("نقدي"));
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
    const js::Record counterResult = db.addSale(counter);
    ASSERT_EQ(counterResult.value(QStringLiteral("ok")), js::Value(true))
        << js::jsStr(counterResult.value(QStringLiteral("message"))).toStdString();
    const QString counterNo =
        js::jsStr(counterResult.value(QStringLiteral("sale")).toMap().value(QStringLiteral("invoiceNo")));

    // 1. The manual invoice, typed into its page.
    auto *invoice = openPage<SaleInvoiceScreen>(QStringLiteral("/app/sale-invoice"));
    ASSERT_TRUE(invoice);
    auto *itemField = qobject_cast<LineAutocompleteField *>(invoice->grid()->cellWidget(0, 0));
    ASSERT_TRUE(itemField);
    QTest::mouseClick(itemField->input(), Qt::LeftButton);
    QTest::keyClicks(itemField->input(), QStringLiteral("Panadol"));
    KvSuggestItem *suggestion = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (const QPointer<QWidget> &row : itemField->anchor()->items()) {
                auto *item = qobject_cast<KvSuggestItem *>(row.data());
                if (item && item->hasTap() && item->isVisible()) {
                    suggestion = item;
                    return true;
                }
            }
            return false;
        },
        kLimitMs))
        << "no suggestion for the typed name";
    shoot(window, QStringLiteral("sale_invoice_suggestions"));
    QTest::mouseClick(suggestion, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return js::jsStr(invoice->model().lines().first()->data().value(QStringLiteral("stockId"))) ==
                   panadol;
        },
        kLimitMs));
    auto *qty = qobject_cast<KvInput *>(invoice->grid()->cellWidget(0, 1));
    auto *discount = qobject_cast<KvInput *>(invoice->grid()->cellWidget(0, 3));
    ASSERT_TRUE(qty && discount);
    qty->selectAll();
    QTest::keyClicks(qty, QStringLiteral("2"));
    discount->selectAll();
    QTest::keyClicks(discount, QStringLiteral("10"));
    EXPECT_EQ(invoice->model().totals().net, 90);
    shoot(window, QStringLiteral("sale_invoice_filled"));
    {
        SCOPED_TRACE("manual invoice");
        const QStringList texts = textsFit(window);
        EXPECT_TRUE(texts.contains(QStringLiteral("💾 حفظ الفاتورة")));
        expectJoined(invoice->saveButton()->font(), QStringLiteral("الفاتورة"));
    }
    const qsizetype before = db.getSales(pid).size();
    QTest::mouseClick(invoice->saveButton(), Qt::LeftButton);
    QString toast;
    const bool saved = test::spinUntil(
        [&] {
            for (KvToast *t : window->findChildren<KvToast *>())
                toast = t->message();
            return db.getSales(pid).size() == before + 1;
        },
        kLimitMs);
    ASSERT_TRUE(saved) << "the page said: " << toast.toStdString();
    const js::Record manual = db.getSales(pid).first().toMap();
    const QString manualNo = js::jsStr(manual.value(QStringLiteral("invoiceNo")));
    EXPECT_EQ(manual.value(QStringLiteral("totalAmount")), js::Value(90));
    EXPECT_EQ(invoice->model().lines().first()->name(), QString());

    // 2. Both in the sales list, which opens on today.
    auto *sales = openPage<SalesScreen>(QStringLiteral("/app/sales"));
    ASSERT_TRUE(sales);
    KvGrid *grid = sales->list()->grid();
    ASSERT_TRUE(test::spinUntil([&] { return grid->rowCount() >= 2; }, kLimitMs));
    QStringList numbers;
    for (const KvGridRow &row : grid->rows())
        numbers << row.first().plainText();
    EXPECT_TRUE(numbers.contains(u'#' + manualNo)) << numbers.join(u' ').toStdString();
    EXPECT_TRUE(numbers.contains(u'#' + counterNo)) << numbers.join(u' ').toStdString();
    shoot(window, QStringLiteral("sales_list"));
    {
        SCOPED_TRACE("sales list");
        const QStringList texts = textsFit(window);
        EXPECT_TRUE(texts.contains(QStringLiteral("➕ فاتورة مبيع")));
    }
    // The search narrows to the manual invoice.
    QTest::keyClicks(sales->searchField(), manualNo);
    ASSERT_TRUE(test::spinUntil([&] { return grid->rowCount() == 1; }, kLimitMs));

    // 3. Its view, and its print read back from the PDF.
    RecordingSink sink;
    PrintSink::setInstance(&sink);
    grid->scrollToRow(0);
    QWidget *actions = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (actions = grid->cellWidget(0, 10)) != nullptr; }, kLimitMs));
    QTest::mouseClick(buttonNamed(actions, QStringLiteral("عرض")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return topDialog(window) != nullptr; }, kLimitMs));
    shoot(window, QStringLiteral("sale_view"));
    KvDialogOverlay *view = topDialog(window);
    QTest::mouseClick(buttonNamed(view, QStringLiteral("🖨 طباعة")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !sink.jobs.isEmpty(); }, kLimitMs));
    const QString printed = pdfText(sink.jobs.first().pdf);
    EXPECT_TRUE(printed.contains(manualNo)) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("PanadolExtra"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("90.00"))) << printed.toStdString();
    ASSERT_TRUE(topDialog(window)) << "printing leaves the view open";

    // 4. "تعديل" from the view: the header edit.
    QTest::mouseClick(buttonNamed(view, QStringLiteral("تعديل")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return topDialog(window) && topDialog(window) != view; }, kLimitMs));
    KvDialogOverlay *edit = topDialog(window);
    QLineEdit *name = nullptr;
    for (KvInput *input : edit->findChildren<KvInput *>()) {
        if (input->text() == QStringLiteral("عميل نقدي"))
            name = input;
    }
    ASSERT_TRUE(name);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Walk-in Rami"));
    shoot(window, QStringLiteral("sale_edit"));
    {
        SCOPED_TRACE("sale edit");
        const QStringList texts = textsFit(edit);
        EXPECT_TRUE(texts.contains(models::SaleEditForm::hint()));
    }
    QTest::mouseClick(buttonNamed(edit, QStringLiteral("💾 حفظ")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const auto s = db.findById(acc::AccountingDB::kSales(), manual.value(QStringLiteral("id")));
            return s && s->value(QStringLiteral("customerName")) == js::Value(QStringLiteral("Walk-in Rami"));
        },
        kLimitMs));
    ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, kLimitMs));

    // 5. One of the two units returned.
    auto *returns = openPage<ReturnsScreen>(QStringLiteral("/app/returns"));
    ASSERT_TRUE(returns);
    QTest::mouseClick(returns->saleNumber(), Qt::LeftButton);
    QTest::keyClicks(returns->saleNumber(), manualNo);
    QTest::keyClick(returns->saleNumber(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return returns->table()->rowCount() == 1; }, kLimitMs));
    KvInput *back = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (back = returns->qtyInput(0)) != nullptr; }, kLimitMs));
    QTest::mouseClick(back, Qt::LeftButton);
    back->selectAll();
    QTest::keyClicks(back, QStringLiteral("5"));
    EXPECT_EQ(back->text(), QStringLiteral("2")) << "capped at what was sold";
    back->selectAll();
    QTest::keyClicks(back, QStringLiteral("1"));
    EXPECT_TRUE(returns->totalLabel()->text().contains(QStringLiteral("45.00")));
    shoot(window, QStringLiteral("returns_filled"));
    {
        SCOPED_TRACE("returns page");
        const QStringList texts = textsFit(window);
        EXPECT_TRUE(texts.contains(QStringLiteral("💾 حفظ المرتجع")));
        expectJoined(returns->saveButton()->font(), QStringLiteral("المرتجع"));
    }
    const double packsBefore =
        js::nb(db.findById(acc::AccountingDB::kStock(), js::Value(panadol))->value(QStringLiteral("qty")));
    QTest::mouseClick(returns->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !db.getSalesReturns(pid).isEmpty(); }, kLimitMs));
    const js::Record ret = db.getSalesReturns(pid).first().toMap();
    // What the customer paid for one unit: 90 for two.
    EXPECT_EQ(ret.value(QStringLiteral("totalAmount")), js::Value(45));
    EXPECT_EQ(
        js::nb(db.findById(acc::AccountingDB::kStock(), js::Value(panadol))->value(QStringLiteral("qty"))),
        packsBefore + 1);
    ASSERT_TRUE(test::spinUntil([&] { return returns->log()->grid()->rowCount() == 1; }, kLimitMs));
    shoot(window, QStringLiteral("returns_log"));

    // 6. The return edited from the log: both units back.
    QWidget *editCell = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] { return (editCell = returns->log()->grid()->cellWidget(0, 7)) != nullptr; }, kLimitMs));
    auto *editButton = qobject_cast<KvButton *>(editCell);
    ASSERT_TRUE(editButton);
    QTest::mouseClick(editButton, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return topDialog(window) != nullptr; }, kLimitMs));
    KvDialogOverlay *retEdit = topDialog(window);
    KvInput *editQty = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (KvInput *input : retEdit->findChildren<KvInput *>())
                if (input->text() == QStringLiteral("1") && input->isEnabled())
                    editQty = input;
            return editQty != nullptr;
        },
        kLimitMs));
    editQty->selectAll();
    QTest::keyClicks(editQty, QStringLiteral("9"));
    EXPECT_EQ(editQty->text(), QStringLiteral("2")) << "capped at what was sold";
    shoot(window, QStringLiteral("return_edit"));
    {
        SCOPED_TRACE("return edit");
        textsFit(retEdit);
    }
    QTest::mouseClick(buttonNamed(retEdit, QStringLiteral("💾 حفظ")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return db.getSalesReturns(pid).first().toMap().value(QStringLiteral("totalAmount")) ==
                   js::Value(90);
        },
        kLimitMs));
    EXPECT_EQ(
        js::nb(db.findById(acc::AccountingDB::kStock(), js::Value(panadol))->value(QStringLiteral("qty"))),
        packsBefore + 2);
    ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, kLimitMs));
    shoot(window, QStringLiteral("returns_log_edited"));
}

} // namespace
