// The program's real window on an X server: started as main starts it, signed
// in against the cloud stand-in by clicks and typing, and photographed on the
// way (<build>/tests/screenshots/xvfb/*.png) for a person to look at. What a
// machine can tell about the pictures is checked here: the direction, the
// 0.75 scale, Arabic letters joined in the application font, every shown text
// inside its widget, and a screen that is not blank.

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
    return checked;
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
    saveScreenshot(window, QStringLiteral("after_sign_in"));
    {
        SCOPED_TRACE("first page");
        const QStringList texts = expectTextsFit(window);
        const QString title = QStringLiteral("الرئيسية");
        EXPECT_TRUE(texts.contains(title)) << "the page title is not shown";
        // The frame's bar: the product name first, so on the right.
        QLabel *product = nullptr;
        QLabel *heading = nullptr;
        for (QLabel *label : router.currentShell()->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("VAMLOR"))
                product = label;
            else if (label->text() == title && !heading)
                heading = label;
        }
        ASSERT_TRUE(product && heading);
        EXPECT_GT(product->mapTo(window, QPoint()).x(), heading->mapTo(window, QPoint()).x());
        expectJoinedInAppFont(heading->font(), heading->text());
    }
}

} // namespace
