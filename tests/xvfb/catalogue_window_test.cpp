// The catalogue and preparations pages in the program's real window on an X
// server, signed in against the cloud stand-in with a large catalogue: browse
// by category and by active substance, open a material with its monograph and
// alternatives, add a non-drug material, send a material request, import the
// basic formulas, edit one, produce a batch and print its label (the PDF's
// text is read back). Screenshots go to <build>/tests/screenshots/xvfb/.

#include "acc/acc_bootstrap.h"
#include "acc/accounting_db.h"
#include "cloud_sim.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/auth/auth_locations.h"
#include "models/catalogue/catalogue_browser.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/preparations/batch_producer.h"
#include "support/settle.h"
#include "ui/app/startup.h"
#include "ui/app/vamlor_app.h"
#include "ui/fonts/text_symbol_font_loader.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_collapsible_section.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_mini_tabs.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/router/router.h"
#include "ui/screens/auth/auth_routes.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_login_screen.h"
#include "ui/screens/auth/role_select_screen.h"
#include "ui/screens/catalogue/catalogue_routes.h"
#include "ui/screens/catalogue/category_tree_panel.h"
#include "ui/screens/catalogue/material_info_panel.h"
#include "ui/screens/catalogue/materials_screen.h"
#include "ui/screens/preparations/preparations_routes.h"
#include "ui/screens/preparations/preparations_screen.h"
#include "ui/shell/acc_shell.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/ui_scale.h"
#include "widgets/print/recording_print_sink.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

using namespace vamlor;
using namespace vamlor::ui;
using models::AuthLocations;

namespace {

constexpr int kWaitMs = 15000;

QString shotFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/xvfb");
}

QCoro::Task<> startAsMain()
{
    Startup::hooks().loadTextSymbolFont = &loadTextSymbolFont;
    Startup::hooks().accBootstrapLoad = &acc::AccBootstrap::load;
    registerAuthRoutes(Router::instance());
    registerCatalogueRoutes(Router::instance());
    registerPreparationsRoutes(Router::instance());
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

VamlorApp *appWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *app = qobject_cast<VamlorApp *>(w); app && app->isVisible())
            return app;
    }
    return nullptr;
}

bool atLocation(const QString &location)
{
    return test::spinUntil(
        [&] {
            Router &r = Router::instance();
            return r.location() == location && r.currentPage() && r.currentPage()->isVisible();
        },
        kWaitMs);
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

// The window as the X server shows it; fails when it looks blank.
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
    QDir().mkpath(shotFolder());
    const QString file = QDir(shotFolder()).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(image.save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;
}

// Every shown label and button text of the page fits its widget; Arabic
// text is shaped in the application font (no missing glyphs).
void expectTextsFitIn(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QString text = label->text();
        if (text.isEmpty() || !label->isVisibleTo(root) || label->width() <= 1)
            continue;
        SCOPED_TRACE(text.toStdString());
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->contentsRect().width()), label->height() + 1);
        } else {
            const QSize needed = label->fontMetrics().size(0, text);
            EXPECT_LE(needed.width(), label->contentsRect().width() + 1);
        }
    }
    for (KvButton *button : root->findChildren<KvButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(root))
            continue;
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_LE(button->sizeHint().width(), button->width() + 1);
    }
    // The kit's inputs draw their hint themselves, cut at 6 units from each
    // edge: a whole hint fits in between.
    for (KvInput *field : root->findChildren<KvInput *>()) {
        const QString hint = field->hint();
        if (!field->text().isEmpty() || hint.isEmpty() || !field->isVisibleTo(root) || field->width() <= 1)
            continue;
        SCOPED_TRACE(hint.toStdString());
        EXPECT_LE(QFontMetrics(field->font()).horizontalAdvance(hint), field->width() - 2 * px(6)) << "the hint is cut";
    }
    for (QLineEdit *field : root->findChildren<QLineEdit *>()) {
        if (!field->text().isEmpty() || field->placeholderText().isEmpty() || !field->isVisibleTo(root))
            continue;
        SCOPED_TRACE(field->placeholderText().toStdString());
        const QFontMetrics metrics(field->font());
        EXPECT_LE(metrics.tightBoundingRect(field->placeholderText()).height(), field->height());
    }
}

