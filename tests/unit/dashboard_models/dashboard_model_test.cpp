// The dashboard's figures: local days and months, which stock raises an
// alert, the latest sales and the week's best sellers as shown, the column
// rule, links that lead to real routes, and a page that follows the books.

#include "models/dashboard/dashboard_model.h"

#include "acc/acc_notifiers.h"
#include "acc/collection_keys.h"
#include "acc/lookup_warmup.h"
#include "acc/sales_book.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "models/router/route_table.h"
#include "support/acc_store_test.h"
#include "support/pool_hold.h"
#include "support/settle.h"
#include "support/signal_count.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace vamlor;
using namespace vamlor::test::accstore;
using namespace Qt::StringLiterals;
using acc::AccountingDB;
using models::DashboardFigures;
using models::DashboardModel;

namespace {

// Records these tests mean to be counted carry pharmacyId 7. A few are stored under 8, so a figure
// that comes out too high points to another pharmacy's books leaking in.
const js::Value kDashPid(7);

// Leaves out the items key altogether when no lines are given, and sets neither an invoice number
// nor a payment method. A plain sale therefore shows the fallbacks in the activity list: a title
// made from the id, and نقدي as the method.
js::Record dashSale(const QString &id, const QString &date, double total, const js::List &items = {})
{
    js::Record sale{{u"id"_s, id}, {u"pharmacyId"_s, 7}, {u"date"_s, date}, {u"totalAmount"_s, total}};
    if (!items.isEmpty())
        sale.insert(u"items"_s, items);
    return sale;
}

// The line has a name but no stock id, so best sellers add up by name here: أ sold as 2 and then
// as 4 makes 6.
js::Record soldLine(const QString &name, double qty)
{
    return js::Record{{u"name"_s, name}, {u"qty"_s, qty}};
}

// The model reads small sales books, expenses and customers as it is built, while stock and best
// sellers arrive later from the thread pool. A test must wait with stockIn or bestSellersIn before
// it checks those two, or it would be looking at placeholders. figures() reads everything in place
// and is the yardstick for what the pool delivers.
class DashboardModelTest : public StoreTest<>
{
protected:
    // The clock starts at 15 March 2026, 10:00 local time. The bounds in the tests follow from it:
    // today is the 15th, the week of best sellers reaches back to 8 March 10:00, and the month is
    // March.
    DashboardModelTest() : StoreTest(localMs(2026, 3, 15, 10, 0), 5) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        // The activity subtitles end their amount with the current symbol, so it is fixed before a
        // model is built.
        format::setCurrentCurrencySymbol(u"ل.س"_s);
    }

    // The list stands for the whole collection. A test that adds a sale later appends to its own
    // list and writes all of it again, and must then call tellChanged for an open model to follow.
    static void putSales(const QList<js::Record> &sales)
    {
        js::List list;
        for (const js::Record &r : sales)
            list.append(r);
        db().accWriteAll(AccountingDB::kSales(), list);
    }
    static void putStock(const char *text)
    {
        db().accWriteAll(AccountingDB::kStock(), json(text).toArray());
    }
    // Reads in the calling thread at the clock's present time, the stock and best sellers
    // included, so it needs no waiting and sees a clock moved a line earlier.
    DashboardFigures figures() const { return DashboardFigures::read(kDashPid, clock_.nowMs()); }
    // The stock's figures and the week's best sellers are read on the
    // thread pool.
    static bool stockIn(const DashboardModel &model)
    {
        // Needs a free pool: while a PoolHold is alive the reading cannot land, so tests release
        // the hold first. The result goes into ASSERT_TRUE, so a reading that does not arrive ends
        // the test there.
        return test::spinUntil([&] { return !model.stockPending(); });
    }
    static bool bestSellersIn(const DashboardModel &model)
    {
        return test::spinUntil([&] { return !model.bestSellersPending(); });
    }
    // A model does not rebuild inside the notice but on a later turn of the event loop, so the
    // events are run here before returning. Readings handed to the pool may still be outstanding
    // afterwards.
    static void tellChanged(const QString &key)
    {
        acc::BooksChange change;
        change.collections.insert(key, {});
        acc::AccNotifiers::instance().tellBooksChanged(change);
        QCoreApplication::processEvents();
    }
};

