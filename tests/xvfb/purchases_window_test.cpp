// The purchasing pages in the program's real window on an X server: signed
// in against the cloud stand-in, a supplier added through his dialog, a
// purchase invoice of three lines typed as a person types it (a new item, an
// item found by its barcode, a line with a free gift), the page closed and
// opened again to see the unsaved invoice come back, saved, the stock and the
// supplier's balance risen, part of it returned to the supplier and the
// supplier paid. Each page is photographed (<build>/tests/screenshots/xvfb/)
// and checked for cut texts and unjoined Arabic letters.

#include "acc/acc_bootstrap.h"
#include "acc/accounting_db.h"
#include "cloud_sim.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/auth/auth_locations.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/purchases/purchase_invoice_form.h"
#include "support/settle.h"
#include "ui/app/startup.h"
#include "ui/app/vamlor_app.h"
#include "ui/fonts/text_symbol_font_loader.h"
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
#include "ui/screens/auth/auth_routes.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_login_screen.h"
#include "ui/screens/auth/role_select_screen.h"
#include "ui/screens/purchases/purchase_invoice_screen.h"
#include "ui/screens/purchases/purchase_returns_screen.h"
#include "ui/screens/purchases/purchases_screen.h"
#include "ui/screens/purchases/purchasing_routes.h"
#include "ui/screens/suppliers/supplier_profile_screen.h"
#include "ui/screens/suppliers/suppliers_screen.h"
#include "ui/shell/acc_shell.h"
#include "ui/shell/page_tabs_bar.h"
#include "ui/theme/app_fonts.h"

#include <QApplication>
#include <QDir>
#include <QGlyphRun>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;
using models::AuthLocations;

namespace {

constexpr int kWalkLimitMs = 15000;

QCoro::Task<> startPurchasingLikeMain()
{
    Startup::hooks().loadTextSymbolFont = &loadTextSymbolFont;
    Startup::hooks().accBootstrapLoad = &acc::AccBootstrap::load;
    registerAuthRoutes(Router::instance());
    registerPurchasingRoutes(Router::instance());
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

VamlorApp *purchasingWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *app = qobject_cast<VamlorApp *>(window); app && app->isVisible())
            return app;
    return nullptr;
}

template <typename Page> Page *waitForPage(const QString &location)
{
    Page *page = nullptr;
    test::spinUntil(
        [&] {
            Router &router = Router::instance();
            page = router.location() == location ? qobject_cast<Page *>(router.currentPage()) : nullptr;
            return page && page->isVisible();
        },
        kWalkLimitMs);
    return page;
}

KvDialogOverlay *topDialog(QWidget *window)
{
    KvDialogOverlay *top = nullptr;
    for (KvDialogOverlay *dialog : window->findChildren<KvDialogOverlay *>())
        if (dialog->isVisible() && !dialog->isClosed())
            top = dialog;
    return top;
}

KvButton *buttonLabelled(QWidget *root, const QString &label)
{
    for (KvButton *b : root->findChildren<KvButton *>())
        if (b->text() == label && b->isVisibleTo(root))
            return b;
    return nullptr;
}

QStringList shownToasts(QWidget *window)
{
    QStringList out;
    for (KvToast *t : window->findChildren<KvToast *>())
        out << t->message();
    return out;
}

void choose(KvSelect *select, const QVariant &value)
{
    for (int i = 0; i < select->options().size(); ++i) {
        if (select->options()[i].value == value) {
            select->setCurrentIndex(i);
            Q_EMIT select->activated(i);
            return;
        }
    }
    ADD_FAILURE() << "no option " << value.toString().toStdString();
}

// Types text key by key into the widget with the focus (QTest's own typing
// takes ASCII only).
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
    QCoreApplication::processEvents();
}

// Replaces a field's text as a person does: select all, type.
void retype(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        typeInto(field, text);
}

QList<quint32> glyphsOf(const QFont &font, const QString &text, QSet<QString> *families = nullptr)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> glyphs;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        glyphs += run.glyphIndexes();
        if (families)
            families->insert(run.rawFont().familyName());
    }
    return glyphs;
}

