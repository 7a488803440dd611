// The warehouse page and the staff portal, offscreen, against the cloud
// stand-in: panes made at their first visit, the reload tick, the bell's
// pop-up closed by a press outside it, a tier tap that adds at once, the
// cutoff box leaving room under the page and closed for the run, the
// portal's role tabs, its single toast and a skip that a cancelled prompt
// does not send; a refresh that brings the same orders leaves the portal's
// list as it is; the portal's dialogs leave it whole to be closed.

#include "core/api/api_client.h"
#include "core/auth/warehouse_staff_auth.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "core/settings/local_prefs.h"
#include "models/warehouse/delivery_cutoff.h"
#include "support/cloud_program_fixture.h"
#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_workspace.h"
#include "ui/screens/warehouse/warehouse_screen.h"
#include "ui/screens/warehouse/wh_item_card.h"
#include "ui/screens/warehouse_staff/staff_portal_screen.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor;
using namespace vamlor::ui;
using cloudsim::CloudSim;
using vamlor::test::settle;
using vamlor::test::spinUntil;

namespace {

class WarehousePages : public test::CloudProgramFixture
{
protected:
    void SetUp() override
    {
        CloudProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        Start start;
        start.limits = api::ApiClient::Timeouts();
        startProgram(start);
        sim_.seedDemo();
        pharmacy_ = sim_.addPharmacy(QStringLiteral("wh-page"), QStringLiteral("secret123"));
        token_ = sim_.issueToken(pharmacy_);
        models::WhCutoffDismissal::resetForTests();
    }

    void TearDown() override
    {
        CloudProgramFixture::TearDown();
        auth::WarehouseStaffAuth::resetForTests();
        models::WhCutoffDismissal::resetForTests();
    }

    std::unique_ptr<WarehouseScreen> openPage()
    {
        auto page = std::make_unique<WarehouseScreen>(pharmacy_, token_);
        page->resize(1200, 900);
        page->show();
        EXPECT_TRUE(spinUntil([&] { return page->model()->data().all.has_value(); }));
        return page;
    }