TEST_F(DashboardModelTest, TodayIsTheLocalDayFromMidnightToMidnight)
{
    // Just s2 and s3 count, 10.25 + 20 = 30.25. The amounts differ so much that a wrong sum tells
    // which sale slipped in: 1 for yesterday, 100 for tomorrow, 1000 for the unreadable date, 5
    // for the other pharmacy.
    putSales({
        dashSale(u"s1"_s, localIso(2026, 3, 14, 23, 59, 59, 999), 1),  // yesterday
        dashSale(u"s2"_s, localIso(2026, 3, 15, 0, 0, 0), 10.25),      // first instant of today
        dashSale(u"s3"_s, localIso(2026, 3, 15, 23, 59, 59, 999), 20), // last instant of today
        dashSale(u"s4"_s, localIso(2026, 3, 16, 0, 0, 0), 100),        // tomorrow
        dashSale(u"s5"_s, u"not a date"_s, 1000),
        js::Record{{u"id"_s, u"other"_s}, {u"pharmacyId"_s, 8}, {u"date"_s, localIso(2026, 3, 15, 9)},
                   {u"totalAmount"_s, 5}},
    });
    const DashboardFigures f = figures();
    EXPECT_EQ(f.todayCount, 2);
    EXPECT_DOUBLE_EQ(f.todaySales, 30.25);
    // No wait is needed for these two tiles, as books this short have their sales figures read
    // during construction.
    const DashboardModel model(kDashPid);
    EXPECT_EQ(model.tiles().at(0).value, u"30.25"_s);
    EXPECT_EQ(model.tiles().at(1).value, u"2"_s);

    // The sale a millisecond before midnight belongs to the day it closes.
    clock_.setMs(localMs(2026, 3, 14, 8));
    // Today is now the 14th, which holds s1 alone; s2, at the midnight that ends it, already
    // belongs to the next day.
    EXPECT_EQ(figures().todayCount, 1);
    EXPECT_DOUBLE_EQ(figures().todaySales, 1);
}

TEST_F(DashboardModelTest, LatestSalesAreTheSixNewestWithTheirNumberTotalAndMethod)
{
    // Exactly six sales are stored, so this test settles order and wording. The cut to six shows
    // in the next test, which stores sixteen.
    QList<js::Record> sales;
    js::Record numbered = dashSale(u"sl-1"_s, localIso(2026, 3, 15, 9, 5), 1500);
    numbered.insert(u"invoiceNo"_s, u"INV-9"_s);
    numbered.insert(u"paymentMethod"_s, u"بطاقة"_s);
    sales << numbered << dashSale(u"ab12cd34"_s, u"junk"_s, 2.5) << dashSale(u"ab1"_s, localIso(2026, 3, 15, 8), 0);
    // An id longer than four characters shows its last four, so more0 appears as ore0. The three
    // share one date to test ties.
    for (int i = 0; i < 3; ++i)
        sales << dashSale(u"more"_s + QString::number(i), localIso(2026, 3, 1), 1);
    putSales(sales);
    DashboardModel model(kDashPid);
    const QList<models::DashboardActivity> items = model.activity();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items.at(0).title, u"فاتورة بيع #INV-9"_s);
    // The total has two decimals and the currency symbol, then the payment method. A sale without
    // a method shows نقدي, as the last item does.
    EXPECT_EQ(items.at(0).subtitle, u"1500.00 ل.س — بطاقة"_s);
    EXPECT_EQ(items.at(0).time, js::shortTime(js::Value(localIso(2026, 3, 15, 9, 5))));
    // No invoice number: the id, or its last four when longer.
    EXPECT_EQ(items.at(1).title, u"فاتورة بيع #ab1"_s);
    // Equal dates keep their stored order.
    EXPECT_EQ(items.at(2).title, u"فاتورة بيع #ore0"_s);
    EXPECT_EQ(items.at(4).title, u"فاتورة بيع #ore2"_s);
    // An unreadable date still lists the sale, after those with a date.
    EXPECT_EQ(items.at(5).title, u"فاتورة بيع #cd34"_s);
    EXPECT_EQ(items.at(5).subtitle, u"2.50 ل.س — نقدي"_s);
}

