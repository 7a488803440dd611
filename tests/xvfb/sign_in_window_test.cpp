// The program's real window on an X server: started as main starts it, signed
// in against the cloud stand-in by clicks and typing, and photographed on the
// way (<build>/tests/screenshots/xvfb/*.png) for a person to look at. What a
// machine can tell about the pictures is checked here: the direction, the
// 0.75 scale, Arabic letters joined in the application font, every shown text
// (labels, buttons, input hints) inside its widget, and a screen that is not
// blank.

#include "acc/acc_bootstrap.h"
#include "cloud_sim.h"
#include "models/auth/auth_locations.h"
#include "models/auth/pharmacy_login_model.h"
#include "models/auth/role_select_model.h"
#include "support/settle.h"
#include "ui/app/startup.h"
#include "ui/app/vamlor_app.h"
#include "ui/fonts/text_symbol_font_loader.h"
#include "ui/router/router.h"
#include "ui/screens/auth/auth_routes.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_error.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_login_screen.h"
#include "ui/screens/auth/role_select_screen.h"
#include "ui/shell/acc_shell.h"
#include "ui/shell/ribbon_bar.h"
#include "ui/shell/blocked_page.h"
#include "ui/shell/command_search.h"
#include "ui/shell/icon_toolbar.h"
#include "ui/shell/page_tabs_bar.h"
#include "ui/shell/staff_picker_panel.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_focus_ring.h"
#include "ui/kit/kv_input.h"
#include "models/shell/open_tabs.h"
#include "models/shell/shell_config.h"
#include "models/access/staff_switch.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

using namespace vamlor;
using namespace vamlor::ui;
using models::AuthLocations;

namespace {

// Generous: the first sign-in hashes the password and downloads the books.
constexpr int kPageLimitMs = 15000;

QString screenshotFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/xvfb");
}

// As main starts the program, with the parts main joins in.
QCoro::Task<> startLikeMain()
{
    Startup::hooks().loadTextSymbolFont = &loadTextSymbolFont;
    Startup::hooks().accBootstrapLoad = &acc::AccBootstrap::load;
    registerAuthRoutes(Router::instance());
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

VamlorApp *rootWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *app = qobject_cast<VamlorApp *>(window); app && app->isVisible())
            return app;
    }
    return nullptr;
}

bool waitForLocation(const QString &location)
{
    return test::spinUntil(
        [&] {
            Router &router = Router::instance();
            return router.location() == location && router.currentPage() && router.currentPage()->isVisible();
        },
        kPageLimitMs);
}

// The glyphs the text shaper gives text in font, in visual order, with the
// family of each run.
struct Shaped
{
    QList<quint32> glyphs;
    QSet<QString> families;
};

Shaped shape(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    Shaped out;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        out.glyphs += run.glyphIndexes();
        out.families.insert(run.rawFont().familyName());
    }
    return out;
}

// Arabic letters take their joined forms: the shaped word uses glyphs other
// than its letters set apart, all from the application font, none missing.
void expectJoinedInAppFont(const QFont &font, const QString &word)
{
    SCOPED_TRACE(word.toStdString());
    const Shaped joined = shape(font, word);
    QList<quint32> apart;
    for (const QChar letter : word)
        apart += shape(font, QString(letter)).glyphs;
    QList<quint32> joinedSorted = joined.glyphs;
    std::sort(joinedSorted.begin(), joinedSorted.end());
    std::sort(apart.begin(), apart.end());
    EXPECT_NE(joinedSorted, apart) << "the letters were drawn in their isolated forms";
    EXPECT_FALSE(joined.glyphs.contains(0u)) << "a letter has no glyph";
    EXPECT_EQ(joined.families, QSet<QString>{QString::fromLatin1(kAppFontFamily)});
}

// Where a field draws its text and hint, measured as the field measures it:
// the style's text box, less the text margins and the field's own 2 pixels
// at both ends.
QRect textBox(QLineEdit *field)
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