// The glyphs the shaper gives a text in a font, in visual order, with the
// family of each run.
struct ShapedRun
{
    QList<quint32> glyphs;
    QSet<QString> families;
};

ShapedRun shapeText(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    ShapedRun out;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        out.glyphs += run.glyphIndexes();
        out.families.insert(run.rawFont().familyName());
    }
    return out;
}

// An Arabic word takes its joined forms from the application font: the
// shaped word uses other glyphs than its letters set apart, and none is
// missing.
void expectShaped(const QFont &font, const QString &word)
{
    SCOPED_TRACE(word.toStdString());
    const ShapedRun joined = shapeText(font, word);
    QList<quint32> apart;
    for (const QChar letter : word)
        apart += shapeText(font, QString(letter)).glyphs;
    QList<quint32> a = joined.glyphs;
    std::sort(a.begin(), a.end());
    std::sort(apart.begin(), apart.end());
    EXPECT_NE(a, apart) << "the letters were drawn in their isolated forms";
    EXPECT_FALSE(joined.glyphs.contains(0u)) << "a letter has no glyph";
    EXPECT_EQ(joined.families, QSet<QString>{QString::fromLatin1(kAppFontFamily)});
}

// Types the text as key presses carrying it (Arabic letters have no key code
// that the test library knows).
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
    QCoreApplication::processEvents();
}

// Scrolls the page so that the widget is in view (as a person would).
void bringIntoView(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(p)) {
            area->ensureWidgetVisible(w, 0, 0);
            break;
        }
    }
    QCoreApplication::processEvents();
}

void clickOn(QWidget *w)
{
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

class CatalogueWindow : public ::testing::Test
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
        sim_.seedLargeCatalogue(3000, sim_.baseUrl());
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
        PrintSink::setInstance(&sink_);
    }

    void TearDown() override
    {
        PrintSink::setInstance(nullptr);
        if (QWidget *w = appWindow())
            w->close();
        QCoreApplication::processEvents();
        sim_.stop();
    }

    void signIn()
    {
        ASSERT_TRUE(test::settle(Startup::guard(startAsMain()), kWaitMs).ok());
        VamlorApp *window = appWindow();
        ASSERT_TRUE(window);
        window->activateWindow();
        ASSERT_TRUE(atLocation(AuthLocations::roleSelect()));
        auto *roles = qobject_cast<RoleSelectScreen *>(Router::instance().currentPage());
        ASSERT_TRUE(roles);
        QTest::mouseClick(roles->pharmacyButton(), Qt::LeftButton);
        ASSERT_TRUE(atLocation(AuthLocations::pharmacyLogin()));
        auto *login = qobject_cast<PharmacyLoginScreen *>(Router::instance().currentPage());
        ASSERT_TRUE(login && login->loginForm());
        QLineEdit *user = login->loginForm()->usernameField()->input();
        QLineEdit *pass = login->loginForm()->passwordField()->input();
        ASSERT_TRUE(test::spinUntil([user] { return user->hasFocus(); }, kWaitMs));
        QTest::keyClicks(user, QString::fromLatin1(cloudsim::CloudSim::kDemoUsername));
        QTest::mouseClick(pass, Qt::LeftButton);
        QTest::qWait(50);
        QTest::keyClicks(pass, QString::fromLatin1(cloudsim::CloudSim::kDemoPassword));
        QTest::mouseClick(login->loginForm()->button(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([] { return Router::instance().location().startsWith(QStringLiteral("/app/")); }, kWaitMs));
        // The operator's pop-up after sign-in, closed by its button.
        if (test::spinUntil([window] { return topDialog(window) != nullptr; }, 3000)) {
            if (QPushButton *close = topDialog(window)->panel()->findChild<QPushButton *>())
                QTest::mouseClick(close, Qt::LeftButton);
            test::spinUntil([window] { return topDialog(window) == nullptr; }, 3000);
        }
    }

    cloudsim::CloudSim sim_;
    test::RecordingPrintSink sink_;
};

