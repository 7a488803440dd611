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
                             [this]() -> QCoro::Task<> {
                                 const QFuture<void> opened = opened_->future();
                                 co_await opened;
                             },
                             kWaitText});
        outlet_ = std::make_unique<QStackedWidget>();
        router_.setOutlet(outlet_.get());
    }

    void open()
    {
        waiting_ = false;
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

} // namespace
} // namespace vamlor::ui
