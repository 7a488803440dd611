/*
 * Checks the sentences that salesInsights writes about a period and the percentage format they
 * use. No store is involved: a test starts from the inputs of a quiet period, sets the few fields
 * its rule looks at, and compares the resulting list. Most rules are run from one table, with
 * cases on both sides of a threshold; the tests at the end check the length and the order of
 * lists. The expected texts are exact, so a change of wording or rounding in the rules has to be
 * matched here.
 */
#include "models/reports/sales_insights.h"

#include "core/js/js_values.h"

#include <gtest/gtest.h>

namespace vamlor::models::reports {
namespace {

QString t8(const char *text)
{
    return QString::fromUtf8(text);
}

// Format and sign are decided on the size of the unrounded value. So 9.96 is below ten and keeps
// its decimal, giving 10.0%, while 12.5 rounds up to 13%. The sign is dropped, negative zero
// included, because the sentences say up or down in words.
TEST(PctTxt, WholeFromTenOneDecimalBelow)
{
    const std::pair<double, const char *> cases[] = {{12.4, "12%"},  {12.5, "13%"}, {9.96, "10.0%"}, {4.26, "4.3%"},
                                                     {0, "0.0%"},    {-0.0, "0.0%"}, {-12.5, "13%"}, {-5, "5.0%"},
                                                     {100, "100%"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(pctTxt(value), t8(text)) << value;
}

// Inputs of a quiet period: no record at all.
InsightInputs quiet()
{
    InsightInputs in;
    // The rules call this for their amounts, so it must be set. Here it gives two decimals and no
    // currency sign, which is why the expected texts hold plain numbers.
    in.formatMoney = [](double v) { return js::fmt(v); };
    return in;
}

QList<QString> kinds(const QList<Insight> &list)
{
    QList<QString> out;
    for (const Insight &i : list)
        out.append(i.kind);
    return out;
}

// Rules are told apart by the symbol that opens their text, because several of them share a kind.
bool has(const QList<Insight> &list, const char *start)
{
    for (const Insight &i : list) {
        if (i.text.startsWith(t8(start)))
            return true;
    }
    return false;
}

struct RuleCase
{
    const char *name;
    // Changes the quiet inputs just before the rules run, so a case lists only what differs from a
    // period without records.
    std::function<void(InsightInputs &)> set;
    const char *start; // the record's opening
    bool expected;
    const char *text = nullptr; // the whole text when given
};

class RuleTest : public ::testing::TestWithParam<RuleCase>
{};

TEST_P(RuleTest, AppliesOnlyPastItsThreshold)
{
    const RuleCase &c = GetParam();
    InsightInputs in = quiet();
    c.set(in);
    const QList<Insight> out = salesInsights(in);
    // On failure the kinds that did come out are printed. The exact text, where a case has one, is
    // looked for separately, since other rules may speak as well.
    EXPECT_EQ(has(out, c.start), c.expected) << kinds(out).join(u',').toStdString();
    if (c.text) {
        bool found = false;
        for (const Insight &i : out)
            found = found || i.text == t8(c.text);
        EXPECT_TRUE(found) << (out.isEmpty() ? std::string() : out.last().text.toStdString());
    }
}

PreviousPeriod previous(double netSales, double net, int invoices)
{
    PreviousPeriod p;
    p.netSales = netSales;
    p.net = net;
    p.invoiceCount = invoices;
    return p;
}

InsightItem item(const char *name, double qty, double revenue, double cost)
{
    // The order of the fields differs from that of the parameters: cost comes first and revenue
    // last. Three of the four are numbers, so a swap would still compile.
    return {cost, t8(name), qty, revenue};
}

// The default day, 19 November 2026, is a Thursday. The minute 15 puts the sales inside the hour,
// away from its edges.
QList<QDateTime> times(int count, int hour, QDate day = QDate(2026, 11, 19))
{
    QList<QDateTime> out;
    for (int i = 0; i < count; ++i)
        out.append(QDateTime(day, QTime(hour, 15)));
    return out;
}

// A loss is reported when it shows at two decimals: -0.006 reads as -0.01, whereas -0.004 would
// read as zero and is passed over.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleTest,
    ::testing::Values(
        RuleCase{"LossAtMinus006", [](InsightInputs &in) { in.netProfit = -0.006; }, "⛔", true,
                 "⛔ الفترة خاسرة: صافي الربح -0.01 — تكلفة البضاعة والمصروفات تتجاوز المبيعات."},
        RuleCase{"NoLossAtMinus004", [](InsightInputs &in) { in.netProfit = -0.004; }, "⛔", false},
        RuleCase{"NetSalesUp",
                 [](InsightInputs &in) {
                     // (1200 - 1000) / 1000 is a rise of 20%.
                     in.netSales = 1200;
                     in.previous = previous(1000, 0, 0);
                 },
                 "📈", true, "📈 صافي المبيعات 1200.00 — أعلى بـ 20% من الفترة السابقة (1000.00)."},
        RuleCase{"NetSalesWithoutPreviousSales",
                 [](InsightInputs &in) {
                     // Nothing was sold before, so there is no base for a percentage and the
                     // sentence is left out.
                     in.netSales = 1200;
                     in.previous = previous(0, 0, 0);
                 },
                 "📈", false},
        RuleCase{"NetProfitSkippedInLoss",
                 [](InsightInputs &in) {
                     // The loss has a sentence of its own, so the comparison of profits keeps
                     // silent.
                     in.netProfit = -50;
                     in.previous = previous(0, 100, 0);
                 },
                 "💰", false},
        RuleCase{"NetProfitDown",
                 [](InsightInputs &in) {
                     in.netProfit = 80;
                     in.previous = previous(0, 100, 0);
                 },
                 "💰", true, "💰 صافي الربح 80.00 — أقل بـ 20% من الفترة السابقة (100.00)."},
        RuleCase{"AverageChangeBelowFive",
                 [](InsightInputs &in) {
                     // The average goes from 100 to 104.99, a change of 4.99% that stays under the
                     // limit of 5.
                     in.netSales = 104.99;
                     in.invoiceCount = 1;
                     in.previous = previous(100, 0, 1);
                 },
                 "🧾", false},
        RuleCase{"AverageDownFive",
                 [](InsightInputs &in) {
                     // A change of exactly 5% is enough, and being under ten it is written with a
                     // decimal.
                     in.netSales = 95;
                     in.invoiceCount = 1;
                     in.previous = previous(100, 0, 1);
                 },
                 "🧾", true,
                 "🧾 متوسط الفاتورة 95.00 — انخفض 5.0%، وعدد الفواتير 1 مقابل 1 في الفترة السابقة."},
        RuleCase{"ReturnsAtFivePercent",
                 [](InsightInputs &in) {
                     // 50 / 1000 is exactly 5% and is reported; the next case, at 4.99%, is not.
                     in.sales = 1000;
                     in.returns = 50;
                 },
                 "↩", true, "↩ المرتجعات 5.0% من المبيعات (50.00) — راجع أسبابها."},
        RuleCase{"ReturnsBelowFivePercent",
                 [](InsightInputs &in) {
                     in.sales = 1000;
                     in.returns = 49.9;
                 },
                 "↩", false},
        RuleCase{"NoReturnsRuleWithoutSales", [](InsightInputs &in) { in.returns = 10; }, "↩", false},
        RuleCase{"MostProfitableWithoutCost",
                 [](InsightInputs &in) { in.items = {item("أ", 1, 50, 0)}; }, "🏆", true,
                 "🏆 أكثر الأصناف ربحًا: أ (50.00)."},
        RuleCase{"AllReturnedTakesNoPart",
                 [](InsightInputs &in) { in.items = {item("أ", 0, 50, 0)}; }, "🏆", false},
        RuleCase{"LossItemMargin", [](InsightInputs &in) { in.items = {item("ب", 1, 100, 112)}; }, "⚠", true,
                 "⚠ أصناف تُباع بهامش ضعيف أو بخسارة: ب (−12%) — راجع سعر البيع أو الشراء."},
        RuleCase{"MarginOfFiveIsNotThin", [](InsightInputs &in) { in.items = {item("ب", 1, 100, 95)}; }, "⚠",
                 false},
        RuleCase{"FallingFromTen",
                 [](InsightInputs &in) {
                     PreviousPeriod p;
                     // Ten were sold before and the item is missing from the current ones, which
                     // counts as zero sold, a fall of 100%.
                     p.qtyByName = {{t8("ج"), 10}};
                     in.previous = p;
                 },
                 "↘", true, "↘ أصناف تراجع مبيعها عن الفترة السابقة: ج (−100%)."},
        RuleCase{"FourBeforeCannotFall",
                 [](InsightInputs &in) {
                     PreviousPeriod p;
                     // This item also fell to nothing, but four pieces are too few to speak of a
                     // fall.
                     p.qtyByName = {{t8("ج"), 4}};
                     in.previous = p;
                 },
                 "↘", false},
        RuleCase{"RisingFromThree",
                 [](InsightInputs &in) {
                     PreviousPeriod p;
                     // 4.5 against 3 is a rise of 50%, and three pieces before are enough for this
                     // rule.
                     p.qtyByName = {{t8("د"), 3}};
                     in.previous = p;
                     in.items = {item("د", 4.5, 45, 40)};
                 },
                 "↗", true, "↗ أصناف ارتفع مبيعها — تأكّد من كفاية مخزونها: د (+50%)."},
        RuleCase{"TwoBeforeCannotRise",
                 [](InsightInputs &in) {
                     PreviousPeriod p;
                     // A fivefold rise, still ignored because the starting quantity of two is too
                     // small.
                     p.qtyByName = {{t8("د"), 2}};
                     in.previous = p;
                     in.items = {item("د", 10, 45, 40)};
                 },
                 "↗", false},
        RuleCase{"DeadStock",
                 [](InsightInputs &in) {
                     // The count covers all the items, while the names are just the ones to
                     // mention, so four items go with three names.
                     in.deadStock = DeadStock{4, {t8("أ"), t8("ب"), t8("ج")}, 900};
                 },
                 "🐢", true,
                 "🐢 4 من أصناف المخزون بلا أي مبيع منذ 60 يومًا (قيمتها بالتكلفة 900.00) — أبرزها: أ، ب، ج."},
        RuleCase{"NineSalesNoBusiestTime", [](InsightInputs &in) { in.saleTimes = SaleClock::of(times(9, 18)); }, "🕒", false},
        RuleCase{"BusiestHourWithoutWeekdayUnderFourteenDays",
                 [](InsightInputs &in) {
                     // Thirteen days are too few to name a weekday. The hour after 23:00 must be
                     // written 00:00, not 24:00.
                     in.days = 13;
                     in.saleTimes = SaleClock::of(times(10, 23));
                 },
                 "🕒", true, "🕒 أكثر أوقات البيع ازدحامًا: بين الساعة 23:00 و00:00."},
        RuleCase{"BusiestThursdayEvening",
                 [](InsightInputs &in) {
                     // With fourteen days the weekday is named too, and ten sales are enough where
                     // nine were not.
                     in.days = 14;
                     in.saleTimes = SaleClock::of(times(10, 18));
                 },
                 "🕒", true, "🕒 أكثر أوقات البيع ازدحامًا: يوم الخميس، وبين الساعة 18:00 و19:00."},
        RuleCase{"HoursTieTakesTheEarlier",
                 [](InsightInputs &in) {
                     // Ten sales in each hour. The later hour is passed first, so the result
                     // cannot come from the order of the input.
                     in.saleTimes = SaleClock::of(times(10, 17) + times(10, 9));
                 },
                 "🕒", true, "🕒 أكثر أوقات البيع ازدحامًا: بين الساعة 09:00 و10:00."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SalesInsights, ListsAtMostThreeItemsInOrder)
{
    InsightInputs in = quiet();
    // The profits are 20, 40, 40 and 30. The two equal ones keep their input order, and the item
    // with 20 is the fourth and falls away.
    in.items = {item("أ", 1, 20, 0), item("ب", 1, 40, 0), item("ج", 1, 40, 0), item("د", 1, 30, 0)};
    const QList<Insight> out = salesInsights(in);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.first().text, t8("🏆 أكثر الأصناف ربحًا: ب (40.00)، ج (40.00)، د (30.00)."));
}

TEST(SalesInsights, RulesKeepTheirOrder)
{
    InsightInputs in = quiet();
    // Three rules apply: the loss, the returns at 10 / 100 = 10%, and the dead stock. The loss
    // comes first as the one error.
    in.netProfit = -10;
    in.sales = 100;
    in.returns = 10;
    in.deadStock = DeadStock{1, {t8("أ")}, 5};
    EXPECT_EQ(kinds(salesInsights(in)), (QList<QString>{QStringLiteral("error"), QStringLiteral("warn"), QStringLiteral("warn")}));
}

} // namespace
} // namespace vamlor::models::reports
