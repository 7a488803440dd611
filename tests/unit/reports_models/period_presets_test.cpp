/*
 * Checks the date ranges behind the report presets and the number texts printed beside them. One
 * table of cases turns a preset and a moment into a from and a to date, another counts the days of
 * a range, and a further test derives the period before a given one. The last tests pin rounding,
 * Arabic digits, money and percentages to exact texts. Dates travel as year-month-day text, and a
 * missing date leaves that end open.
 */
#include "models/reports/period_presets.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace vamlor::models::reports {
namespace {

struct PresetCase
{
    const char *name;
    QDate today;
    const char *period;
    const char *from; // "" for none
    const char *to;
};

class PresetTest : public ::testing::TestWithParam<PresetCase>
{};

TEST_P(PresetTest, GivesTheRangeEndingToday)
{
    const PresetCase &c = GetParam();
    // At 23:30 a date taken in UTC would already be tomorrow in zones west of Greenwich, so a slip
    // from local time shows up as a wrong end date.
    const ReportRange r = periodRange(QString::fromUtf8(c.period), QDateTime(c.today, QTime(23, 30)));
    EXPECT_EQ(r.from.value_or(QString()), QString::fromUtf8(c.from));
    EXPECT_EQ(r.to.value_or(QString()), QString::fromUtf8(c.to));
}

// Weeks begin on Sunday: Saturday the 21st reaches back six days to the 15th, while Sunday the
// 15th is a week of one day. An unknown preset gives an open range, just as the empty one does.
INSTANTIATE_TEST_SUITE_P(
    Presets, PresetTest,
    ::testing::Values(
        PresetCase{"SundayWeekIsToday", QDate(2026, 11, 15), "week", "2026-11-15", "2026-11-15"},
        PresetCase{"SaturdayWeekFromSunday", QDate(2026, 11, 21), "week", "2026-11-15", "2026-11-21"},
        PresetCase{"MondayWeekFromSunday", QDate(2026, 11, 16), "week", "2026-11-15", "2026-11-16"},
        PresetCase{"NovemberQuarter", QDate(2026, 11, 18), "quarter", "2026-10-01", "2026-11-18"},
        PresetCase{"MarchQuarter", QDate(2026, 3, 31), "quarter", "2026-01-01", "2026-03-31"},
        PresetCase{"Today", QDate(2026, 3, 5), "today", "2026-03-05", "2026-03-05"},
        PresetCase{"Month", QDate(2026, 3, 5), "month", "2026-03-01", "2026-03-05"},
        PresetCase{"Year", QDate(2026, 3, 5), "year", "2026-01-01", "2026-03-05"},
        PresetCase{"CustomIsOpen", QDate(2026, 3, 5), "", "", ""},
        PresetCase{"UnknownIsOpen", QDate(2026, 3, 5), "decade", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

struct DaysCase
{
    const char *name;
    const char *from;
    const char *to;
    int days;
};

class RangeDaysTest : public ::testing::TestWithParam<DaysCase>
{};

// Run under two time zones (see the test folder): the clock changes of both
// fall inside some of these ranges.
TEST_P(RangeDaysTest, CountsCalendarDays)
{
    const DaysCase &c = GetParam();
    const ReportRange r{QString::fromUtf8(c.from), QString::fromUtf8(c.to)};
    // Both ends count, so 7 to 9 March is 3 days. Where the clocks go forward on the 8th, only 47
    // hours separate the two midnights, and whole 24-hour steps would give 2.
    EXPECT_EQ(r.days(), c.days);
}

INSTANTIATE_TEST_SUITE_P(
    Days, RangeDaysTest,
    ::testing::Values(DaysCase{"OneDay", "2026-03-05", "2026-03-05", 1},
                      DaysCase{"AcrossUsSpringChange", "2026-03-07", "2026-03-09", 3},
                      DaysCase{"AcrossEuSpringChange", "2026-03-28", "2026-03-30", 3},
                      DaysCase{"AcrossEuAutumnChange", "2026-10-24", "2026-10-26", 3},
                      DaysCase{"AcrossUsAutumnChange", "2026-10-31", "2026-11-02", 3},
                      DaysCase{"WholeMarch", "2026-03-01", "2026-03-31", 31},
                      DaysCase{"BackwardsIsOne", "2026-03-09", "2026-03-07", 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PreviousRange, HasTheSameLengthAndEndsTheDayBefore)
{
    // March has 31 days, so the range before it runs from 29 January (3 days of January and 28 of
    // February), not from 1 February. With an open end there is no length to copy and no range
    // comes back.
    const std::optional<ReportRange> p = previousRange({QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31")});
    ASSERT_TRUE(p);
    EXPECT_EQ(*p->from, QStringLiteral("2026-01-29"));
    EXPECT_EQ(*p->to, QStringLiteral("2026-02-28"));
    EXPECT_FALSE(previousRange({QStringLiteral("2026-03-01"), std::nullopt}));
}

// The number texts the tabs print: JavaScript toFixed on the exact binary
// value (a true tie goes up), and the Arabic number text.
struct FixedCase
{
    double value;
    int digits;
    const char *text;
};

TEST(ReportNumbers, ToFixedRoundsTheBinaryValue)
{
    // 1.005 is stored slightly below its decimal value and so rounds down, while 0.125 and 2.5 are
    // exact ties. Rounding ties to even would give 0.12 and 2. Negative zero must lose its sign.
    const FixedCase cases[] = {{0.125, 2, "0.13"}, {2.5, 0, "3"},      {1.005, 2, "1.00"},
                               {-0.0, 1, "0.0"},   {33.333, 1, "33.3"}, {-2.345, 2, "-2.35"}};
    for (const FixedCase &c : cases)
        EXPECT_EQ(js::toFixed(c.digits, c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(ReportNumbers, ArabicNumberText)
{
    EXPECT_EQ(js::arNum(0.125), QString::fromUtf8("٠٫١٢٥"));
    EXPECT_EQ(js::arNum(2.5, 2), QString::fromUtf8("٢٫٥٠"));
    EXPECT_EQ(js::arNum(1234567), QString::fromUtf8("١٬٢٣٤٬٥٦٧"));
}

TEST(ReportNumbers, MoneyAndPercentTexts)
{
    ReportContext ctx;
    ctx.currency = QStringLiteral("USD");
    ctx.rate = 12000;
    EXPECT_EQ(ctx.money(24000), QStringLiteral("$2.00"));
    // A rate of 0 cannot divide the amount, so the text falls back to pounds, unconverted,
    // although the currency is still USD.
    ctx.rate = 0;
    EXPECT_EQ(ctx.money(24000), QString::fromUtf8("24000.00 ل.س"));
    EXPECT_EQ(ReportContext::pct(5, 0), QStringLiteral("0%"));
    EXPECT_EQ(ReportContext::pct(1, 3), QStringLiteral("33.3%"));
}

} // namespace
} // namespace vamlor::models::reports