// Sales that came down from the server keep its order (oldest first, after
// the sales made here that it had not yet): the newest are listed by their
// date wherever they stand.
TEST_F(DashboardModelTest, LatestSalesAreTheNewestByDateWhereverTheyAreStored)
{
    // The newest sale is stored first, at 9:30, and the next newest stand at the end of the list,
    // so neither taking the first six nor the last six would give the right answer.
    QList<js::Record> sales{dashSale(u"offline"_s, localIso(2026, 3, 15, 9, 30), 5)};
    for (int d = 1; d <= 8; ++d)
        sales << dashSale(u"old"_s + QString::number(d), localIso(2026, 3, d, 12), 1);
    for (int m = 0; m < 7; ++m)
        sales << dashSale(u"on"_s + QString::number(m) + u"xx"_s, localIso(2026, 3, 15, 9, m), 2);
    putSales(sales);
    QStringList titles;
    for (const models::DashboardActivity &a : DashboardModel(kDashPid).activity())
        titles << a.title;
    // The 9:30 sale leads, followed by 9:06 down to 9:02. Those of 9:01 and 9:00 and the eight
    // older ones fall off the end.
    EXPECT_EQ(titles, (QStringList{u"فاتورة بيع #line"_s, u"فاتورة بيع #n6xx"_s, u"فاتورة بيع #n5xx"_s,
                                   u"فاتورة بيع #n4xx"_s, u"فاتورة بيع #n3xx"_s, u"فاتورة بيع #n2xx"_s}));
    // The count is not held to the six that are listed: the offline sale and the seven made from
    // 9:00 to 9:06 are all of today.
    EXPECT_EQ(figures().todayCount, 8);
}

TEST_F(DashboardModelTest, OnlyStockThatNeedsActionRaisesAnAlert)
{
    const qint64 in10Days = localMs(2026, 3, 25);
    const QString soon = QDateTime::fromMSecsSinceEpoch(in10Days).date().toString(Qt::ISODate);
    // Each item varies one condition. The flag alone is enough with 40 in hand, an empty item
    // without level or flag raises nothing, and loose units count as stock when qty is 0. A single
    // arg call fills both places marked %1.
    putStock(QStringLiteral(R"([
      {"id":"low","pharmacyId":7,"name":"a","qty":2,"reorderLevel":5},
      {"id":"nolevel","pharmacyId":7,"name":"b","qty":0},
      {"id":"flag","pharmacyId":7,"name":"c","qty":40,"needsReorder":true},
      {"id":"exp","pharmacyId":7,"name":"d","qty":3,"expiryDate":"%1"},
      {"id":"expEmpty","pharmacyId":7,"name":"e","qty":0,"looseQty":0,"expiryDate":"%1"},
      {"id":"loose","pharmacyId":7,"name":"f","qty":0,"looseQty":4},
      {"id":"far","pharmacyId":8,"name":"g","qty":1,"reorderLevel":9}
    ])")
                 .arg(soon)
                 .toUtf8()
                 .constData());
    DashboardModel model(kDashPid);
    ASSERT_TRUE(stockIn(model));
    const DashboardFigures &f = model.figures();
    EXPECT_EQ(f.inStock, 4);        // low, flag, exp, loose
    EXPECT_EQ(f.lowStockAlerts, 2); // low, flag; "nolevel" has neither level nor flag
    EXPECT_EQ(f.expiryAlerts, 1);   // "expEmpty" holds nothing
    // The tile adds the two stock figures, 2 + 1. It is not the number of alert lines, which is
    // also three here because of the till.
    EXPECT_EQ(model.tiles().at(4).value, u"3"_s);
    const QList<models::DashboardAlert> alerts = model.alerts();
    ASSERT_EQ(alerts.size(), 3);
    EXPECT_EQ(alerts.at(0).text, u"2 صنف وصل حد إعادة الطلب."_s);
    EXPECT_EQ(alerts.at(0).link, (models::DashboardLink{u"عرض"_s, u"/app/stock"_s}));
    EXPECT_EQ(alerts.at(1).text, u"1 صنف قارب انتهاء الصلاحية (خلال 30 يومًا)."_s);
    EXPECT_EQ(alerts.at(1).link.route, u"/app/expiry"_s);
    // No till session was stored, and goods are in stock; the alert needs both, as the next test
    // shows.
    EXPECT_EQ(alerts.at(2).text, u"لا توجد جلسة كاشير مفتوحة."_s);
    EXPECT_EQ(alerts.at(2).link, (models::DashboardLink{u"افتح جلسة"_s, u"/app/till"_s}));
}

