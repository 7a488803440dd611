// The one place where a page waits for what it needs: until the gate opens,
// a page saying so stands in for every gated page, and the page itself is
// built once, when it opens, if it is still the one asked for.

#include "ui/router/router.h"

#include "support/settle.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPromise>
#include <QStackedWidget>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <memory>

namespace vamlor::ui {
namespace {

const QString kWaitText = QStringLiteral("جارٍ تحميل الدفاتر...");

class PageGateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        opened_->start();
        router_.registerRoute(QStringLiteral("/app/customers"), [this](const models::RouteMatch &) {
            ++builds_;
            auto *page = new QLabel(QStringLiteral("customers"));
            page->setObjectName(QStringLiteral("customersPage"));
            return page;
        });
        router_.setPageGate({[this](const models::RouteEntry &route) {
                                 return waiting_ && route.path != QLatin1String("/app/pos");
                             },
                             [this] { return whenOpen(opened_, &never_); }, kWaitText});
        outlet_ = std::make_unique<QStackedWidget>();
        router_.setOutlet(outlet_.get());
    }

    // The gate's wait, a named coroutine: its state lives in its parameters.
    static QCoro::Task<std::optional<QString>> whenOpen(std::shared_ptr<QPromise<void>> opened,
                                                        const std::optional<QString> *never)
    {
        const QFuture<void> open = opened->future();
        co_await open;
        co_return *never;
    }

    void open()
    {
        waiting_ = false;
        opened_->finish();
    }

    // What the pages need will not come.
    void fail()
    {
        never_ = QStringLiteral("تعذّرت قراءة الدفاتر كاملة من القرص، فلم يُحفظ شيء. أعد تشغيل البرنامج.");
        opened_->finish();
    }

    QString shownName() const
    {
        return router_.currentPage() ? router_.currentPage()->objectName() : QString();
    }

    static void turnEvents()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    bool waiting_ = true;
    std::optional<QString> never_;
    int builds_ = 0;
    std::shared_ptr<QPromise<void>> opened_ = std::make_shared<QPromise<void>>();
    Router router_;
    std::unique_ptr<QStackedWidget> outlet_;
};

TEST_F(PageGateTest, AGatedPageSaysSoAndOpensWhenTheGateDoes)
{
    router_.go(QStringLiteral("/app/customers"));
    ASSERT_EQ(shownName(), QStringLiteral("pageWaiting"));
    EXPECT_EQ(qobject_cast<QLabel *>(router_.currentPage())->text(), kWaitText);
    turnEvents();
    EXPECT_EQ(builds_, 0);

    open();
    ASSERT_TRUE(test::spinUntil([&] { return builds_ == 1; }));
    EXPECT_EQ(shownName(), QStringLiteral("customersPage"));
    EXPECT_EQ(router_.location(), QStringLiteral("/app/customers"));
}

TEST_F(PageGateTest, TheCounterOpensAtOnceAndAPageLeftMeanwhileIsNeverBuilt)
{
    router_.go(QStringLiteral("/app/customers"));
    router_.go(QStringLiteral("/app/pos"));
    EXPECT_NE(shownName(), QStringLiteral("pageWaiting"));
    open();
    turnEvents();
    EXPECT_EQ(builds_, 0);
    EXPECT_EQ(router_.location(), QStringLiteral("/app/pos"));
}

TEST_F(PageGateTest, AGateThatWillNeverOpenSaysWhyAndBuildsNothing)
{
    router_.go(QStringLiteral("/app/customers"));
    fail();
    ASSERT_TRUE(test::spinUntil([&] { return shownName() == QStringLiteral("pageRefused"); }));
    EXPECT_EQ(qobject_cast<QLabel *>(router_.currentPage())->text(), *never_);
    // A page opened afterwards says so at once, and none is ever built.
    router_.go(QStringLiteral("/app/pos"));
    router_.go(QStringLiteral("/app/customers"));
    EXPECT_EQ(shownName(), QStringLiteral("pageRefused"));
    EXPECT_EQ(qobject_cast<QLabel *>(router_.currentPage())->text(), *never_);
    turnEvents();
    EXPECT_EQ(builds_, 0);
    EXPECT_EQ(router_.location(), QStringLiteral("/app/customers"));
}

} // namespace
} // namespace vamlor::ui
