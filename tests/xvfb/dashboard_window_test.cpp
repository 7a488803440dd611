// The dashboard and the forecast page in the program's real window on an X
// server, signed in against the cloud stand-in to the demo pharmacy's three
// months of books: the dashboard is the first page after sign-in, its tiles
// show the books' figures and follow a sale and stock recorded meanwhile; a
// launcher card and a module link are reached by Tab and pressed with Enter;
// the forecast page shows the reorder plan and saves it as CSV by keys. Every
// control reached shows its focus frame, no text is cut and the Arabic is
// drawn joined. Pictures: <build>/tests/screenshots/xvfb/dashboard_*.png.

#include "acc/accounting_db.h"
#include "acc/parties_book.h"
#include "core/js/js_values.h"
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
#include "xvfb/demo_walk.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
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

class DashboardWindow : public test::DemoBooksWalk
{
};

// The tiles' figures as the books give them now: today's sales, the
// pharmacy's customers and this month's expenses through the store's own
// totals.
struct Expected
{
    QString todaySales;
    QString customers;
    QString monthExpenses;
    double monthExpensesAmount = 0;

    static Expected now(const js::Value &pid)
    {
        acc::AccountingDB &db = acc::AccountingDB::instance();
        const QDate today = QDate::currentDate();
        Expected e;
        e.todaySales = js::fmt(js::Value(db.totalSales(pid, test::dayRange(today, today))));
        e.customers = QString::number(acc::partiesBook().getCustomers(pid).size());
        e.monthExpensesAmount = db.totalExpenses(pid, test::dayRange(QDate(today.year(), today.month(), 1), today));
        e.monthExpenses = js::fmt(js::Value(e.monthExpensesAmount));
        return e;
    }
};

QString tileValue(DashboardScreen *page, int i)
{
    auto *tile = qobject_cast<KvStat *>(page->stats()->tiles().at(i).data());
    return tile ? tile->value() : QString();
}

// The title of the first line of the latest sales shown (lines replaced by
// a rebuild stay the page's children until deleted).
QString latestSale(DashboardScreen *page)
{
    QLayout *lines = page->activityBody()->layout();
    QLayoutItem *first = lines && lines->count() > 0 ? lines->itemAt(0) : nullptr;
    if (!first || !first->widget())
        return {};
    for (QLabel *l : first->widget()->findChildren<QLabel *>())
        if (l->text().startsWith(u"فاتورة بيع #"_s))
            return l->text();
    return {};
}

TEST_F(DashboardWindow, TheFirstPageFollowsTheBooksAndItsCardsAndThePlanWorkByKeys)
{
    ASSERT_NO_FATAL_FAILURE(startOnDemoBooks({&registerDashboardRoutes}));
    VamlorApp *window = window_;
    auto *page = test::waitForPage<DashboardScreen>(u"/app/dashboard"_s);
    ASSERT_TRUE(page) << "the dashboard is the first page after sign-in";

    // 1. The demo's figures, then a low item and a sale recorded meanwhile
    // show without any action.
    acc::AccountingDB &db = acc::AccountingDB::instance();
    const js::Value pid = models::CurrentSession::currentAccPid();
    const Expected opening = Expected::now(pid);
    ASSERT_TRUE(test::spinUntil([&] { return tileValue(page, 2) == opening.customers; }, test::kWalkLimitMs))
        << tileValue(page, 2).toStdString() << " customers, the books have " << opening.customers.toStdString();
    EXPECT_EQ(tileValue(page, 0), opening.todaySales);
    EXPECT_EQ(tileValue(page, 5), opening.monthExpenses);
    // Three months of sales: the week has best sellers, the shelves stock
    // (both read on the thread pool, "…" until then).
    EXPECT_TRUE(test::spinUntil([&] { return page->bestSellersGrid()->rowCount() > 0; }, test::kWalkLimitMs));
    ASSERT_TRUE(test::spinUntil([&] { return tileValue(page, 3) != u"…"_s; }, test::kWalkLimitMs));
    EXPECT_NE(tileValue(page, 3), u"0"_s);
    // The rent is paid on the first of every month.
    if (QDate::currentDate().day() > 1)
        EXPECT_GT(opening.monthExpensesAmount, 0);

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
    // Numbered after the demo's invoices, as the counter numbers a sale.
    const QString invoiceNo = db.nextInvoiceNumber(pid);
    sale.insert("invoiceNo"_L1, invoiceNo);
    sale.insert("items"_L1, js::List{line});
    sale.insert("totalAmount"_L1, 240);
    sale.insert("paidAmount"_L1, 240);
    sale.insert("paymentMethod"_L1, u"نقدي"_s);
    ASSERT_TRUE(db.addSale(sale));
    const Expected after = Expected::now(pid);
    ASSERT_NE(after.todaySales, opening.todaySales);
    ASSERT_TRUE(test::spinUntil([&] { return tileValue(page, 0) == after.todaySales; }, test::kWalkLimitMs))
        << tileValue(page, 0).toStdString() << ", the books say " << after.todaySales.toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return !page->alertsBody()->findChildren<DashLink *>().isEmpty(); }, 3000));
    // The newest of the latest sales.
    const QString newest = u"فاتورة بيع #"_s + invoiceNo;
    EXPECT_TRUE(test::spinUntil([&] { return latestSale(page) == newest; }, 3000)) << latestSale(page).toStdString();
    QTest::qWait(200);
    shot(window, u"page"_s);
    {
        SCOPED_TRACE("dashboard");
        test::expectTextsFit(page);
        test::expectGridFiguresFit(page);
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
    // The module cards are made once the page has painted the rest.
    ASSERT_TRUE(test::spinUntil([&] { return !page->modules().isEmpty(); }, test::kWalkLimitMs));
    DashLink *dose = page->modules().last()->links().first();
    ASSERT_TRUE(test::reach(dose));
    shot(window, u"module_link_focused"_s);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::reached(u"/app/dose-calculator"_s));

    // 4. The forecast page: the low item in the plan, saved as CSV by keys.
    auto *forecast = test::openPage<ForecastScreen>(u"/app/forecast"_s);
    ASSERT_TRUE(forecast);
    // Among the demo's own items below their minimum.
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
        EXPECT_FALSE(test::expectGridFiguresFit(forecast).isEmpty());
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
