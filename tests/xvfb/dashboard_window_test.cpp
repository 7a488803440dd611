// The dashboard and the forecast page in the program's real window on an X
// server, signed in against the cloud stand-in: the dashboard is the first
// page after sign-in and follows a sale and stock recorded meanwhile; a
// launcher card and a module link are reached by Tab and pressed with Enter;
// the forecast page shows the reorder plan and saves it as CSV by keys. Every
// control reached shows its focus frame, no text is cut and the Arabic is
// drawn joined. Pictures: <build>/tests/screenshots/xvfb/dashboard_*.png.

#include "acc/accounting_db.h"
#include "core/files/downloads.h"
#include "models/access/current_session.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/router/router.h"
#include "ui/screens/dashboard/dashboard_cards.h"
#include "ui/screens/dashboard/dashboard_routes.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/forecast/forecast_screen.h"
#include "xvfb/walk_support.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

void shot(QWidget *window, const QString &name)
{
    test::shoot(window, u"dashboard_"_s + name);
}

class DashboardWindow : public test::WindowWalk
{
};

TEST_F(DashboardWindow, TheFirstPageFollowsTheBooksAndItsCardsAndThePlanWorkByKeys)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerDashboardRoutes}));
    VamlorApp *window = window_;
    auto *page = test::waitForPage<DashboardScreen>(u"/app/dashboard"_s);
    ASSERT_TRUE(page) << "the dashboard is the first page after sign-in";

    // 1. A low item and a sale recorded meanwhile show without any action.
    acc::AccountingDB &db = acc::AccountingDB::instance();
    const js::Value pid = models::CurrentSession::currentAccPid();
    js::Record item;
    item.insert("pharmacyId"_L1, pid);
    item.insert("name"_L1, u"أموكسيسيلين 500 ملغ كبسولات"_s);
    item.insert("qty"_L1, 12);
    item.insert("reorderLevel"_L1, 15);
    item.insert("maxLevel"_L1, 40);
    item.insert("shelfLocation"_L1, u"أ-3"_s);
    item.insert("unitCostPrice"_L1, 80);
    item.insert("unitSalePrice"_L1, 120);
    const auto added = db.addStockItem(item);
    ASSERT_TRUE(added);
    js::Record line;
    line.insert("stockId"_L1, added.value().value("id"_L1));
    line.insert("name"_L1, u"أموكسيسيلين 500 ملغ كبسولات"_s);
    line.insert("qty"_L1, 2);
    line.insert("unitPrice"_L1, 120);
    js::Record sale;
    sale.insert("pharmacyId"_L1, pid);
    sale.insert("items"_L1, js::List{line});
    sale.insert("totalAmount"_L1, 240);
    sale.insert("paidAmount"_L1, 240);
    sale.insert("paymentMethod"_L1, u"نقدي"_s);
    ASSERT_TRUE(db.addSale(sale));
    auto *todaySales = qobject_cast<KvStat *>(page->stats()->tiles().at(0).data());
    ASSERT_TRUE(todaySales);
    ASSERT_TRUE(test::spinUntil([&] { return todaySales->value() == u"240.00"_s; }, test::kWalkLimitMs))
        << todaySales->value().toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return !page->alertsBody()->findChildren<DashLink *>().isEmpty(); }, 3000));
    QTest::qWait(200);
    shot(window, u"page"_s);
    {
        SCOPED_TRACE("dashboard");
        test::expectTextsFit(page);
        test::expectFramesOnPage(page, 6);
        test::expectJoinedInAppFont(page->font(), u"إجراءات سريعة — انقر لبدء العمل"_s);
    }

    // 2. The reports launcher by Tab and Enter.
    DashLauncherCard *reports = page->launchers().at(7);
    ASSERT_TRUE(test::reach(reports));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::reached(u"/app/reports"_s));

    // 3. Back on the dashboard, the dose calculator's link in its module card.
    page = test::openPage<DashboardScreen>(u"/app/dashboard"_s);
    ASSERT_TRUE(page);
    DashLink *dose = page->modules().last()->links().first();
    ASSERT_TRUE(test::reach(dose));
    shot(window, u"module_link_focused"_s);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::reached(u"/app/dose-calculator"_s));

    // 4. The forecast page: the low item in the plan, saved as CSV by keys.
    auto *forecast = test::openPage<ForecastScreen>(u"/app/forecast"_s);
    ASSERT_TRUE(forecast);
    // The demo books have items of their own below their minimum.
    const int low = test::gridColumn(forecast->planGrid(), 0).indexOf(u"أموكسيسيلين 500 ملغ كبسولات"_s);
    ASSERT_GE(low, 0);
    EXPECT_EQ(forecast->planGrid()->rows().at(low).at(1).plainText(), u"أ-3"_s);
    // Two sold in 30 days leave the ten on hand for 150 days: nothing to order yet.
    EXPECT_FALSE(test::gridColumn(forecast->suggestionsGrid(), 0).contains(u"أموكسيسيلين 500 ملغ كبسولات"_s));
    QTest::qWait(200);
    shot(window, u"forecast"_s);
    {
        SCOPED_TRACE("forecast");
        test::expectTextsFit(forecast);
    }
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(forecast->exportButton()));
    ASSERT_TRUE(test::toastShows(window, u"تم تصدير اقتراح الطلبية"_s)) << test::toastTexts(window).join(u'|').toStdString();
    const QStringList saved =
        QDir(files::downloadFolder()).entryList({u"reorder-plan-*.csv"_s}, QDir::Files, QDir::Time);
    ASSERT_FALSE(saved.isEmpty());
    QFile csv(QDir(files::downloadFolder()).filePath(saved.first()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.contains(u"\n\"أموكسيسيلين 500 ملغ كبسولات\",\"أ-3\",10.0,15.0,40.0,30.0,2400.0"_s))
        << text.toStdString();
    shot(window, u"forecast_exported"_s);
}

} // namespace