// Every shown label and button text fits its widget, across and down (an
// Arabic word cut at either end is the fault this looks for). Answers the
// texts it looked at.
QStringList expectTextsFit(QWidget *root)
{
    QStringList checked;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QString text = label->text();
        if (text.isEmpty() || !label->isVisibleTo(root))
            continue;
        SCOPED_TRACE(text.toStdString());
        const int margin = label->margin();
        const QRect box = label->contentsRect().marginsRemoved(QMargins(margin, margin, margin, margin));
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        } else {
            const QSize needed = label->fontMetrics().size(0, text);
            EXPECT_LE(needed.width(), box.width());
            EXPECT_LE(needed.height(), box.height());
        }
        checked << text;
    }
    for (LoginButton *button : root->findChildren<LoginButton *>()) {
        if (!button->isVisibleTo(root))
            continue;
        SCOPED_TRACE(button->text().toStdString());
        // The button draws its label itself, centred in its whole rectangle.
        const QFontMetrics metrics(button->font());
        EXPECT_LE(metrics.horizontalAdvance(button->text()), button->contentsRect().width());
        EXPECT_LE(metrics.height(), button->contentsRect().height());
        checked << button->text();
    }
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(root))
            continue;
        SCOPED_TRACE(button->text().toStdString());
        // The style's own measure of the text, icon and padding.
        EXPECT_LE(button->sizeHint().width(), button->width());
        checked << button->text();
    }
    for (KvButton *button : root->findChildren<KvButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(root))
            continue;
        SCOPED_TRACE(button->text().toStdString());
        // The label and its padding at both sides.
        EXPECT_LE(button->sizeHint().width(), button->width());
        EXPECT_LE(button->sizeHint().height(), button->height());
        checked << button->text();
    }
    for (QLineEdit *field : root->findChildren<QLineEdit *>()) {
        if (!field->text().isEmpty() || field->placeholderText().isEmpty() || !field->isVisibleTo(root))
            continue;
        SCOPED_TRACE(field->placeholderText().toStdString());
        // A longer hint is cut with an ellipsis.
        const QRect box = textBox(field);
        const QFontMetrics metrics(field->font());
        EXPECT_EQ(metrics.elidedText(field->placeholderText(), Qt::ElideRight, box.width()), field->placeholderText())
            << "the hint is cut";
        // The field clips to that box: the letters' ink fits in it.
        EXPECT_LE(metrics.tightBoundingRect(field->placeholderText()).height(), box.height());
        checked << field->placeholderText();
    }
    return checked;
}

// The dialog drawn over the window last and still open, or null.
KvDialogOverlay *openDialog(QWidget *window)
{
    KvDialogOverlay *top = nullptr;
    for (KvDialogOverlay *dialog : window->findChildren<KvDialogOverlay *>()) {
        if (dialog->isVisible() && !dialog->isClosed())
            top = dialog;
    }
    return top;
}

// Distinct colours in a widget as it paints itself.
int coloursOf(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

// The window as the X server shows it, saved under the build folder. Fails
// when the picture is blank: one colour, or only a background and a frame.
void saveScreenshot(QWidget *window, const QString &name)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Lets the page finish its layout and paint, and the server take it.
    QTest::qWait(300);
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window->size() * window->devicePixelRatio());

    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    // Anti-aliased text alone gives dozens of shades.
    EXPECT_GT(colours.size(), 16) << name.toStdString() << " looks blank";

    QDir().mkpath(screenshotFolder());
    const QString file = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(image.save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;
}

class SignInWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qApp)
            GTEST_SKIP() << "no X display: run under xvfb-run (ctest does)";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // The program's data stays in a folder of its own for the rest of the
        // process: the store and the sync engine outlive the test.
        static QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        qputenv("VAMLOR_DATA_DIR", data.path().toUtf8());
        ASSERT_GT(sim_.start(0), 0);
        sim_.seedDemo();
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
    }

    void TearDown() override
    {
        if (QWidget *window = rootWindow())
            window->close();
        QCoreApplication::processEvents();
        sim_.stop();
    }

    cloudsim::CloudSim sim_;
};