TEST_F(DashboardModelTest, WithNothingInStockTheMissingTillRaisesNoAlert)
{
    putStock(R"([{"id":"x","pharmacyId":7,"name":"a","qty":0,"looseQty":0}])");
    DashboardModel model(kDashPid);
    // Without this wait the empty alert list would prove nothing, since the stock would not have
    // been read.
    ASSERT_TRUE(stockIn(model));
    EXPECT_TRUE(model.alerts().isEmpty());
    EXPECT_TRUE(model.activity().isEmpty());
    EXPECT_TRUE(model.bestSellers().isEmpty());
}

TEST_F(DashboardModelTest, MonthExpensesAreThoseOfTheLocalMonth)
{
    js::List expenses;
    // The amount is taken as a js::Value so that one expense can hold its amount as text.
    auto expense = [&](const QString &id, const QString &date, const js::Value &amount) {
        expenses.append(js::Record{{u"id"_s, id}, {u"pharmacyId"_s, 7}, {u"date"_s, date}, {u"amount"_s, amount}});
    };
    expense(u"e1"_s, localIso(2026, 2, 28, 23, 59, 59), 1000); // last month
    expense(u"e2"_s, localIso(2026, 3, 1, 0, 0, 0), 12.5);
    // An amount stored as text counts like a number: 12.5 + 7.25 = 19.75. The bounds are the
    // month's first instant and its last day, so this expense counts although it lies ahead of the
    // clock.
    expense(u"e3"_s, localIso(2026, 3, 31, 23, 59), u"7.25"_s);
    expense(u"e4"_s, u"?"_s, 50);
    db().accWriteAll(AccountingDB::kExpenses(), expenses);
    DashboardModel model(kDashPid);
    EXPECT_DOUBLE_EQ(model.figures().monthExpenses, 19.75);
    EXPECT_EQ(model.tiles().at(5).value, u"19.75"_s);
}

TEST_F(DashboardModelTest, BestSellersAreTheWeeksWithNamesCutForTheirColumn)
{
    const QString name27 = QString(27, u'ب');
    const QString name26 = QString(26, u'ج');
    // The week is counted back from the clock's time of day, not from midnight, and leaves out its
    // own first instant: 8 March 10:00:00.000 is out, one millisecond later is in. So name26 gets
    // 2.5 + 1 = 3.5, and the 99 counts nowhere.
    putSales({
        dashSale(u"s1"_s, localIso(2026, 3, 14), 1, {soldLine(name27, 3), soldLine(name26, 2.5)}),
        dashSale(u"s2"_s, localIso(2026, 3, 8, 10), 1, {soldLine(u"قديم"_s, 99)}), // exactly a week ago
        dashSale(u"s3"_s, localIso(2026, 3, 8, 10, 0, 0, 1), 1, {soldLine(name26, 1)}),
    });
    DashboardModel model(kDashPid);
    ASSERT_TRUE(bestSellersIn(model));
    const QList<models::DashboardBestSeller> best = model.bestSellers();
    ASSERT_EQ(best.size(), 2);
    EXPECT_EQ(best.at(0).name, name26);
    EXPECT_EQ(best.at(0).quantity, u"3.5×"_s);
    // A name of 26 characters still fits whole. At 27 it is cut to 23 characters and an ellipsis,
    // 24 in all.
    EXPECT_EQ(best.at(1).name, name27.left(23) + u"…"_s);
    EXPECT_EQ(best.at(1).quantity, u"3×"_s);
}

TEST_F(DashboardModelTest, EqualBestSellersKeepTheOrderTheyWereFirstSold)
{
    // All three names total 2. First sold means first in stored order: s1 stands first though it
    // is dated a day after s2, so ب leads. Order by date or by name would put أ first.
    putSales({
        dashSale(u"s1"_s, localIso(2026, 3, 15, 9), 1, {soldLine(u"ب"_s, 2), soldLine(u"أ"_s, 1)}),
        dashSale(u"s2"_s, localIso(2026, 3, 14, 9), 1, {soldLine(u"أ"_s, 1), soldLine(u"ج"_s, 2)}),
    });
    DashboardModel model(kDashPid);
    ASSERT_TRUE(bestSellersIn(model));
    QStringList names;
    for (const models::DashboardBestSeller &b : model.bestSellers())
        names << b.name;
    EXPECT_EQ(names, (QStringList{u"ب"_s, u"أ"_s, u"ج"_s}));
}

