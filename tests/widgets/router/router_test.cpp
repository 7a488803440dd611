/*
 * Moves a Router between locations over a QStackedWidget and checks which page, frame and location
 * stand afterwards. The fixture's go hands over a location and returns the current page, and
 * comparing the widgets tells a kept page from a fresh one. A page or frame that is left is
 * deleted through a posted event, so the tests call flushDeletes before they look at its QPointer.
 * Where no builder is registered a PlaceholderPage appears, and its argument or title shows what
 * the router matched.
 */
#include "ui/router/placeholder_page.h"
#include "ui/router/placeholder_shell.h"
#include "ui/router/router.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vamlor::ui {
namespace {

class RouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        outlet_ = std::make_unique<QStackedWidget>();
        router_.setOutlet(outlet_.get());
    }

    // No event loop runs in these tests, so deleteLater takes effect only when its events are sent
    // by hand; the null receiver means every object.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QWidget *go(const char *location)
    {
        router_.go(QString::fromUtf8(location));
        return router_.currentPage();
    }

    // Climbs the chain of parents, starting with the child, so a widget counts as inside itself.
    static bool isInside(QWidget *child, QWidget *ancestor)
    {
        for (QWidget *w = child; w; w = w->parentWidget()) {
            if (w == ancestor)
                return true;
        }
        return false;
    }

    Router router_;
    // Declared after router_ and so destroyed first: the router outlives the widget it was given.
    std::unique_ptr<QStackedWidget> outlet_;
};

// Both locations share a path and differ only in the query, and that is enough for a new page. The
// argument it gets is the filter's value, "all", not the whole query.
TEST_F(RouterTest, ADifferentQueryOfAKeyedPageBuildsAFreshPage)
{
    QPointer<QWidget> debt = go("/app/customers?filter=debt");
    QPointer<QWidget> all = go("/app/customers?filter=all");
    ASSERT_TRUE(all);
    EXPECT_NE(debt.data(), all.data());
    flushDeletes();
    EXPECT_FALSE(debt) << "the page of the location that was left is gone";
    auto *page = qobject_cast<PlaceholderPage *>(all.data());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->argument(), QStringLiteral("all"));
}

TEST_F(RouterTest, GoingAgainToAConstantPageKeepsItsState)
{
    QPointer<QWidget> first = go("/app/sales");
    // The mark belongs to this one widget, so finding 42 later shows that the page was not
    // rebuilt.
    first->setProperty("state", 42);
    QPointer<QWidget> again = go("/app/sales");
    // Had the second go queued the page for deletion, it would vanish here and first would be
    // null.
    flushDeletes();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.data(), again.data());
    EXPECT_EQ(again->property("state").toInt(), 42);
    EXPECT_EQ(router_.location(), QStringLiteral("/app/sales"));
}

TEST_F(RouterTest, FramePagesShowInsideOneFrameAndTopLevelPagesWithout)
{
    QWidget *dashboard = go("/app/dashboard");
    QPointer<QWidget> shell = router_.currentShell();
    ASSERT_TRUE(shell);
    EXPECT_TRUE(isInside(dashboard, shell));
    // For a frame page the outlet holds the frame and the page sits inside it; the login page
    // below is put into the outlet directly.
    EXPECT_EQ(outlet_->currentWidget(), shell.data());

    QWidget *stock = go("/app/stock?filter=low");
    EXPECT_EQ(router_.currentShell(), shell.data()) << "moving between frame pages keeps the frame";
    EXPECT_TRUE(isInside(stock, shell));
    auto *frame = qobject_cast<PlaceholderShell *>(shell.data());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pageTitle(), QStringLiteral("ستوك كنترول"));

    QWidget *login = go("/pharmacy/login");
    EXPECT_FALSE(router_.currentShell());
    EXPECT_EQ(outlet_->currentWidget(), login);
    flushDeletes();
    EXPECT_FALSE(shell) << "leaving the frame pages drops the frame";
}

TEST_F(RouterTest, ARegisteredPageReplacesThePlaceholderAndGetsItsArgument)
{
    std::optional<QString> tab;
    router_.registerRoute(QStringLiteral("/pharmacy/login"), [&tab](const models::RouteMatch &match) {
        tab = match.argument;
        auto *page = new QLabel(QStringLiteral("login"));
        page->setObjectName(QStringLiteral("realLogin"));
        return page;
    });
    QWidget *page = go("/pharmacy/login?tab=register");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->objectName(), QStringLiteral("realLogin"));
    // An empty optional equals no string, so this also fails if the builder was never called.
    EXPECT_EQ(tab, QStringLiteral("register"));
}

TEST_F(RouterTest, APageThatGoesElsewhereWhileBeingBuiltLeavesAtOnce)
{
    int built = 0;
    router_.registerRoute(QStringLiteral("/splash"), [this, &built](const models::RouteMatch &) {
        ++built;
        // Enters the router again before the outer go has received its page. The splash label
        // returned afterwards must not replace the page of /role-select, and both locations are
        // announced in the order they were asked for.
        router_.go(QStringLiteral("/role-select"));
        return new QLabel(QStringLiteral("splash"));
    });
    QStringList shown;
    QObject::connect(&router_, &Router::locationChanged, outlet_.get(),
                     [&shown](const QString &location) { shown.append(location); });

    go("/splash");
    EXPECT_EQ(built, 1);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("/splash"), QStringLiteral("/role-select")}));
    EXPECT_EQ(router_.location(), QStringLiteral("/role-select"));
    auto *page = qobject_cast<PlaceholderPage *>(router_.currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("RoleSelectScreen"));
}

// The location is kept as asked for, although there is no match and no frame.
TEST_F(RouterTest, ALocationWithoutRouteShowsAPageSayingSo)
{
    auto *page = qobject_cast<PlaceholderPage *>(go("/app/nowhere"));
    ASSERT_TRUE(page);
    EXPECT_FALSE(router_.currentMatch());
    EXPECT_FALSE(router_.currentShell());
    EXPECT_EQ(router_.location(), QStringLiteral("/app/nowhere"));
}

// Needs a router of its own, since the fixture's has its outlet from SetUp. Until an outlet is set
// the location is only remembered, and setOutlet then builds the page without another go.
TEST_F(RouterTest, ALocationOpenedBeforeTheOutletShowsOnceItIsSet)
{
    Router router;
    router.go(QStringLiteral("/role-select"));
    EXPECT_FALSE(router.currentPage());
    QStackedWidget outlet;
    router.setOutlet(&outlet);
    ASSERT_TRUE(router.currentPage());
    EXPECT_EQ(outlet.currentWidget(), router.currentPage());
}

} // namespace
} // namespace vamlor::ui
