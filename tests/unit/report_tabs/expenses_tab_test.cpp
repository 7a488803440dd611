// The expenses tab: total, daily average by the range's days or the distinct
// days with expenses, count, and a bar per category with its share.

#include "report_fixture.h"

#include "models/reports/expenses_tab.h"

namespace {

using namespace vamlor;
using namespace vamlor::test::reports;

using ExpensesTab = ReportTest<>;

// The smallest category is entered before the largest is complete, so the order of the bars must
// come from the sums: 100 + 250 = 350, then 100, then 50. Shares are taken of the total of 500,
// giving 70, 20 and 10 percent.
TEST_F(ExpensesTab, BarsPerCategoryLargestFirstWithTheirShare)
{
    expense(daysAgo(1), 100, u"إيجار"_s);
    expense(daysAgo(1), 50, u"صيانة"_s);
    expense(daysAgo(2), 250, u"إيجار"_s);
    expense(daysAgo(3), 100); // no category
    const ReportContext ctx = context();
    const ReportTab tab = buildExpensesTab(db(), ctx, readPeriodTotals(db(), ctx));
    // This tab is made of tiles and bars only. Its tiles come in the order total, daily average,
    // number of expenses.
    EXPECT_TRUE(tab.tables.isEmpty());
    // Three distinct days without bounds: 500 / 3.
    EXPECT_EQ(tileValues(tab), (QStringList{u"500.00 ل.س"_s, u"166.67 ل.س"_s, u"4"_s}));
    const QList<PercentBar> bars = blocksOf<PercentBar>(tab);
    ASSERT_EQ(bars.size(), 3);
    // The number in brackets counts the expenses in the category, here the two rent entries.
    EXPECT_EQ(bars.at(0).label, u"إيجار (2)"_s);
    EXPECT_EQ(bars.at(0).valueText, u"350.00 ل.س (70.0%)"_s);
    EXPECT_DOUBLE_EQ(bars.at(0).percentage, 70);
    EXPECT_EQ(bars.at(0).color, 0xFFD32F2Fu);
    // The expense saved without a category is gathered under this general label rather than
    // dropped, so the bars still add up to the total.
    EXPECT_EQ(bars.at(1).label, u"أخرى (1)"_s);
    EXPECT_EQ(bars.at(1).valueText, u"100.00 ل.س (20.0%)"_s);
    EXPECT_EQ(bars.at(2).label, u"صيانة (1)"_s);
    EXPECT_DOUBLE_EQ(bars.at(2).percentage, 10);
}

// An empty optional leaves that end of the range open. The average is the formatted text of the
// tile, currency included.
struct AverageCase
{
    const char *name;
    std::optional<QString> from;
    std::optional<QString> to;
    QString average;
};

class ExpensesAverage : public ReportTest<::testing::TestWithParam<AverageCase>>
{};

// One expense of 300 is divided by a different number of days in each case. With both ends set,
// the days are counted inclusively: 1 to 30 March is 30 days, so 10.00, and a range from a day to
// itself is one day. With an end missing, only days with expenses count, here one, so 300.00.
TEST_P(ExpensesAverage, DividesByTheRightDays)
{
    // Nine in the morning local time keeps the expense on 10 March in the machine's own zone,
    // which the one-day range relies on.
    expense(localIso(2026, 3, 10, 9), 300, u"رواتب"_s);
    const ReportContext ctx = context(GetParam().from, GetParam().to);
    const ReportTab tab = buildExpensesTab(db(), ctx, readPeriodTotals(db(), ctx));
    EXPECT_EQ(tileValues(tab).at(1), GetParam().average);
}

// March 2026 holds a clock change in some zones: the days stay calendar days.
INSTANTIATE_TEST_SUITE_P(Cases, ExpensesAverage,
                         ::testing::Values(AverageCase{"ThirtyDays", u"2026-03-01"_s, u"2026-03-30"_s, u"10.00 ل.س"_s},
                                           AverageCase{"OneDay", u"2026-03-10"_s, u"2026-03-10"_s, u"300.00 ل.س"_s},
                                           AverageCase{"OpenEnd", u"2026-03-01"_s, std::nullopt, u"300.00 ل.س"_s},
                                           AverageCase{"Unbounded", std::nullopt, std::nullopt, u"300.00 ل.س"_s}),
                         [](const auto &info) { return std::string(info.param.name); });

// With no expenses and no bounds there are no days to divide by, so the average must come out as
// 0.00. A centred note takes the place of the bars.
TEST_F(ExpensesTab, NothingSpentShowsZeroAndTheEmptyNote)
{
    const ReportContext ctx = context();
    const ReportTab tab = buildExpensesTab(db(), ctx, readPeriodTotals(db(), ctx));
    EXPECT_EQ(tileValues(tab), (QStringList{u"0.00 ل.س"_s, u"0.00 ل.س"_s, u"0"_s}));
    EXPECT_TRUE(blocksOf<PercentBar>(tab).isEmpty());
    const QList<ReportNote> notes = blocksOf<ReportNote>(tab);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.at(0).text, u"لا توجد مصروفات ضمن هذه الفترة"_s);
    EXPECT_TRUE(notes.at(0).centred);
}

} // namespace