TEST_F(DashboardModelTest, KeptSalesFiguresGiveWayToASaleLeavingTheWeekOrANewDay)
{
    // Read once, the sales' figures are kept across changes of other books;
    // time moving on still drops a sale that left the week, and a new day
    // starts today's figures afresh.
    putSales({dashSale(u"s1"_s, localIso(2026, 3, 15, 9), 5, {soldLine(u"أ"_s, 1)}),
              dashSale(u"s2"_s, localIso(2026, 3, 8, 10, 30), 1, {soldLine(u"ب"_s, 4)})});
    DashboardModel model(kDashPid);
    ASSERT_TRUE(bestSellersIn(model));
    ASSERT_EQ(model.bestSellers().size(), 2);
    // At 10:00 the week began on 8 March at 10:00 and held s2, sold at 10:30. An hour later it
    // begins at 11:00, and s2 has left although no book changed.
    clock_.setMs(localMs(2026, 3, 15, 11));
    model.rebuild();
    // The earlier best sellers stay on show until the new reading lands, so the wait is for the
    // shorter list itself.
    ASSERT_TRUE(test::spinUntil([&] { return model.bestSellers().size() == 1; }));
    EXPECT_EQ(model.bestSellers().at(0).name, u"أ"_s);
    EXPECT_EQ(model.figures().todayCount, 1);
    clock_.setMs(localMs(2026, 3, 16, 8));
    model.rebuild();
    // Today's count is right as soon as rebuild returns; only the best sellers have to be waited
    // for.
    EXPECT_EQ(model.figures().todayCount, 0);
}

TEST_F(DashboardModelTest, SalesDatedWithinAgreesWithReadingEverySale)
{
    // Sales in stored order across days, zones' midnights and junk dates:
    // the lookup by day gives what a walk over all sales gives, in order.
    QList<js::Record> sales;
    for (int i = 0; i < 60; ++i) {
        // The remainder is taken before the addition, so steps of 37 hours wrap round within 20
        // days. Sale 12 falls 444 hours in, while step 13 would be 481 and wraps to 1. Stored
        // order is therefore not date order, which a lookup sorted by day could otherwise hide.
        const qint64 ms = localMs(2026, 3, 1) + qint64(i) * 37 * 3'600'000 % (20LL * 86'400'000);
        sales << dashSale(u"d"_s + QString::number(i), i % 13 == 0 ? u"bad"_s : js::toIsoJs(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)), i);
    }
    putSales(sales);
    // Both ends of a range are included, hence the - 1 that stops the first at its day's last
    // millisecond. The third ends at the instant where sale 0 would fall, but that one has a junk
    // date, so its expected list is empty.
    const QList<std::pair<qint64, qint64>> ranges{
        {localMs(2026, 3, 3), localMs(2026, 3, 4) - 1},
        {localMs(2026, 3, 10, 12), std::numeric_limits<qint64>::max() / 2},
        {localMs(2026, 2, 1), localMs(2026, 3, 1)},
    };
    for (const auto &[from, until] : ranges) {
        QStringList expected;
        for (const js::Value &v : db().getSales(kDashPid)) {
            const double t = js::jsTime(v.toMap().value(u"date"_s));
            if (t >= double(from) && t <= double(until))
                expected << js::jsStr(v.toMap().value(u"id"_s));
        }
        QStringList got;
        for (const js::Value &v : db().salesDatedWithin(kDashPid, double(from), double(until)))
            got << js::jsStr(v.toMap().value(u"id"_s));
        // Comparing the lists of ids checks the order as well as the choice of sales.
        EXPECT_EQ(got, expected) << from;
    }
}

