/*
 * Checks the root window together with its router. The window opens on the splash location, right
 * to left, and a later go() replaces the current page with the one for the new location. Both
 * stages are also saved as pictures, which no check compares.
 */
#include "ui/app/vamlor_app.h"
#include "ui/router/placeholder_page.h"
#include "ui/router/router.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

namespace vamlor::ui {
namespace {

// Saves what a window shows under the build folder, for a person to look at.
void saveShot(QWidget &window, const QString &name)
{
    const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    dir.mkpath(QStringLiteral("."));
    // Lets pending layout and paint work finish before the window is grabbed.
    QCoreApplication::processEvents();
    window.grab().save(dir.filePath(name));
}

TEST(RootWindow, OpensTheSplashRightToLeftUnderItsTitle)
{
    // As start-up does before the window opens.
    AppTheme::apply(*qApp);
    // Declared before the window, which holds a pointer to it, so it is destroyed after the
    // window.
    Router router;
    VamlorApp window(&router);
    window.resize(1200, 800);
    window.show();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("VAMLOR"));
    EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(router.location(), QStringLiteral("/splash"));
    ASSERT_TRUE(router.currentPage());
    EXPECT_TRUE(router.currentPage()->isVisible());
    saveShot(window, QStringLiteral("root_splash.png"));

    router.go(QStringLiteral("/app/customer-profile?id=12"));
    auto *page = qobject_cast<PlaceholderPage *>(router.currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("ملف العميل"));
    // The value of id in the query, 12, reaches the page as text.
    EXPECT_EQ(page->argument(), QStringLiteral("12"));
    EXPECT_TRUE(page->isVisible());
    saveShot(window, QStringLiteral("root_frame_page.png"));
}

} // namespace
} // namespace vamlor::ui