    QString pharmacy_;
    QString token_;
};

TEST_F(WarehousePages, PanesAreMadeAtTheirFirstVisitAndReloadOnLaterOnes)
{
    auto page = openPage();
    EXPECT_NE(page->pane(QStringLiteral("browse")), nullptr);
    EXPECT_NE(page->pane(QStringLiteral("cart")), nullptr);
    EXPECT_EQ(page->pane(QStringLiteral("orders")), nullptr);
    QTest::mouseClick(page->tabButton(QStringLiteral("orders")), Qt::LeftButton);
    QWidget *orders = page->pane(QStringLiteral("orders"));
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(page->model()->tick(QStringLiteral("orders")), 0);
    QTest::mouseClick(page->tabButton(QStringLiteral("browse")), Qt::LeftButton);
    EXPECT_FALSE(orders->isVisible());
    QTest::mouseClick(page->tabButton(QStringLiteral("orders")), Qt::LeftButton);
    EXPECT_EQ(page->pane(QStringLiteral("orders")), orders); // kept, not made again
    EXPECT_EQ(page->model()->tick(QStringLiteral("orders")), 1);
}

TEST_F(WarehousePages, TheBellPopUpClosesOnAPressOutsideIt)
{
    auto page = openPage();
    QTest::mouseClick(page->bell(), Qt::LeftButton);
    ASSERT_TRUE(page->bellPopup()->isVisible());
    QTest::mouseClick(page->bellPopup(), Qt::LeftButton, {}, QPoint(4, 4)); // inside: stays
    EXPECT_TRUE(page->bellPopup()->isVisible());
    QTest::mouseClick(page->tabButton(QStringLiteral("cart")), Qt::LeftButton);
    EXPECT_FALSE(page->bellPopup()->isVisible());
    QTest::mouseClick(page->bell(), Qt::LeftButton);
    QTest::mouseClick(page->bell(), Qt::LeftButton); // the bell itself toggles it shut
    EXPECT_FALSE(page->bellPopup()->isVisible());
}

TEST_F(WarehousePages, ATierTapAddsThatTierAtOnce)
{
    auto page = openPage();
    // The card is made when the view comes near it.
    WhItemCard *card = nullptr;
    QScrollBar *bar = page->findChild<KvWorkspace *>()->verticalScrollBar();
    ASSERT_TRUE(spinUntil([&] {
        for (WhItemCard *c : page->findChildren<WhItemCard *>())
            if (c->objectName() == u"all-501-1")
                card = c;
        bar->setValue(bar->value() + bar->pageStep());
        return card != nullptr;
    }));
    ASSERT_GE(card->tierPills().size(), 2);
    card->chooseTier(0);
    ASSERT_EQ(page->model()->cart()->cart().size(), 1);
    const js::Record line = page->model()->cart()->cart().lines().first();
    EXPECT_EQ(line.value(QStringLiteral("qty")).toInteger(), 12);
    EXPECT_EQ(line.value(QStringLiteral("unit_price")).toInteger(), 3750);
    EXPECT_TRUE(card->quantity()->isReadOnly());
    card->chooseTier(-1);
    EXPECT_FALSE(card->quantity()->isReadOnly());
    EXPECT_EQ(card->quantity()->text(), QStringLiteral("12"));
}

TEST_F(WarehousePages, ClosedCutoffBoxStaysClosedForTheRun)
{
    platform::FixedClock clock(QDateTime(QDate(2026, 6, 10), QTime(7, 30)).toMSecsSinceEpoch());
    platform::Clock::setInstance(&clock);
    auto page = openPage();
    ASSERT_TRUE(spinUntil([&] { return page->model()->showCutoff(); }));
    EXPECT_EQ(page->model()->countdown(), QStringLiteral("00:30:00"));
    // The page leaves room under its content for the box (and its gap to
    // the edge): scrolled to its end, the last rows stand above it.
    QWidget *body = page->findChild<KvWorkspace *>()->body();
    ASSERT_TRUE(spinUntil([&] { return page->cutoffBox()->isVisible(); }));
    EXPECT_GE(body->layout()->contentsMargins().bottom(), page->cutoffBox()->height() + 18);
    page->model()->dismissCutoff();
    EXPECT_FALSE(page->cutoffBox()->isVisible());
    page.reset();
    auto again = openPage();
    QTest::qWait(200);
    EXPECT_FALSE(again->model()->showCutoff());
    platform::Clock::setInstance(nullptr);
}

TEST_F(WarehousePages, PortalOfAnEmployeeWhoBothPicksAndDelivers)
{
    ASSERT_TRUE(settle(auth::WarehouseStaffAuth::instance().login(
                           QString::fromLatin1(CloudSim::kDemoCourierUsername),
                           QString::fromLatin1(CloudSim::kDemoCourierPassword)))
                    .ok());
    QStringList went;
    StaffPortalScreen portal([&](const QString &path) { went << path; });
    portal.resize(800, 900);
    portal.show();
    ASSERT_TRUE(spinUntil([&] { return portal.roleTab(QStringLiteral("picker")) != nullptr; }));
    EXPECT_TRUE(portal.roleTab(QStringLiteral("picker"))->isChecked());
    ASSERT_TRUE(spinUntil([&] { return portal.model()->orders().has_value(); }));
    QTest::mouseClick(portal.roleTab(QStringLiteral("courier")), Qt::LeftButton);
    EXPECT_EQ(portal.model()->tab(), QStringLiteral("courier"));
    ASSERT_TRUE(spinUntil([&] { return portal.model()->routes().has_value(); }));

    // A blank code sends nothing and shows nothing.
    sim_.clearRequestLog();
    portal.codeField()->setText(QStringLiteral("   "));
    QTest::keyClick(portal.codeField(), Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/warehouse-staff/attendance/scan")), 0);
    EXPECT_FALSE(portal.toastLabel()->isVisible());

    // A cancelled skip prompt sends nothing.
    const js::Record route = portal.model()->routes()->first();
    const QString stopId = js::jsStr(route.value(QStringLiteral("stops")).toArray().first().toMap().value(QStringLiteral("id")));
    settle(portal.model()->skipStop(stopId, std::nullopt));
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/warehouse-staff/route-stops/") + stopId + QStringLiteral("/skip")), 0);

    // The scan of the day's code checks in; two toasts leave only the second.
    portal.codeField()->setText(CloudSim::warehouseGateCode(QDate::currentDate()));
    QTest::keyClick(portal.codeField(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return portal.toastLabel()->isVisible(); }));
    EXPECT_EQ(portal.toastLabel()->text(), QStringLiteral("تم تسجيل حضورك ✅"));
    EXPECT_TRUE(portal.codeField()->text().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return portal.model()->attendance().state == 1; }));
    Q_EMIT portal.model()->toast(QStringLiteral("ثانٍ"));
    EXPECT_EQ(portal.toastLabel()->text(), QStringLiteral("ثانٍ"));
    EXPECT_EQ(portal.findChildren<QLabel *>(QStringLiteral("wspToast")).size(), 1);
    // A short toast stays on one line.
    const int oneLine = portal.toastLabel()->height();
    Q_EMIT portal.model()->toast(QStringLiteral("تم تخطّي التوقّف"));
    EXPECT_EQ(portal.toastLabel()->height(), oneLine);
    EXPECT_TRUE(went.isEmpty());
}