TEST_F(CatalogueWindow, BrowsesRequestsAddsAndProducesALabelledBatch)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    VamlorApp *window = appWindow();
    ASSERT_TRUE(window);
    Router &router = Router::instance();

    // --- the catalogue ---------------------------------------------------------
    router.go(QStringLiteral("/app/materials"));
    ASSERT_TRUE(atLocation(QStringLiteral("/app/materials")));
    auto *page = qobject_cast<MaterialsScreen *>(router.currentPage());
    ASSERT_TRUE(page);
    models::KvListToolbarController *list = page->listController();
    CategoryTreePanel *tree = page->treePanel();
    ASSERT_TRUE(test::spinUntil([&] { return tree->rowButton(QStringLiteral("N — الجهاز العصبي")) != nullptr; }, kWaitMs));
    ASSERT_TRUE(test::spinUntil([&] { return list->items().size() == 10; }, kWaitMs));
    EXPECT_GT(list->total(), 3000);
    shoot(window, QStringLiteral("catalogue_all"));
    expectTextsFitIn(page);

    // By category: open the nervous system down to the anilides and choose it.
    for (const char *label : {"N — الجهاز العصبي", "N02 — المسكنات", "N02B — مسكنات وخافضات حرارة أخرى"}) {
        SCOPED_TRACE(label);
        QWidget *arrow = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (arrow = tree->rowArrow(QString::fromUtf8(label))) != nullptr; }, kWaitMs));
        clickOn(arrow);
    }
    QWidget *anilides = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (anilides = tree->rowButton(QStringLiteral("N02BE — الأنيليدات"))) != nullptr; }, kWaitMs));
    clickOn(anilides);
    const qint64 all = list->total();
    ASSERT_TRUE(test::spinUntil([&] { return list->total() < all && !list->items().isEmpty() && !list->message(); }, kWaitMs));
    EXPECT_EQ(page->listSection()->title(), QStringLiteral("N02BE — الأنيليدات — أدوية (عرض فقط)"));
    const qint64 inCategory = list->total();
    EXPECT_GT(inCategory, 10);
    EXPECT_LT(inCategory, 1000);
    for (const js::Value &v : list->items())
        EXPECT_EQ(v.toMap().value(QStringLiteral("atc_code")).toString().left(5), QStringLiteral("N02BE"));
    shoot(window, QStringLiteral("catalogue_by_category"));
    expectTextsFitIn(page);

    // By substance: the ATC category opens into its substances.
    QWidget *atcArrow = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (atcArrow = tree->rowArrow(QStringLiteral("N02BE — الأنيليدات"))) != nullptr; }, kWaitMs));
    clickOn(atcArrow);
    QWidget *paracetamol = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (paracetamol = tree->rowButton(QStringLiteral("• paracetamol (N02BE01)"))) != nullptr; }, kWaitMs));
    clickOn(paracetamol);
    ASSERT_TRUE(test::spinUntil([&] {
        return page->model()->substance().has_value() && !list->items().isEmpty() && !list->message()
               && list->items().first().toMap().value(QStringLiteral("atc_code")).toString() == u"N02BE01";
    }, kWaitMs));
    EXPECT_EQ(page->listSection()->title(), QStringLiteral("💊 الأدوية المحتوية على المادة الفعالة: paracetamol (N02BE01)"));
    for (const js::Value &v : list->items())
        EXPECT_EQ(v.toMap().value(QStringLiteral("atc_code")).toString(), QStringLiteral("N02BE01"));
    shoot(window, QStringLiteral("catalogue_by_substance"));

    // A material's panel: its monograph tabs and alternatives.
    QPushButton *nameLink = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (QPushButton *b : page->materialList()->grid()->findChildren<QPushButton *>())
            if (b->isVisible() && b->toolTip() == u"عرض معلومات الصنف")
                return (nameLink = b) != nullptr;
        return false;
    }, kWaitMs));
    clickOn(nameLink);
    MaterialInfoPanel *info = page->infoPanel();
    ASSERT_TRUE(test::spinUntil([&] { return page->model()->monograph().has_value(); }, kWaitMs))
        << page->model()->medicalStatus().toStdString();
    ASSERT_TRUE(test::spinUntil([&] {
        const auto &alt = page->model()->alternatives();
        return alt.shown && !alt.entries.isEmpty() && alt.entries.first().kind == models::AlternativeEntry::Kind::heading;
    }, kWaitMs));
    EXPECT_TRUE(info->tabs()->isVisible());
    EXPECT_FALSE(info->monographBody()->toPlainText().isEmpty());
    EXPECT_EQ(info->monographBody()->layoutDirection(), Qt::RightToLeft);
    clickOn(info->tabs());
    page->window()->raise();
    shoot(window, QStringLiteral("catalogue_material_panel"));
    expectTextsFitIn(info);
    expectShaped(info->title()->font(), QStringLiteral("بنادول"));
    expectShaped(page->listSection()->font(), QStringLiteral("الأدوية"));

    // A non-drug material added to a non-drug category.
    QWidget *cosmetics = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (cosmetics = tree->rowButton(QStringLiteral("مستحضرات تجميل"))) != nullptr; }, kWaitMs));
    clickOn(cosmetics);
    ASSERT_TRUE(test::spinUntil([&] { return page->addMaterialButton()->isVisible(); }, kWaitMs));
    clickOn(page->addMaterialButton());
    KvDialogOverlay *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = topDialog(window)) != nullptr; }, kWaitMs));
    const auto typeInto = [&](const QString &name, const QString &text) {
        KvInput *in = dialog->findChild<KvInput *>(name);
        ASSERT_TRUE(in) << name.toStdString();
        QTest::mouseClick(in, Qt::LeftButton);
        typeText(in, text);
    };
    typeInto(QStringLiteral("الاسم"), QStringLiteral("كريم ترطيب & صبار"));
    typeInto(QStringLiteral("الباركود"), QStringLiteral("6299990000017"));
    typeInto(QStringLiteral("الشركة المصنّعة"), QStringLiteral("Vamlor Care"));
    typeInto(QStringLiteral("سعر البيع المرجعي"), QStringLiteral("12.5"));
    shoot(window, QStringLiteral("catalogue_new_material"));
    expectTextsFitIn(dialog);
    KvButton *save = nullptr;
    for (KvButton *b : dialog->findChildren<KvButton *>())
        if (b->text() == u"💾 حفظ")
            save = b;
    ASSERT_TRUE(save);
    const qint64 before = list->total();
    clickOn(save);
    ASSERT_TRUE(test::spinUntil([&] { return topDialog(window) == nullptr; }, kWaitMs));
    ASSERT_TRUE(test::spinUntil([&] { return list->total() == before + 1 && !list->message(); }, kWaitMs));
    // Found by the list's search; its "&" is shown as it is, not taken as
    // the mark of a keyboard shortcut.
    QTest::mouseClick(page->listSearch(), Qt::LeftButton);
    typeText(page->listSearch(), QStringLiteral("صبار"));
    QPushButton *added = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (QPushButton *b : page->materialList()->grid()->findChildren<QPushButton *>())
            if (b->isVisible() && b->text().startsWith(u"كريم ترطيب"))
                return (added = b) != nullptr;
        return false;
    }, kWaitMs));
    EXPECT_TRUE(added->text().contains(QStringLiteral("&&")));
    EXPECT_TRUE(QKeySequence::mnemonic(added->text()).isEmpty());
    shoot(window, QStringLiteral("catalogue_added_material"));
    page->listSearch()->clear();

    // A material request with one active substance.
    clickOn(page->requestSection());
    ASSERT_TRUE(test::spinUntil([&] { return page->requestName()->isVisible(); }, kWaitMs));
    QTest::mouseClick(page->requestName(), Qt::LeftButton);
    typeText(page->requestName(), QStringLiteral("بروفين فوار 600"));
    QTest::mouseClick(page->requestAtc(), Qt::LeftButton);
    QTest::keyClicks(page->requestAtc(), QStringLiteral("ibupro"));
    KvSuggestItem *suggestion = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *s = qobject_cast<KvSuggestItem *>(w); s && s->isVisible() && s->text().contains(u"M01AE01"))
                suggestion = s;
        return suggestion != nullptr;
    }, kWaitMs));
    suggestion->activate();
    ASSERT_EQ(page->model()->request.ingredients().size(), 1);
    bringIntoView(page->sendRequestButton());
    shoot(window, QStringLiteral("catalogue_request_form"));
    expectTextsFitIn(page->requestSection());
    clickOn(page->sendRequestButton());
    ASSERT_TRUE(test::spinUntil([&] { return page->model()->request.name.isEmpty(); }, kWaitMs));
    clickOn(page->myRequestsSection());
    ASSERT_TRUE(test::spinUntil([&] { return page->myRequestsGrid()->rowCount() == 1; }, kWaitMs));
    QTest::qWait(400); // the panel opens
    bringIntoView(page->myRequestsGrid());
    shoot(window, QStringLiteral("catalogue_my_requests"));

    // The tree's substance search: typing, then picking a suggestion.
    QTest::mouseClick(tree->searchField(), Qt::LeftButton);
    QTest::keyClicks(tree->searchField(), QStringLiteral("amlod"));
    KvSuggestItem *amlodipine = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *s = qobject_cast<KvSuggestItem *>(w); s && s->isVisible() && s->text().contains(u"C08CA01"))
                amlodipine = s;
        return amlodipine != nullptr;
    }, kWaitMs));
    bringIntoView(tree->searchField());
    shoot(window, QStringLiteral("catalogue_substance_search"));
    amlodipine->activate();
    ASSERT_TRUE(test::spinUntil([&] {
        return !list->items().isEmpty() && !list->message()
               && list->items().first().toMap().value(QStringLiteral("atc_code")).toString() == u"C08CA01";
    }, kWaitMs));
    EXPECT_TRUE(tree->searchField()->text().isEmpty());
    EXPECT_EQ(page->model()->substance()->code, QStringLiteral("C08CA01"));

    // --- preparations ----------------------------------------------------------
    router.go(QStringLiteral("/app/preparations"));
    ASSERT_TRUE(atLocation(QStringLiteral("/app/preparations")));
    auto *prep = qobject_cast<PreparationsScreen *>(router.currentPage());
    ASSERT_TRUE(prep);
    clickOn(prep->importButton());
    ASSERT_TRUE(test::spinUntil([&] { return prep->library()->rowCount() > 3; }, kWaitMs));
    shoot(window, QStringLiteral("preparations_library"));
    expectTextsFitIn(prep);
    expectShaped(prep->library()->font(), QStringLiteral("التركيبة"));

    // Edit the first formula: a new name.
    KvIconBtn *edit = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (KvIconBtn *b : prep->library()->findChildren<KvIconBtn *>(QStringLiteral("editFormula")))
            if (b->isVisible())
                return (edit = b) != nullptr;
        return false;
    }, kWaitMs));
    clickOn(edit);
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = topDialog(window)) != nullptr; }, kWaitMs));
    QTest::qWait(200);
    shoot(window, QStringLiteral("preparations_formula_dialog"));
    expectTextsFitIn(dialog);
    KvInput *nameField = dialog->findChildren<KvInput *>().value(0);
    ASSERT_TRUE(nameField);
    QTest::mouseClick(nameField, Qt::LeftButton);
    nameField->selectAll();
    typeText(nameField, QStringLiteral("معجون الزنك المعدّل"));
    for (KvButton *b : dialog->findChildren<KvButton *>())
        if (b->text() == u"💾 حفظ")
            save = b;
    clickOn(save);
    ASSERT_TRUE(test::spinUntil([&] { return topDialog(window) == nullptr; }, kWaitMs));
    const js::Value pid = models::CurrentSession::currentAccPid();
    bool renamed = false;
    QString formulaId;
    for (const js::Value &v : acc::AccountingDB::instance().getFormulas(pid)) {
        if (v.toMap().value(QStringLiteral("name")).toString() == u"معجون الزنك المعدّل") {
            renamed = true;
            formulaId = v.toMap().value(QStringLiteral("id")).toString();
        }
    }
    ASSERT_TRUE(renamed);

    // Produce a batch of the edited formula.
    KvSelect *select = prep->formulaSelect();
    int index = -1;
    for (int i = 0; i < select->options().size(); ++i)
        if (select->options().at(i).value.toString() == formulaId)
            index = i;
    ASSERT_GE(index, 0);
    emit select->picked(select->options().at(index).value);
    ASSERT_TRUE(test::spinUntil([&] { return prep->produceButton()->isVisible(); }, kWaitMs));
    ASSERT_TRUE(prep->produceButton()->isEnabled()) << "raw materials short";
    QTest::mouseClick(prep->priceInput(), Qt::LeftButton);
    QTest::keyClicks(prep->priceInput(), QStringLiteral("0"));
    const QString shownPrice = prep->costLabels().last()->text();
    shoot(window, QStringLiteral("preparations_producer"));
    expectTextsFitIn(prep);
    const int batchesBefore = int(acc::AccountingDB::instance().getBatches(pid).size());
    clickOn(prep->produceButton());
    clickOn(prep->produceButton());
    ASSERT_TRUE(test::spinUntil([&] { return acc::AccountingDB::instance().getBatches(pid).size() == batchesBefore + 1; }, kWaitMs));
    QTest::qWait(500);
    EXPECT_EQ(acc::AccountingDB::instance().getBatches(pid).size(), batchesBefore + 1);
    const js::Record batch = acc::AccountingDB::instance().getBatches(pid).first().toMap();
    EXPECT_FALSE(shownPrice.startsWith(u"0.00"));

    // Its label, printed to PDF and read back.
    KvButton *print = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (KvButton *b : prep->batchLog()->findChildren<KvButton *>(QStringLiteral("printLabel")))
            if (b->isVisible())
                return (print = b) != nullptr;
        return false;
    }, kWaitMs));
    shoot(window, QStringLiteral("preparations_batch_log"));
    clickOn(print);
    ASSERT_TRUE(test::spinUntil([&] { return !sink_.jobs.isEmpty(); }, kWaitMs));
    const PrintJob &job = sink_.jobs.last();
    EXPECT_EQ(job.title, QStringLiteral("ملصق دفعة ") + batch.value(QStringLiteral("batchNo")).toString());
    QTemporaryDir pdfDir;
    const QString pdfPath = pdfDir.filePath(QStringLiteral("label.pdf"));
    {
        QFile f(pdfPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(job.pdf);
    }
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    ASSERT_GE(pdf.pageCount(), 1);
    const QSizeF size = pdf.pagePointSize(0);
    EXPECT_NEAR(size.width(), 300, 1);
    EXPECT_NEAR(size.height(), 375, 1);
    QString text;
    for (int p = 0; p < pdf.pageCount(); ++p)
        text += pdf.getSelectionAtIndex(p, 0, 100000).text();
    {
        QFile dump(QDir(shotFolder()).filePath(QStringLiteral("preparations_label_pdf.txt")));
        if (dump.open(QIODevice::WriteOnly))
            dump.write(text.toUtf8());
    }
    // The text layer keeps the words (ligatures of the font may drop or move
    // a letter inside a word, and mixed lines come in visual order), so the
    // check is by whole words.
    const QStringList words = text.normalized(QString::NormalizationForm_KC)
                                  .split(QRegularExpression(QStringLiteral("[\\s:]+")), Qt::SkipEmptyParts);
    for (const QString &want : {batch.value(QStringLiteral("batchNo")).toString(), QStringLiteral("رقم"),
                                QStringLiteral("الدفعة"), QStringLiteral("الكمية"), QStringLiteral("الصلاحية"),
                                QStringLiteral("معجون"), QStringLiteral("الزنك"), QStringLiteral("الأطفال")})
        EXPECT_TRUE(words.contains(want)) << want.toStdString() << " not in the label's text";
    const QImage rendered = pdf.render(0, QSize(600, 750));
    QDir().mkpath(shotFolder());
    ASSERT_TRUE(rendered.save(QDir(shotFolder()).filePath(QStringLiteral("preparations_label_pdf.png"))));
    std::cout << "screenshot: " << QDir(shotFolder()).filePath(QStringLiteral("preparations_label_pdf.png")).toStdString() << std::endl;
}

} // namespace