TEST_F(DashboardModelTest, ColumnsFollowThePageWidth)
{
    struct Case
    {
        double width;
        int columns;
        bool beside;
    };
    // The limits belong to the narrower layout: exactly 1000 still gives two columns and exactly
    // 1300 still three. The panels go side by side at the same width that brings the third column.
    for (const Case &c : {Case{600, 2, false}, Case{1000, 2, false}, Case{1000.5, 3, true}, Case{1001, 3, true},
                          Case{1300, 3, true}, Case{1300.5, 4, true}, Case{2000, 4, true}}) {
        EXPECT_EQ(DashboardModel::columnsFor(c.width), c.columns) << c.width;
        EXPECT_EQ(DashboardModel::sideBySide(c.width), c.beside) << c.width;
    }
}

TEST_F(DashboardModelTest, EveryCardAndLinkLeadsToARouteOfTheFrame)
{
    const models::RouteTable routes = models::RouteTable::app();
    QStringList targets;
    for (const models::LauncherCard &card : DashboardModel::launcherCards())
        targets << card.route;
    int links = 0;
    for (const models::ModuleCard &card : DashboardModel::moduleCards())
        for (const models::DashboardLink &link : card.links) {
            targets << link.route;
            ++links;
        }
    // The counts are pinned so that an emptied list cannot pass the route check below unnoticed.
    // Adding or removing a card or link means changing them here.
    EXPECT_EQ(DashboardModel::launcherCards().size(), 8);
    EXPECT_EQ(DashboardModel::moduleCards().size(), 8);
    EXPECT_EQ(links, 30);
    for (const QString &route : targets)
        EXPECT_TRUE(routes.find(route).has_value()) << route.toStdString();
}

TEST_F(DashboardModelTest, FiguresChangeWhenTheBooksDoWithoutAnyActionOnThePage)
{
    DashboardModel model(kDashPid);
    EXPECT_EQ(model.figures().todayCount, 0);
    // Both first readings must land before counting begins, or their own changed signals would be
    // added to the one expected.
    ASSERT_TRUE(stockIn(model));
    ASSERT_TRUE(bestSellersIn(model));
    // The stock and the best sellers read again after the pull land on
    // their own turns, held back here so that the count is of the rebuilds.
    test::PoolHold hold;
    const test::Count changed(&model, &DashboardModel::changed);

    // Another device's sale arrives: the pull applies it and says so.
    db().accWriteAllLocal(AccountingDB::kSales(), js::List{dashSale(u"far"_s, localIso(2026, 3, 15, 9), 40)});
    // Raising the revision only schedules the rebuild, so the count is still 0 on the next line
    // and becomes 1 once the events have run.
    acc::AccNotifiers::instance().raiseRemoteRevision();
    EXPECT_EQ(model.figures().todayCount, 0) << "read once, after the notices of this turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model.figures().todayCount, 1);
    EXPECT_EQ(model.tiles().at(0).value, u"40.00"_s);

    // A change notice the page does not show leaves it as it is.
    acc::BooksChange unrelated;
    // The filter goes by collection key alone; the entries here name no records.
    unrelated.collections.insert(acc::CollectionKeys::kJournal(), {});
    EXPECT_FALSE(DashboardModel::concerns(unrelated));
    for (const QString &key : {acc::CollectionKeys::kSales(), acc::CollectionKeys::kStock(),
                               acc::CollectionKeys::kCustomers(), acc::CollectionKeys::kExpenses(),
                               acc::CollectionKeys::kTill()}) {
        acc::BooksChange change;
        change.collections.insert(key, {});
        EXPECT_TRUE(DashboardModel::concerns(change)) << key.toStdString();
    }
}