// Arabic letters joined, from the application font, none missing.
void expectShaped(const QFont &font, const QString &word)
{
    SCOPED_TRACE(word.toStdString());
    QSet<QString> families;
    QList<quint32> joined = glyphsOf(font, word, &families);
    QList<quint32> apart;
    for (const QChar letter : word)
        apart += glyphsOf(font, QString(letter));
    EXPECT_FALSE(joined.contains(0u)) << "a letter has no glyph";
    std::sort(joined.begin(), joined.end());
    std::sort(apart.begin(), apart.end());
    EXPECT_NE(joined, apart) << "the letters were drawn in their isolated forms";
    EXPECT_TRUE(families.contains(QString::fromLatin1(kAppFontFamily)));
}

QRect hintBox(QLineEdit *field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->contentsRect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.state |= QStyle::State_Sunken;
    return field->style()
        ->subElementRect(QStyle::SE_LineEditContents, &option, field)
        .marginsRemoved(field->textMargins())
        .adjusted(2, 0, -2, 0);
}

// Every shown label, button text and input hint of the page fits its widget.
void expectPageTextsFit(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QString text = label->text();
        if (text.isEmpty() || !label->isVisibleTo(root) || label->wordWrap())
            continue;
        SCOPED_TRACE(text.toStdString());
        const QSize needed = label->fontMetrics().size(0, text);
        EXPECT_LE(needed.width(), label->contentsRect().width());
        EXPECT_LE(needed.height(), label->contentsRect().height());
    }
    for (KvButton *button : root->findChildren<KvButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(root))
            continue;
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_LE(button->sizeHint().width(), button->width());
        EXPECT_LE(button->sizeHint().height(), button->height());
    }
    for (QLineEdit *field : root->findChildren<QLineEdit *>()) {
        if (!field->text().isEmpty() || field->placeholderText().isEmpty() || !field->isVisibleTo(root))
            continue;
        SCOPED_TRACE(field->placeholderText().toStdString());
        const QFontMetrics metrics(field->font());
        EXPECT_EQ(metrics.elidedText(field->placeholderText(), Qt::ElideRight, hintBox(field).width()),
                  field->placeholderText())
            << "the hint is cut";
    }
}

void photograph(QWidget *window, const QString &name)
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
    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots/xvfb"_s;
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(name + u".png"_s);
    ASSERT_TRUE(image.save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;
}

double stockQty(const js::Value &pid, const QString &name, const QString &barcode)
{
    const std::optional<js::Record> item = acc::AccountingDB::instance().findStockByNameOrBarcode(pid, name, barcode);
    return item ? js::pf(item->value("qty"_L1)) : -1;
}

class PurchasesWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qApp)
            GTEST_SKIP() << "no X display: run under xvfb-run (ctest does)";
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        static QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        qputenv("VAMLOR_DATA_DIR", data.path().toUtf8());
        ASSERT_GT(sim_.start(0), 0);
        sim_.seedDemo();
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
    }
    void TearDown() override
    {
        if (QWidget *window = purchasingWindow())
            window->close();
        QCoreApplication::processEvents();
        sim_.stop();
    }

    cloudsim::CloudSim sim_;
};