TEST_F(SignInWindow, SignsInFromTheRolePageAndShowsEachPageRightToLeftAtThreeQuarterScale)
{
    // The scale is the program's own, not Qt's: Qt's factor below 1 clips text.
    EXPECT_DOUBLE_EQ(kUiScale, 0.75);
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"));

    ASSERT_TRUE(test::settle(Startup::guard(startLikeMain()), kPageLimitMs).ok());
    VamlorApp *window = rootWindow();
    ASSERT_TRUE(window);
    window->activateWindow();
    Router &router = Router::instance();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(window->devicePixelRatio(), 1.0);

    // 1. The role page, where a fresh computer starts.
    ASSERT_TRUE(waitForLocation(AuthLocations::roleSelect())) << router.location().toStdString();
    auto *roles = qobject_cast<RoleSelectScreen *>(router.currentPage());
    ASSERT_TRUE(roles);
    saveScreenshot(window, QStringLiteral("role_select"));
    {
        SCOPED_TRACE("role page");
        const QStringList texts = expectTextsFit(window);
        for (const QString &key : {models::RoleSelectModel::prompt(), models::RoleSelectModel::pharmacyLabel(),
                                   models::RoleSelectModel::warehouseStaffLabel()})
            EXPECT_TRUE(texts.contains(key)) << key.toStdString() << " is not shown";
        // Icon first, then the label: right to left the icon is on the right.
        QPushButton *pharmacy = roles->pharmacyButton();
        QLabel *caption = nullptr;
        QLabel *icon = nullptr;
        for (QLabel *part : pharmacy->findChildren<QLabel *>())
            (part->text().isEmpty() ? icon : caption) = part;
        ASSERT_TRUE(caption && icon);
        EXPECT_GT(icon->geometry().center().x(), caption->geometry().center().x());
        EXPECT_EQ(QFontInfo(caption->font()).family(), QString::fromLatin1(kAppFontFamily));
        EXPECT_EQ(QFontInfo(caption->font()).pixelSize(), px(17));
        expectJoinedInAppFont(caption->font(), caption->text());
    }

    // 2. The pharmacy's sign-in page, reached by the pharmacy button.
    QTest::mouseClick(roles->pharmacyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForLocation(AuthLocations::pharmacyLogin())) << router.location().toStdString();
    const QPointer<PharmacyLoginScreen> login = qobject_cast<PharmacyLoginScreen *>(router.currentPage());
    ASSERT_TRUE(login);
    ASSERT_TRUE(login->loginForm());
    PharmacyLoginForm *form = login->loginForm();
    QLineEdit *username = form->usernameField()->input();
    QLineEdit *password = form->passwordField()->input();
    // The page puts the caret in the user name by itself; typing starts after.
    ASSERT_TRUE(test::spinUntil([username] { return username->hasFocus(); }, kPageLimitMs));
    // A person pauses between clicking a field and typing; the field's
    // select-all-on-focus runs in that pause.
    QTest::mouseClick(username, Qt::LeftButton);
    QTest::qWait(50);
    QTest::keyClicks(username, QStringLiteral("demo"));
    QTest::mouseClick(password, Qt::LeftButton);
    QTest::qWait(50);
    QTest::keyClicks(password, QStringLiteral("demo1234"));
    EXPECT_EQ(username->text(), QStringLiteral("demo"));
    EXPECT_EQ(password->text(), QStringLiteral("demo1234"));
    EXPECT_TRUE(password->hasFocus());
    saveScreenshot(window, QStringLiteral("pharmacy_login"));
    {
        SCOPED_TRACE("sign-in page");
        const QStringList texts = expectTextsFit(window);
        for (const QString &key :
             {models::PharmacyLoginModel::subtitle(), models::PharmacyLoginModel::loginTabLabel(),
              models::PharmacyLoginModel::registerTabLabel(), form->usernameField()->label()->text(),
              form->passwordField()->label()->text(), form->button()->text()})
            EXPECT_TRUE(texts.contains(key)) << key.toStdString() << " is not shown";
        // The field labels start at the right, over the right edge of their inputs.
        QLabel *label = form->usernameField()->label();
        EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft);
        EXPECT_TRUE(QStyle::visualAlignment(label->layoutDirection(), label->alignment()) & Qt::AlignRight);
        const int labelRight = label->mapTo(window, QPoint(label->width(), 0)).x();
        const int inputRight = username->mapTo(window, QPoint(username->width(), 0)).x();
        EXPECT_LE(std::abs(labelRight - inputRight), px(4));
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), px(13));
        expectJoinedInAppFont(label->font(), label->text());
        expectJoinedInAppFont(form->button()->font(), form->button()->text());
    }

    // 3. Signed in: the first page of the application.
    QTest::mouseClick(form->button(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return router.location().startsWith(QStringLiteral("/app/")); },
                                kPageLimitMs))
        << "still at " << router.location().toStdString() << "; the form says: "
        << (login && login->loginForm() && login->loginForm()->errorLine()->message()
                ? login->loginForm()->errorLine()->message()->toStdString()
                : std::string("nothing"));
    EXPECT_EQ(router.location(), QStringLiteral("/app/dashboard"));
    ASSERT_TRUE(waitForLocation(QStringLiteral("/app/dashboard")));

    // The operator's login pop-up, once after the first page: its picture
    // over the dark barrier, closed by its round button.
    KvDialogOverlay *popup = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            popup = openDialog(window);
            return popup && popup->panel() && popup->panel()->objectName() == u"loginPopup";
        },
        kPageLimitMs))
        << "no login pop-up";
    saveScreenshot(window, QStringLiteral("login_popup"));
    {
        SCOPED_TRACE("login pop-up");
        QPushButton *close = popup->panel()->findChild<QPushButton *>();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->text(), QStringLiteral("✕"));
        EXPECT_TRUE(close->hasFocus());
        // Reached by the keyboard, the button shows its focus ring.
        QTest::keyClick(close, Qt::Key_Tab);
        EXPECT_TRUE(close->hasFocus());
        EXPECT_TRUE(close->property(KvFocusRing::kProperty).toBool());
        saveScreenshot(window, QStringLiteral("login_popup_keyboard_focus"));
        // The picture came from the stand-in and is drawn: a blank square
        // has one colour.
        EXPECT_GT(coloursOf(popup->panel()), 64);
        // Both fully on the window.
        EXPECT_TRUE(window->rect().contains(QRect(popup->panel()->mapTo(window, QPoint()), popup->panel()->size())));
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return !openDialog(window); }, 3000));
    }
    saveScreenshot(window, QStringLiteral("after_sign_in"));
    {
        SCOPED_TRACE("first page");
        const QStringList texts = expectTextsFit(window);
        const QString title = QStringLiteral("الرئيسية");
        EXPECT_TRUE(texts.contains(title)) << "the page title is not shown";
        // The frame's ribbon: its first tab at the right, the next one left of it.
        auto *shell = qobject_cast<AccShell *>(router.currentShell());
        ASSERT_TRUE(shell);
        RibbonTabCell *home = shell->ribbon()->cell(QStringLiteral("home"));
        RibbonTabCell *sell = shell->ribbon()->cell(QStringLiteral("sell"));
        ASSERT_TRUE(home && sell);
        EXPECT_TRUE(home->isActive());
        EXPECT_GT(home->mapTo(window, QPoint()).x(), sell->mapTo(window, QPoint()).x());
        QLabel *heading = home;
        expectJoinedInAppFont(heading->font(), heading->text());
    }

    // 4. The frame: every ribbon tab, photographed.
    auto *shell = qobject_cast<AccShell *>(router.currentShell());
    ASSERT_TRUE(shell);
    for (const models::RibbonTab &tab : models::ShellConfig::ribbonTabs()) {
        SCOPED_TRACE(tab.key.toStdString());
        RibbonTabCell *cell = shell->ribbon()->cell(tab.key);
        ASSERT_TRUE(cell);
        QTest::mouseClick(cell, Qt::LeftButton);
        QTest::qWait(350); // no double tap
        EXPECT_EQ(shell->activeRibbonTab(), tab.key);
        EXPECT_FALSE(shell->toolbar()->buttons().isEmpty());
        saveScreenshot(window, QStringLiteral("shell_tab_") + tab.key);
        expectTextsFit(shell->toolbar());
        for (ToolbarButton *b : shell->toolbar()->buttons())
            expectJoinedInAppFont(b->findChild<QLabel *>()->font(), b->item().label.split(u' ').first());
    }

    // The about dialog from the help tab, with the support team's contacts.
    {
        SCOPED_TRACE("about dialog");
        QTest::mouseClick(shell->ribbon()->cell(QStringLiteral("help")), Qt::LeftButton);
        QTest::qWait(350);
        ToolbarButton *about = nullptr;
        for (ToolbarButton *b : shell->toolbar()->buttons()) {
            if (b->item().actionKey == u"about")
                about = b;
        }
        ASSERT_TRUE(about);
        QTest::mouseClick(about, Qt::LeftButton);
        KvDialogOverlay *dialog = nullptr;
        ASSERT_TRUE(test::spinUntil(
            [&] {
                dialog = openDialog(window);
                if (!dialog || !dialog->panel() || dialog->panel()->objectName() != u"aboutDialog")
                    return false;
                for (QLabel *l : dialog->panel()->findChildren<QLabel *>()) {
                    if (l->isVisibleTo(dialog->panel()) && l->text() == QStringLiteral("للتواصل والدعم الفني"))
                        return true;
                }
                return false;
            },
            kPageLimitMs))
            << "the about dialog did not show the contact rows";
        saveScreenshot(window, QStringLiteral("about_dialog"));
        const QStringList texts = expectTextsFit(dialog->panel());
        for (const QString &key : {QStringLiteral("\u200FVAMLOR — نظام إدارة الصيدلية"), QStringLiteral("📞 الهاتف: "),
                                   QStringLiteral("🕘 أوقات الدعم: "), QStringLiteral("🔄 التحقق من التحديثات"),
                                   QStringLiteral("إغلاق")})
            EXPECT_TRUE(texts.contains(key)) << key.toStdString() << " is not shown";
        EXPECT_TRUE(window->rect().contains(QRect(dialog->panel()->mapTo(window, QPoint()), dialog->panel()->size())));
        // A label lays its text out in the direction of its first letter:
        // every Arabic line of the dialog starts at the right, the title
        // that begins with the Latin name too.
        for (QLabel *l : dialog->panel()->findChildren<QLabel *>()) {
            if (l->isVisibleTo(dialog->panel()) && l->layoutDirection() == Qt::RightToLeft && l->text().contains(QChar(0x0627)))
                EXPECT_TRUE(l->text().isRightToLeft()) << l->text().toStdString() << " is laid out left to right";
        }
        for (QLabel *l : dialog->panel()->findChildren<QLabel *>()) {
            if (l->text() == QStringLiteral("للتواصل والدعم الفني"))
                expectJoinedInAppFont(l->font(), QStringLiteral("للتواصل"));
        }
        KvButton *close = nullptr;
        for (KvButton *b : dialog->panel()->findChildren<KvButton *>()) {
            if (b->text() == QStringLiteral("إغلاق"))
                close = b;
        }
        ASSERT_TRUE(close);
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return !openDialog(window); }, 3000));
    }

    // 5. Thirteen pages open: twelve tabs stay, the newest last.
    const QStringList pages = {"pos", "sales", "purchases", "stock", "customers", "suppliers", "materials", "till",
                               "reports", "expenses", "vouchers", "journal", "loyalty"};
    for (const QString &page : pages) {
        router.go(QStringLiteral("/app/") + page);
        ASSERT_TRUE(waitForLocation(QStringLiteral("/app/") + page));
    }
    ASSERT_TRUE(test::spinUntil([] { return models::OpenTabs::instance().tabs().size() == 12; }, kPageLimitMs));
    EXPECT_EQ(models::OpenTabs::instance().tabs().last().location, QStringLiteral("/app/loyalty"));
    saveScreenshot(window, QStringLiteral("shell_twelve_tabs"));

    // 6. Ctrl+K from anywhere, typing and Enter open the page; Alt+H goes home.
    {
        SCOPED_TRACE("quick search hint");
        ASSERT_TRUE(shell->search()->text().isEmpty());
        EXPECT_TRUE(expectTextsFit(shell->ribbon()).contains(shell->search()->placeholderText()));
        // Neither the hint nor typed text runs under the search glyph.
        EXPECT_FALSE(textBox(shell->search()).intersects(shell->search()->glyphRect()));
    }
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return shell->search()->hasFocus(); }, 3000));
    QTest::keyClicks(shell->search(), QStringLiteral("trial"));
    saveScreenshot(window, QStringLiteral("shell_quick_search"));
    QTest::keyClick(shell->search(), Qt::Key_Return);
    ASSERT_TRUE(waitForLocation(QStringLiteral("/app/trial-balance")));
    QTest::keyClick(window, Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(waitForLocation(QStringLiteral("/app/dashboard")));

    // 7. The staff picker: the cashier, who may not see the reports.
    router.go(QStringLiteral("/app/reports"));
    ASSERT_TRUE(waitForLocation(QStringLiteral("/app/reports")));
    ASSERT_TRUE(shell->staffChip());
    QTest::mouseClick(shell->staffChip(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shell->staffPanel() && shell->staffPanel()->isVisible(); }, 3000));
    ASSERT_GE(shell->staffPanel()->rows().size(), 2);
    saveScreenshot(window, QStringLiteral("staff_picker"));
    expectTextsFit(shell->staffPanel());
    QTest::mouseClick(shell->staffPanel()->rows().at(1), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shell->staffPanel()->passwordInput()->hasFocus(); }, 3000));
    QTest::keyClicks(shell->staffPanel()->passwordInput(), QStringLiteral("staff1234"));
    QTest::keyClick(shell->staffPanel()->passwordInput(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return shell->showsBlockedPage(); }, kPageLimitMs))
        << shell->staffSwitch().error().toStdString();
    EXPECT_EQ(router.location(), QStringLiteral("/app/reports"));
    EXPECT_TRUE(shell->blockedPage()->message().contains(QStringLiteral("سارة")));
    saveScreenshot(window, QStringLiteral("blocked_page"));
    expectTextsFit(shell->blockedPage());
    expectJoinedInAppFont(shell->blockedPage()->findChildren<QLabel *>().at(1)->font(), QStringLiteral("القسم"));

    // 8. Back to the owner with the owner's password.
    QTest::mouseClick(shell->staffChip(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shell->staffPanel()->isVisible(); }, 3000));
    QTest::mouseClick(shell->staffPanel()->rows().at(0), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shell->staffPanel()->passwordInput()->hasFocus(); }, 3000));
    QTest::keyClicks(shell->staffPanel()->passwordInput(), QStringLiteral("demo1234"));
    QTest::keyClick(shell->staffPanel()->passwordInput(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !shell->showsBlockedPage() && !shell->snapshot().active(); }, kPageLimitMs))
        << shell->staffSwitch().error().toStdString();
    saveScreenshot(window, QStringLiteral("owner_again"));

    // 9. Log out by the user chip: asked first, then the sign-in page, and
    // no open tabs are left for the next person.
    ASSERT_TRUE(shell->userChip());
    QTest::mouseClick(shell->userChip(), Qt::LeftButton);
    KvDialogOverlay *confirm = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            confirm = openDialog(window);
            return confirm && confirm->panel() && confirm->panel()->objectName() == u"kvMessagePanel";
        },
        3000));
    saveScreenshot(window, QStringLiteral("logout_confirm"));
    KvButton *yes = nullptr;
    {
        SCOPED_TRACE("logout question");
        const QStringList texts = expectTextsFit(confirm->panel());
        EXPECT_TRUE(texts.contains(QStringLiteral("تسجيل الخروج؟")));
        for (KvButton *b : confirm->panel()->findChildren<KvButton *>()) {
            if (b->text() == QStringLiteral("موافق"))
                yes = b;
        }
    }
    ASSERT_TRUE(yes);
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(waitForLocation(AuthLocations::pharmacyLogin())) << router.location().toStdString();
    EXPECT_TRUE(models::OpenTabs::instance().tabs().isEmpty());
    EXPECT_FALSE(router.currentShell());
    saveScreenshot(window, QStringLiteral("after_logout"));
    {
        SCOPED_TRACE("signed out");
        expectTextsFit(window);
    }
}

} // namespace