TEST_F(DashboardModelTest, StockFiguresReadAwayAreThoseOfTheBooksAndFollowAChangeAfterOpening)
{
    const QString soon = QDateTime::fromMSecsSinceEpoch(localMs(2026, 3, 20)).date().toString(Qt::ISODate);
    const auto stock = [&soon](int lowQty) {
        // The other pharmacy's item and the empty one must not count, which leaves low and exp in
        // stock. Only the quantity of low changes from one write to the next.
        return json(QStringLiteral(R"([
          {"id":"low","pharmacyId":7,"name":"a","qty":%2,"reorderLevel":5},
          {"id":"exp","pharmacyId":7,"name":"b","qty":3,"expiryDate":"%1"},
          {"id":"none","pharmacyId":7,"name":"c","qty":0},
          {"id":"far","pharmacyId":8,"name":"d","qty":1,"reorderLevel":9}
        ])")
                        .arg(soon)
                        .arg(lowQty)
                        .toUtf8()
                        .constData())
            .toArray();
    };
    const auto same = [this](const DashboardFigures &shown) {
        const DashboardFigures here = figures();
        EXPECT_EQ(shown.inStock, here.inStock);
        EXPECT_EQ(shown.lowStockAlerts, here.lowStockAlerts);
        EXPECT_EQ(shown.expiryAlerts, here.expiryAlerts);
    };
    const auto stockChanged = [] { tellChanged(acc::CollectionKeys::kStock()); };
    db().accWriteAll(AccountingDB::kStock(), stock(2));
    // The hold comes before the model, so that the reading started by the constructor cannot
    // finish before the placeholders are checked.
    test::PoolHold hold;
    DashboardModel model(kDashPid);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.stockPending()) << "the stock is walked on the pool, not on the interface thread";
    EXPECT_EQ(model.tiles().at(3).value, u"…"_s);
    EXPECT_EQ(model.tiles().at(2).value, u"0"_s) << "the rest of the page shows at once";
    hold.release();
    ASSERT_TRUE(stockIn(model));
    same(model.figures());
    EXPECT_EQ(model.tiles().at(3).value, u"2"_s);
    EXPECT_EQ(model.tiles().at(4).value, u"2"_s);

    // A purchase fills the low item after the page opened; while the stock
    // is read again the figures read before stay, and a reading overtaken by
    // a later change is dropped.
    {
        // The hold lasts to the end of this block, so all three changes are announced before a
        // reading can land. Only the last, with 30 in hand against a level of 5, may decide what
        // is shown.
        test::PoolHold again;
        db().accWriteAllLocal(AccountingDB::kStock(), stock(20));
        stockChanged();
        db().accWriteAllLocal(AccountingDB::kStock(), stock(1));
        stockChanged();
        EXPECT_EQ(model.tiles().at(4).value, u"2"_s);
        db().accWriteAllLocal(AccountingDB::kStock(), stock(30));
        stockChanged();
    }
    // Waits for the figure of the last write, because the old figures stay visible until then. The
    // expiring item alone is left, so the tile goes from 2 to 1.
    ASSERT_TRUE(test::spinUntil([&] { return model.figures().lowStockAlerts == 0; }));
    same(model.figures());
    EXPECT_EQ(model.tiles().at(4).value, u"1"_s);
}

// Right after start-up the sales' lookup by day may not be built yet: on
// long books the page waits for the pool to build it, "…" in the day's
// tiles and the latest sales meanwhile, and then shows what a page opened
// afterwards shows.
TEST_F(DashboardModelTest, TheDaysSalesOfLongBooksWaitForTheirLookupBuiltOnThePool)
{
    QList<js::Record> sales;
    // Running up to and including the limit gives one sale more than a single step indexes, before
    // today's two are added. The days cycle through 1 to 28 February, so none of these touches
    // today's figures.
    for (int i = 0; i <= int(acc::LookupWarmup::kIndexedInAStep); ++i)
        sales.append(dashSale(u"old%1"_s.arg(i), localIso(2026, 2, 1 + i % 28, 9), 1));
    sales.append(dashSale(u"t1"_s, localIso(2026, 3, 15, 8), 250));
    sales.append(dashSale(u"t2"_s, localIso(2026, 3, 15, 9), 125.5));
    putSales(sales);
    // The premise of the test: if the lookup were already built, the page would have nothing to
    // wait for.
    ASSERT_TRUE(acc::LookupWarmup::wouldWait(db(), acc::SalesBook::dayLookups()));

    // Held in an optional so that reset() can end the hold in mid-test, while the model lives on.
    std::optional<test::PoolHold> hold(std::in_place);
    DashboardModel model(kDashPid);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.salesPending());
    EXPECT_TRUE(acc::LookupWarmup::wouldWait(db(), acc::SalesBook::dayLookups()))
        << "the lookup is built on the pool, not on the interface thread";
    EXPECT_EQ(model.tiles().at(0).value, u"…"_s);
    EXPECT_EQ(model.tiles().at(1).value, u"…"_s);
    EXPECT_EQ(model.activityEmptyText(), u"…"_s);
    EXPECT_EQ(model.tiles().at(2).value, u"0"_s) << "the rest of the page shows at once";

    hold.reset();
    ASSERT_TRUE(test::spinUntil([&] { return !model.salesPending(); }));
    // Opened once the lookup exists, this model has its sales at once and serves as the reference
    // for the one that waited.
    const DashboardModel after(kDashPid);
    EXPECT_FALSE(after.salesPending());
    // The day's two tiles.
    const auto days = [](const DashboardModel &m) { return QStringList{m.tiles().at(0).value, m.tiles().at(1).value}; };
    EXPECT_EQ(days(model), days(after));
    EXPECT_EQ(model.tiles().at(1).value, u"2"_s);
    EXPECT_EQ(model.activity(), after.activity());
    EXPECT_EQ(model.activity().size(), 6);
}

