/*
 * Checks the report figures computed from a small set of books, and the tabs built from them. A
 * test puts stock, sales and returns into the store with the fixture's helpers, passes the store
 * and a context to computeFigures, then reads the figures directly or hands them to a tab builder
 * and reads its cells. The books must be complete before computeFigures runs, because later writes
 * do not reach figures already returned. The clock stands at 18 November 2026, and the expected
 * day counts, weeks and expiry states follow from that date.
 */
#include "reports_fixture.h"

#include "acc/views/sale_view.h"
#include "models/reports/own_tabs.h"

namespace vamlor::test::reports {
namespace {

using rep::ReportTable;

class ForecastTest : public ReportsTest<>
{};

// The stock-out table of the overview: 10 sold in a 5-day range is 2 a day.
struct ForecastCase
{
    // Becomes the suffix of the test name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char *name;
    double stock;
    const char *left; // "" when the item is not forecast
    rep::Argb color;
};

// The parameterised base gives the test body GetParam while the store and clock are set up as in
// the plain fixtures.
class ForecastRowTest : public ReportsTest<::testing::TestWithParam<ForecastCase>>
{};

TEST_P(ForecastRowTest, ShowsDaysLeftAtTheRangeRate)
{
    const ForecastCase &c = GetParam();
    addStock(QStringLiteral("s1"), QStringLiteral("Panadol"), c.stock, 10);
    addSale(QStringLiteral("a"), localIso(2026, 11, 14, 9), {{QStringLiteral("s1"), QStringLiteral("Panadol"), 6, 5, 30}}, 30);
    addSale(QStringLiteral("b"), localIso(2026, 11, 18, 9), {{QStringLiteral("s1"), QStringLiteral("Panadol"), 4, 5, 20}}, 20);
    // A return does not lower the sold quantity of the forecast.
    addReturn(QStringLiteral("r"), localIso(2026, 11, 18, 9), {{QStringLiteral("s1"), QStringLiteral("Panadol"), 4, 5, 20}}, 20);
    // Both bounds belong to the range: the sales of the 14th and of the 18th count, and so do both
    // days.
    const rep::ReportFigures f = rep::computeFigures(db(), ctx(QStringLiteral("2026-11-14"), QStringLiteral("2026-11-18")));
    if (QString::fromUtf8(c.left).isEmpty()) {
        EXPECT_TRUE(f.forecast.isEmpty());
        return;
    }
    // This context has no range, yet the rate below is still that of the five days: it travels
    // inside the figures and is not worked out again from the context.
    const rep::ReportTab tab = rep::buildOverviewTab(f, ctx());
    const ReportTable &t = tab.tables.first();
    ASSERT_EQ(t.rows.size(), 1);
    EXPECT_EQ(t.rows[0][2].text, QStringLiteral("2.00"));
    EXPECT_EQ(t.rows[0][3].text, QString::fromUtf8(c.left));
    EXPECT_EQ(t.rows[0][3].color, c.color);
    EXPECT_EQ(t.rows[0][3].weight, 700);
}

// Days left are stock / 2: 4 gives 2, 7 gives 3.5 shown cut down to 3, and 0.5 gives a quarter of
// a day, worded as less than one. The limit of 14 days is inclusive: 28 / 2 = 14 is still listed,
// while 28.02 / 2 = 14.01 drops out of the forecast.
INSTANTIATE_TEST_SUITE_P(Forecast, ForecastRowTest,
                         ::testing::Values(ForecastCase{"TwoDaysRed", 4, "2 يوم", 0xFFD32F2F},
                                           ForecastCase{"ThreeAndAHalfOrange", 7, "3 يوم", 0xFFFF9800},
                                           ForecastCase{"UnderADay", 0.5, "أقل من يوم", 0xFFD32F2F},
                                           ForecastCase{"ExactlyFourteenDays", 28, "14 يوم", 0xFFFF9800},
                                           ForecastCase{"PastFourteenDays", 28.02, "", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ForecastTest, KeepsTheTenSoonestAndSkipsVanishedItems)
{
    // Item i has 12 - i in stock, so at one sold a day it lasts 12 - i days. All twelve are within
    // the 14-day limit, which leaves the cap of ten as the reason for dropping any.
    for (int i = 0; i < 12; ++i)
        addStock(QStringLiteral("s%1").arg(i), QStringLiteral("item %1").arg(i), 12 - i, 1);
    QList<Line> lines;
    for (int i = 0; i < 12; ++i)
        lines.append({QStringLiteral("s%1").arg(i), QStringLiteral("item %1").arg(i), 30, 1, 30});
    // Sold as much as the others but absent from the stock, so there is no quantity to divide and
    // it takes no place among the ten.
    lines.append({QStringLiteral("gone"), QStringLiteral("gone"), 30, 1, 30});
    addSale(QStringLiteral("a"), localIso(2026, 11, 10, 9), lines, 390);
    const rep::ReportFigures f = rep::computeFigures(db(), ctx());
    // No range: 30 days, one a day.
    ASSERT_EQ(f.forecast.size(), 10);
    // Soonest first: item 11 has 1 day left and item 2 has 10. Items 0 and 1, with 12 and 11 days,
    // are cut off.
    EXPECT_EQ(f.forecast.first().name, QStringLiteral("item 11"));
    EXPECT_EQ(f.forecast.last().name, QStringLiteral("item 2"));
}

class TallyTest : public ReportsTest<>
{};

// For Brufen the sales add 2 and 3 pieces and the return takes 2 away: quantity 3, revenue 300 +
// 450 - 300 = 450, cost 80 + 120 - 80 = 120 at the stock cost of 40.
TEST_F(TallyTest, SalesAddAndReturnsSubtractWithTheirCosts)
{
    addStock(QStringLiteral("s1"), QStringLiteral("Brufen"), 50, 40, QStringLiteral("مسكنات"));
    // lineTotal 0: the value is |qty| x unitPrice; no unitCost: the stock cost.
    addSale(QStringLiteral("a"), localIso(2026, 11, 16, 9), {{QStringLiteral("s1"), QStringLiteral("Brufen"), 2, 150, 0}}, 300);
    addSale(QStringLiteral("b"), localIso(2026, 11, 16, 9), {{QStringLiteral("s1"), QStringLiteral("Brufen"), 3, 150, 450}}, 450);
    addReturn(QStringLiteral("r"), localIso(2026, 11, 17, 9), {{QStringLiteral("s1"), QStringLiteral("Brufen"), 2, 150, 0}}, 300);
    // A stored unitCost of 0 costs 0 even though the item has a cost.
    addSale(QStringLiteral("c"), localIso(2026, 11, 17, 9), {{QStringLiteral("s1"), QString(), 1, 90, 90, 0.0}}, 90);
    const rep::ReportFigures f = rep::computeFigures(db(), ctx(QStringLiteral("2026-11-01"), QStringLiteral("2026-11-18")));
    // The last sale's line has the stock id of Brufen but no name. It gets a tally of its own
    // under the unknown-item label, so the name is not looked up in the stock.
    ASSERT_EQ(f.tallies.list().size(), 2);
    const rep::ItemTally &brufen = f.tallies.list().at(0);
    EXPECT_EQ(brufen.name, QStringLiteral("Brufen"));
    EXPECT_DOUBLE_EQ(brufen.qty, 3);
    EXPECT_DOUBLE_EQ(brufen.revenue, 450);
    EXPECT_DOUBLE_EQ(brufen.cost, 120);
    const rep::ItemTally &unknown = f.tallies.list().at(1);
    EXPECT_EQ(unknown.name, QString::fromUtf8("صنف غير معروف"));
    EXPECT_DOUBLE_EQ(unknown.cost, 0);
    // Returns are not invoices and do not reduce the sales total: 300 + 450 + 90 = 840 stays
    // gross, with the 300 returned kept beside it.
    EXPECT_EQ(f.totals.invoiceCount, 3);
    EXPECT_DOUBLE_EQ(f.totals.sales, 840);
    EXPECT_DOUBLE_EQ(f.totals.salesReturns, 300);
}

TEST_F(TallyTest, CostOfPrefersTheLinesOwnCost)
{
    rep::StockIndex stock;
    stock.add(rec(R"({"id":"s1","unitCostPrice":40})"));
    // A stored cost wins even when it is 0. Null counts as absent and falls back to the stock's
    // 40, and a line whose item is unknown or not given costs 0.
    const std::tuple<const char *, double> cases[] = {
        {R"({"stockId":"s1","unitCost":0})", 0},   {R"({"stockId":"s1","unitCost":12.5})", 12.5},
        {R"({"stockId":"s1","unitCost":null})", 40}, {R"({"stockId":"s1"})", 40},
        {R"({"stockId":"gone"})", 0},               {R"({})", 0}};
    for (const auto &[line, cost] : cases)
        EXPECT_DOUBLE_EQ(rep::costOf(acc::SaleLineView(rec(line)), stock), cost) << line;
}

// 14 November 2026 is a Saturday, so it closes the week begun on Sunday the 8th, while Sunday the
// 15th opens a new one. Weeks are listed newest first, and the older row counts two invoices.
TEST_F(TallyTest, SalesTabGroupsByWeekFromSunday)
{
    addSale(QStringLiteral("sat"), localIso(2026, 11, 14, 9), {}, 10);
    addSale(QStringLiteral("sun-before"), localIso(2026, 11, 8, 9), {}, 20);
    addSale(QStringLiteral("sun"), localIso(2026, 11, 15, 9), {}, 40);
    const rep::ReportFigures f = rep::computeFigures(db(), ctx());
    const rep::ReportTab tab = rep::buildSalesTab(f, ctx(), QStringLiteral("week"));
    const ReportTable &t = tab.tables.first();
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.rows[0][0].text, QString::fromUtf8("أسبوع 2026-11-15"));
    EXPECT_EQ(t.rows[1][0].text, QString::fromUtf8("أسبوع 2026-11-08"));
    EXPECT_EQ(t.rows[1][1].text, QStringLiteral("2"));
    // A date that cannot be parsed still yields a key instead of an error, so such records would
    // share one group.
    EXPECT_EQ(rep::periodKey(QStringLiteral("junk"), QStringLiteral("week")), QStringLiteral("NaN-NaN-NaN"));
}

class DeadStockTest : public ReportsTest<>
{};

TEST_F(DeadStockTest, NoneWhileEverySaleIsYoungerThanSixtyDays)
{
    addStock(QStringLiteral("s1"), QStringLiteral("Old"), 5, 10);
    // 1 October is 48 days before the clock's date. With no sale older than 60 days the result is
    // empty, although the stocked item itself was never sold.
    addSale(QStringLiteral("a"), localIso(2026, 10, 1, 9), {}, 10);
    EXPECT_FALSE(rep::computeFigures(db(), ctx()).deadStock);
}

TEST_F(DeadStockTest, CountsStockUnsoldForSixtyDaysByValue)
{
    addStock(QStringLiteral("s1"), QStringLiteral("Sold lately"), 5, 10);
    addStock(QStringLiteral("s2"), QStringLiteral("Sold long ago"), 2, 10);
    addStock(QStringLiteral("s3"), QStringLiteral("Never sold"), 3, 100);
    addStock(QStringLiteral("s4"), QStringLiteral("Empty"), 0, 100);
    // The August sale is the one older than 60 days, which makes the check apply at all. The lines
    // name the item "x", so the match with the stock goes by id.
    addSale(QStringLiteral("a"), localIso(2026, 8, 1, 9), {{QStringLiteral("s2"), QStringLiteral("x"), 1, 1, 1}}, 1);
    addSale(QStringLiteral("b"), localIso(2026, 11, 1, 9), {{QStringLiteral("s1"), QStringLiteral("x"), 1, 1, 1}}, 1);
    const std::optional<rep::DeadStock> dead = rep::computeFigures(db(), ctx()).deadStock;
    ASSERT_TRUE(dead);
    // Sixty days back is 19 September, so s1, sold in November, is out, and s4 has nothing in
    // stock. The rest are worth 3 x 100 and 2 x 10 at cost, 320 together, and the names come with
    // the larger value first.
    EXPECT_EQ(dead->count, 2);
    EXPECT_EQ(dead->names, (QStringList{QStringLiteral("Never sold"), QStringLiteral("Sold long ago")}));
    EXPECT_DOUBLE_EQ(dead->value, 320);
}

TEST_F(DeadStockTest, EmptyPeriodShowsZerosAndTheEmptyTopFive)
{
    const rep::ReportFigures f = rep::computeFigures(db(), ctx(QStringLiteral("2026-11-01"), QStringLiteral("2026-11-18")));
    const rep::ReportTab tab = rep::buildOverviewTab(f, ctx());
    // std::get requires the first block of the tab to hold the stat tiles; with another content
    // type it throws and the test fails.
    const auto &tiles = std::get<QList<rep::StatTile>>(tab.body.front().content);
    // With no sales the percentage has nothing to divide by, and it must read as zero rather than
    // as NaN.
    EXPECT_EQ(tiles.at(2).value, QStringLiteral("0.0%"));
    EXPECT_EQ(tiles.at(5).value, QStringLiteral("0"));
    EXPECT_EQ(tiles.at(6).value, QString::fromUtf8("0.00 ل.س"));
    ASSERT_EQ(tab.tables.size(), 2); // no forecast: the income statement and the top five
    EXPECT_EQ(tab.tables.at(1).emptyText, QString::fromUtf8("لا توجد بيانات ضمن هذه الفترة"));
    // Only the missing till session to report: it is an info alert, leading nowhere.
    ASSERT_EQ(f.alerts.size(), 1);
    EXPECT_TRUE(f.alerts.first().tabKey.isEmpty());
}

} // namespace
} // namespace vamlor::test::reports

namespace vamlor::test::reports {
namespace {

class PeriodFiguresTest : public ReportsTest<>
{};

TEST_F(PeriodFiguresTest, ThePreviousPeriodHasTheSameLengthAndEndsTheDayBefore)
{
    addSale(QStringLiteral("in"), localIso(2026, 11, 12, 9), {{QString(), QStringLiteral("أ"), 2, 10, 20}}, 20);
    addSale(QStringLiteral("before"), localIso(2026, 11, 4, 9), {{QString(), QStringLiteral("أ"), 6, 10, 60}}, 60);
    // Despite its id this sale counts: 3 November is the first day of the previous period.
    addSale(QStringLiteral("too-early"), localIso(2026, 11, 3, 9), {{QString(), QStringLiteral("أ"), 9, 10, 90}}, 90);
    // Late on the 10th, the last day of the previous period, so that day must count to its end.
    addReturn(QStringLiteral("ret"), localIso(2026, 11, 10, 20), {{QString(), QStringLiteral("أ"), 1, 10, 10}}, 10);
    // 11 to 18 November: eight days; the previous period is 3 to 10 November.
    const rep::ReportFigures f = rep::computeFigures(db(), ctx(QStringLiteral("2026-11-11"), QStringLiteral("2026-11-18")));
    ASSERT_TRUE(f.previous);
    // Two sales and one return: net 60 + 90 - 10 = 140 and quantity 6 + 9 - 1 = 14. The sale of 12
    // November belongs to the current period and is left out.
    EXPECT_EQ(f.previous->invoiceCount, 2);
    EXPECT_DOUBLE_EQ(f.previous->netSales, 140);
    ASSERT_EQ(f.previous->qtyByName.size(), 1);
    EXPECT_DOUBLE_EQ(f.previous->qtyByName.first().second, 14);
    // Without both bounds there is none.
    EXPECT_FALSE(rep::computeFigures(db(), ctx(QStringLiteral("2026-11-11"), QString())).previous);
}

TEST_F(PeriodFiguresTest, AlertsComeInOrderAndLeadToTheirTabs)
{
    // Built by hand because addStock has no reorder level. With 1 in stock against a level of 5 it
    // raises the first alert.
    Record low = rec(R"({"id":"low","name":"Low","qty":1,"reorderLevel":5,"unitCostPrice":1})");
    low.insert(QStringLiteral("pharmacyId"), kPid);
    List stock{low};
    // This write replaces the whole stock collection, so it has to come before the addStock calls,
    // which append to it.
    db().accWriteAll(acc::AccountingDB::kStock(), stock);
    // Expired the day before the clock's date; the next item expires 32 days after it, inside the
    // 90-day warning.
    addStock(QStringLiteral("gone"), QStringLiteral("Expired"), 3, 1, {}, QStringLiteral("2026-11-17"));
    addStock(QStringLiteral("soon"), QStringLiteral("Soon"), 3, 1, {}, QStringLiteral("2026-12-20"));
    const rep::ReportFigures f = rep::computeFigures(db(), ctx());
    // Other alerts may stand between the third and the last, so the till message is looked up from
    // the end instead of by index.
    ASSERT_GE(f.alerts.size(), 4);
    EXPECT_EQ(f.alerts.at(0).kind, rep::AlertKind::error);
    EXPECT_EQ(f.alerts.at(0).tabKey, QStringLiteral("stock"));
    EXPECT_TRUE(f.alerts.at(0).text.endsWith(QString::fromUtf8(" صنف وصل حد إعادة الطلب أو أقل.")));
    EXPECT_EQ(f.alerts.at(1).text, QString::fromUtf8("☠ 1 صنف منتهي الصلاحية فعليًا ولا يزال بالمخزون."));
    EXPECT_EQ(f.alerts.at(2).text, QString::fromUtf8("⏳ 1 صنف يقترب من انتهاء الصلاحية (خلال 90 يوم)."));
    EXPECT_EQ(f.alerts.last().text, QString::fromUtf8("لا توجد جلسة كاشير مفتوحة حاليًا."));
    // The stock tab: the expired item first, with a red badge.
    const rep::ReportTab tab = rep::buildStockTab(db(), f, ctx());
    const rep::ReportTable &expiring = tab.tables.at(1);
    // The low item has no expiry date and does not appear here.
    ASSERT_EQ(expiring.rows.size(), 2);
    EXPECT_EQ(expiring.rows[0][0].text, QStringLiteral("Expired"));
    EXPECT_EQ(expiring.rows[0][3].badgeClass(), QStringLiteral("expired"));
    EXPECT_EQ(expiring.rows[0][3].badgeLabel(), QString::fromUtf8("منتهي الصلاحية"));
}

} // namespace
} // namespace vamlor::test::reports