TEST_F(PurchasesWindow, BuysFromASupplierReturnsPartAndPaysHim)
{
    ASSERT_TRUE(test::settle(Startup::guard(startPurchasingLikeMain()), kWalkLimitMs).ok());
    VamlorApp *window = purchasingWindow();
    ASSERT_TRUE(window);
    window->activateWindow();
    Router &router = Router::instance();

    // Signed in as a person does it.
    auto *roles = waitForPage<RoleSelectScreen>(AuthLocations::roleSelect());
    ASSERT_TRUE(roles);
    QTest::mouseClick(roles->pharmacyButton(), Qt::LeftButton);
    auto *login = waitForPage<PharmacyLoginScreen>(AuthLocations::pharmacyLogin());
    ASSERT_TRUE(login && login->loginForm());
    PharmacyLoginForm *form = login->loginForm();
    QLineEdit *username = form->usernameField()->input();
    ASSERT_TRUE(test::spinUntil([username] { return username->hasFocus(); }, kWalkLimitMs));
    QTest::qWait(50);
    QTest::keyClicks(username, u"demo"_s);
    QTest::mouseClick(form->passwordField()->input(), Qt::LeftButton);
    QTest::qWait(50);
    QTest::keyClicks(form->passwordField()->input(), u"demo1234"_s);
    QTest::mouseClick(form->button(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return router.location().startsWith(u"/app/"_s); }, kWalkLimitMs));
    // The operator's pop-up after the first page goes with its close button.
    if (test::spinUntil([&] { return topDialog(window) != nullptr; }, 3000)) {
        if (QPushButton *close = topDialog(window)->panel()->findChild<QPushButton *>())
            QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return topDialog(window) == nullptr; }, kWalkLimitMs));
    }
    const js::Value pid = models::CurrentSession::currentAccPid();
    // An item the pharmacy already stocks, found later by its barcode.
    const QString barcode = u"6291100000011"_s;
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
    auto *suppliers = waitForPage<SuppliersScreen>(u"/app/suppliers"_s);
    ASSERT_TRUE(suppliers);
    KvButton *addSupplier = buttonLabelled(suppliers, u"+ مورّد جديد"_s);
    ASSERT_TRUE(addSupplier);
    QTest::mouseClick(addSupplier, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return topDialog(window) != nullptr; }, kWalkLimitMs));
    KvDialogOverlay *dialog = topDialog(window);
    const QList<KvInput *> fields = dialog->panel()->findChildren<KvInput *>();
    ASSERT_GE(fields.size(), 4);
    QTest::mouseClick(fields[0], Qt::LeftButton);
    typeInto(fields[0], u"مستودع الأمل للأدوية"_s);
    QTest::mouseClick(fields[2], Qt::LeftButton);
    QTest::keyClicks(fields[2], u"0944123456"_s);
    photograph(window, u"purchasing_supplier_dialog"_s);
    {
        SCOPED_TRACE("supplier dialog");
        expectPageTextsFit(dialog->panel());
    }
    KvButton *saveSupplier = buttonLabelled(dialog->panel(), u"💾 حفظ"_s);
    ASSERT_TRUE(saveSupplier);
    QTest::mouseClick(saveSupplier, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return topDialog(window) == nullptr; }, kWalkLimitMs));
    QString supplierId;
    for (const js::Value &v : acc::AccountingDB::instance().getSuppliers(pid))
        if (v.toMap().value("name"_L1).toString() == u"مستودع الأمل للأدوية"_s)
            supplierId = js::jsStr(v.toMap().value("id"_L1));
    ASSERT_FALSE(supplierId.isEmpty());
    ASSERT_TRUE(test::spinUntil([&] { return suppliers->grid()->rowCount() >= 1; }, kWalkLimitMs));
    photograph(window, u"purchasing_suppliers"_s);
    {
        SCOPED_TRACE("suppliers page");
        expectPageTextsFit(suppliers);
        expectShaped(suppliers->tiles().first()->font(), u"الموردين"_s);
    }

    // 2. The purchase invoice: three lines typed through the entry bar.
    router.go(u"/app/purchase-invoice"_s);
    QPointer<PurchaseInvoiceScreen> invoice = waitForPage<PurchaseInvoiceScreen>(u"/app/purchase-invoice"_s);
    ASSERT_TRUE(invoice);
    ASSERT_TRUE(test::spinUntil([&] { return invoice->form()->draftReady(); }, kWalkLimitMs));
    choose(invoice->supplierSelect(), supplierId);
    EXPECT_EQ(invoice->form()->supplierId(), supplierId);
    invoice->form()->setMethod(u"آجل"_s);
    QTest::mouseClick(invoice->invoiceNoInput(), Qt::LeftButton);
    QTest::keyClicks(invoice->invoiceNoInput(), u"A-2026-77"_s);

    auto typeLine = [&](const QString &item, const QString &qty, const QString &price, const QString &gift) -> bool {
        QLineEdit *field = invoice->itemField()->input();
        QTest::mouseClick(field, Qt::LeftButton);
        typeInto(field, item);
        QTest::keyClick(field, Qt::Key_Return);
        // Enter picks the barcode's item, or leaves a free-text line: either
        // way the caret moves to the quantity.
        if (!test::spinUntil([&] { return invoice->qtyInput()->hasFocus(); }, kWalkLimitMs)) {
            ADD_FAILURE() << item.toStdString() << ": the quantity did not take the focus; entry \""
                          << invoice->form()->entry()->name().toStdString() << "\", focus in "
                          << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                          : "nothing");
            return false;
        }
        typeInto(invoice->qtyInput(), qty);
        retype(invoice->giftInput(), gift);
        retype(invoice->priceInput(), price);
        QTest::keyClick(invoice->priceInput(), Qt::Key_Return);
        return true;
    };
    ASSERT_TRUE(typeLine(u"شاش معقم 10×10"_s, u"10"_s, u"5"_s, u"0"_s));
    ASSERT_TRUE(typeLine(barcode, u"4"_s, u"90"_s, u"0"_s));
    ASSERT_TRUE(typeLine(u"محلول ملحي 500 مل"_s, u"6"_s, u"30"_s, u"1"_s));
    ASSERT_TRUE(test::spinUntil([&] { return invoice->form()->lines().size() == 3; }, kWalkLimitMs));
    const QList<models::InvoiceLine *> &lines = invoice->form()->lines();
    EXPECT_EQ(lines[0]->name(), u"شاش معقم 10×10"_s);
    EXPECT_EQ(lines[1]->name(), u"أموكسيسيلين 500"_s); // found by its barcode
    EXPECT_FALSE(js::jsStr(lines[1]->data().value("stockId"_L1)).isEmpty());
    EXPECT_EQ(lines[2]->gift(), u"1"_s);
    EXPECT_EQ(invoice->totalsText(), u"3|76.96|590.00 ل.س"_s);
    photograph(window, u"purchasing_invoice_typed"_s);
    {
        SCOPED_TRACE("purchase invoice");
        expectPageTextsFit(invoice);
        expectShaped(invoice->qtyInput()->font(), u"فاتورة"_s);
    }

    // 3. Closed and opened again: the unsaved invoice comes back.
    PageTabsBar *tabs = window->findChild<PageTabsBar *>();
    ASSERT_TRUE(tabs);
    PageTab *tab = nullptr;
    for (PageTab *t : tabs->tabWidgets())
        if (t->label() == u"فاتورة شراء جديدة"_s)
            tab = t;
    ASSERT_TRUE(tab && tab->closeMark());
    QTest::mouseClick(tab->closeMark(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return invoice.isNull(); }, kWalkLimitMs)) << "the page stayed open";
    router.go(u"/app/purchase-invoice"_s);
    invoice = waitForPage<PurchaseInvoiceScreen>(u"/app/purchase-invoice"_s);
    ASSERT_TRUE(invoice);
    ASSERT_TRUE(test::spinUntil([&] { return invoice->form()->lines().size() == 3; }, kWalkLimitMs));
    EXPECT_TRUE(test::spinUntil(
        [&] { return shownToasts(window).contains(models::PurchaseInvoiceForm::restoredToast(3)); }, 3000));
    EXPECT_EQ(invoice->form()->supplierId(), supplierId);
    EXPECT_EQ(invoice->form()->invoiceNo(), u"A-2026-77"_s);
    EXPECT_EQ(invoice->form()->method(), u"آجل"_s);
    photograph(window, u"purchasing_invoice_restored"_s);

    // 4. Saved: stock and what is owed to the supplier rise.
    const double before = stockQty(pid, u"أموكسيسيلين 500"_s, barcode);
    KvButton *save = buttonLabelled(invoice, u"💾 حفظ فاتورة الشراء"_s);
    ASSERT_TRUE(save);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return invoice->form()->lines().isEmpty(); }, kWalkLimitMs))
        << shownToasts(window).join(u" | "_s).toStdString();
    EXPECT_EQ(stockQty(pid, u"أموكسيسيلين 500"_s, barcode), before + 4);
    EXPECT_EQ(stockQty(pid, u"محلول ملحي 500 مل"_s, {}), 7); // 6 and a free one
    EXPECT_DOUBLE_EQ(acc::AccountingDB::instance().supplierOwedAmount(pid, supplierId), 590);
    photograph(window, u"purchasing_invoice_saved"_s);

    // 5. The register shows it.
    router.go(u"/app/purchases"_s);
    auto *register_ = waitForPage<PurchasesScreen>(u"/app/purchases"_s);
    ASSERT_TRUE(register_);
    ASSERT_TRUE(test::spinUntil([&] { return register_->controller()->items().size() >= 1; }, kWalkLimitMs));
    photograph(window, u"purchasing_register"_s);
    {
        SCOPED_TRACE("purchases register");
        expectPageTextsFit(register_);
    }

    // 6. Part of it goes back to the supplier.
    router.go(u"/app/purchase-returns"_s);
    auto *returns = waitForPage<PurchaseReturnsScreen>(u"/app/purchase-returns"_s);
    ASSERT_TRUE(returns);
    QTest::mouseClick(returns->itemInput(), Qt::LeftButton);
    typeInto(returns->itemInput(), u"أموكسي"_s);
    ASSERT_TRUE(test::spinUntil([&] { return !returns->form().groups().isEmpty(); }, kWalkLimitMs));
    photograph(window, u"purchasing_returns_suggestions"_s);
    QTest::keyClick(returns->itemInput(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return returns->qtyInput()->hasFocus(); }, kWalkLimitMs));
    QTest::keyClicks(returns->qtyInput(), u"2"_s);
    QTest::keyClick(returns->qtyInput(), Qt::Key_Return);
    ASSERT_EQ(returns->form().rows().size(), 1);
    photograph(window, u"purchasing_returns_typed"_s);
    {
        SCOPED_TRACE("returns page");
        expectPageTextsFit(returns);
    }
    const double beforeReturn = stockQty(pid, u"أموكسيسيلين 500"_s, barcode);
    QTest::mouseClick(buttonLabelled(returns, u"💾 حفظ مرتجع المورّد"_s), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return returns->form().rows().isEmpty(); }, kWalkLimitMs))
        << shownToasts(window).join(u" | "_s).toStdString();
    EXPECT_EQ(stockQty(pid, u"أموكسيسيلين 500"_s, barcode), beforeReturn - 2);
    EXPECT_DOUBLE_EQ(acc::AccountingDB::instance().supplierOwedAmount(pid, supplierId), 410);
    ASSERT_TRUE(test::spinUntil([&] { return returns->logController()->items().size() == 1; }, kWalkLimitMs));
    photograph(window, u"purchasing_returns_saved"_s);

    // 7. The supplier is paid from his card.
    router.go(u"/app/supplier-profile?id="_s + supplierId);
    auto *card = waitForPage<SupplierProfileScreen>(u"/app/supplier-profile?id="_s + supplierId);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->owedField()->text(), u"410.00 ل.س"_s);
    retype(card->amountInput(), u"100"_s);
    QTest::mouseClick(card->noteInput(), Qt::LeftButton);
    typeInto(card->noteInput(), u"دفعة أولى"_s);
    QTest::mouseClick(card->payButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil(
        [&] { return acc::AccountingDB::instance().supplierOwedAmount(pid, supplierId) < 400; }, kWalkLimitMs))
        << shownToasts(window).join(u" | "_s).toStdString();
    EXPECT_DOUBLE_EQ(acc::AccountingDB::instance().supplierOwedAmount(pid, supplierId), 310);
    ASSERT_TRUE(test::spinUntil([&] { return card->owedField()->text() == u"310.00 ل.س"_s; }, kWalkLimitMs));
    ASSERT_TRUE(test::spinUntil([&] { return card->statement()->items().size() >= 3; }, kWalkLimitMs));
    photograph(window, u"purchasing_supplier_card"_s);
    {
        SCOPED_TRACE("supplier card");
        expectPageTextsFit(card);
    }
}

} // namespace