TEST_F(WarehousePages, PortalRefreshBringingTheSameOrdersKeepsTheList)
{
    ASSERT_TRUE(settle(auth::WarehouseStaffAuth::instance().login(
                           QString::fromLatin1(CloudSim::kDemoCourierUsername),
                           QString::fromLatin1(CloudSim::kDemoCourierPassword)))
                    .ok());
    StaffPortalScreen portal([](const QString &) {});
    portal.resize(800, 900);
    portal.show();
    QPointer<QWidget> box;
    ASSERT_TRUE(spinUntil([&] { return (box = portal.findChild<QWidget *>(QStringLiteral("wspOrder"))) != nullptr; }));
    settle(portal.model()->refreshAll());
    QTest::qWait(200);
    EXPECT_FALSE(box.isNull()); // not made again: the scroll and the focus stay
    portal.model()->setTab(QStringLiteral("courier"));
    QTest::qWait(50);
    EXPECT_TRUE(box.isNull());
}

// The portal's two dialogs, opened from their buttons and closed; the portal
// then goes away (as when the user leaves it) with its memory whole.
TEST_F(WarehousePages, PortalDialogsLeaveThePortalWholeWhenItCloses)
{
    ASSERT_TRUE(settle(auth::WarehouseStaffAuth::instance().login(
                           QString::fromLatin1(CloudSim::kDemoCourierUsername),
                           QString::fromLatin1(CloudSim::kDemoCourierPassword)))
                    .ok());
    auto portal = std::make_unique<StaffPortalScreen>([](const QString &) {});
    portal->resize(800, 900);
    portal->show();
    auto press = [&](const QString &text) {
        KvButton *button = nullptr;
        EXPECT_TRUE(spinUntil([&] {
            for (KvButton *b : portal->findChildren<KvButton *>())
                if (b->isVisible() && b->text() == text)
                    button = b;
            return button != nullptr;
        })) << text.toStdString();
        if (!button)
            return;
        QTest::mouseClick(button, Qt::LeftButton);
        KvDialogOverlay *dialog = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (dialog = portal->findChild<KvDialogOverlay *>()) && dialog->isVisible(); }));
        dialog->dismiss();
        ASSERT_TRUE(spinUntil([&] { return portal->findChild<KvDialogOverlay *>() == nullptr; }));
    };
    press(QStringLiteral("📋 قائمة التحضير"));
    portal->model()->setTab(QStringLiteral("courier"));
    ASSERT_TRUE(spinUntil([&] { return portal->model()->routes() && !portal->model()->routes()->isEmpty(); }));
    settle(portal->model()->startRoute(js::jsStr(portal->model()->routes()->first().value(QStringLiteral("id")))));
    press(QStringLiteral("📬 تسليم"));
    QPointer<StaffPortalScreen> watch(portal.get());
    portal.reset();
    EXPECT_TRUE(watch.isNull());
}

TEST_F(WarehousePages, PortalWithoutATokenGoesToTheLogin)
{
    QStringList went;
    StaffPortalScreen portal([&](const QString &path) { went << path; });
    ASSERT_TRUE(spinUntil([&] { return !went.isEmpty(); }));
    EXPECT_EQ(went, QStringList{QStringLiteral("/warehouse-staff/login")});
    EXPECT_EQ(sim_.requestCount("GET", QStringLiteral("/warehouse-staff/me")), 0);
}

} // namespace