TEST_F(DashboardModelTest, BestSellersReadAwayAreThoseOfTheBooksAndFollowASaleAfterOpening)
{
    QList<js::Record> sales{
        dashSale(u"s1"_s, localIso(2026, 3, 15, 9), 12, {soldLine(u"أ"_s, 2), soldLine(u"ب"_s, 5)}),
        dashSale(u"s2"_s, localIso(2026, 3, 12, 9), 3, {soldLine(u"أ"_s, 4), soldLine(u"ج"_s, 1)}),
        dashSale(u"old"_s, localIso(2026, 3, 1, 9), 9, {soldLine(u"د"_s, 50)}),
    };
    // Within the week أ has 2 + 4 = 6, ب 5 and ج 1. The 50 of د were sold on 1 March and are left
    // out, yet that sale still appears in the activity list, which has no such limit.
    putSales(sales);
    test::PoolHold hold;
    DashboardModel model(kDashPid);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.bestSellersPending()) << "the week's lines are read on the pool, not on the interface thread";
    EXPECT_TRUE(model.bestSellers().isEmpty());
    EXPECT_EQ(model.bestSellersEmptyText(), u"…"_s) << "not yet read is not nothing sold";
    EXPECT_EQ(model.tiles().at(1).value, u"1"_s) << "the rest of the page shows at once";
    EXPECT_EQ(model.activity().size(), 3);
    hold.release();
    ASSERT_TRUE(bestSellersIn(model));
    EXPECT_EQ(model.figures().bestSellers, figures().bestSellers);
    EXPECT_EQ(model.figures().bestSellers,
              (QList<std::pair<QString, double>>{{u"أ"_s, 6}, {u"ب"_s, 5}, {u"ج"_s, 1}}));
    EXPECT_EQ(model.bestSellersEmptyText(), DashboardModel::noBestSellersText());

    // Sales made after the page opened: while the week is read again the
    // best sellers read before stay, and a reading overtaken by a later sale
    // is dropped.
    {
        // The two sales are announced while the pool is held. The first lifts ج from 1 to 8, the
        // second ب from 5 to 9.
        test::PoolHold again;
        sales << dashSale(u"s3"_s, localIso(2026, 3, 15, 9, 30), 1, {soldLine(u"ج"_s, 7)});
        putSales(sales);
        tellChanged(acc::CollectionKeys::kSales());
        EXPECT_EQ(model.figures().todayCount, 2) << "today's figures follow at once";
        EXPECT_EQ(model.bestSellers().at(0).name, u"أ"_s);
        sales << dashSale(u"s4"_s, localIso(2026, 3, 15, 9, 40), 1, {soldLine(u"ب"_s, 4)});
        putSales(sales);
        tellChanged(acc::CollectionKeys::kSales());
    }
    // Having ب in front tells the last reading from the others: before these sales أ led with 6,
    // and after the first alone ج would lead with 8.
    ASSERT_TRUE(test::spinUntil([&] { return model.figures().bestSellers.size() == 3 &&
                                             model.figures().bestSellers.at(0).first == u"ب"_s; }));
    EXPECT_EQ(model.figures().bestSellers, figures().bestSellers);
    EXPECT_EQ(model.figures().bestSellers,
              (QList<std::pair<QString, double>>{{u"ب"_s, 9}, {u"ج"_s, 8}, {u"أ"_s, 6}}));
}

} // namespace
