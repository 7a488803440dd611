/*
 * Checks the three steps a date field takes: showing a stored text, choosing the date its picker
 * opens on, and turning a picked date back into text. Stored dates are ISO text with the year
 * first, while the screen shows the day first. Display only rearranges characters, whereas the
 * picker needs a real calendar date, so the same bad input can give different results in the two
 * tables.
 */
#include "models/kit/kv_date_rules.h"

#include <gtest/gtest.h>

using vamlor::models::KvDateRules;

namespace {

struct DisplayCase
{
    const char *name;
    const char *value;
    // Empty when the value does not begin with a readable ISO date.
    const char *shown;
};

class DateDisplay : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P(DateDisplay, ShowsDayMonthYearOfAnIsoPrefix)
{
    EXPECT_EQ(KvDateRules::display(QString::fromUtf8(GetParam().value)), QString::fromUtf8(GetParam().shown));
}

// The prefix needs ten characters, ASCII digits and hyphens: "2024-03-0" has nine and shows
// nothing. Ranges are not checked, so month 13 and day 45 are simply moved to "45/13/2024".
INSTANTIATE_TEST_SUITE_P(Kit, DateDisplay,
                         ::testing::Values(DisplayCase{"date_and_time", "2024-03-07T10:00", "07/03/2024"},
                                           DisplayCase{"plain_date", "2025-01-05", "05/01/2025"},
                                           DisplayCase{"day_first_text", "7/3/2024", ""},
                                           DisplayCase{"empty", "", ""},
                                           DisplayCase{"short", "2024-03-0", ""},
                                           DisplayCase{"slashes", "2024/03/07", ""},
                                           DisplayCase{"arabic_digits", "٢٠٢٤-03-07", ""},
                                           DisplayCase{"digits_moved_unchecked", "2024-13-45", "45/13/2024"}),
                         vamlor::test::CaseName());

struct InitialCase
{
    const char *name;
    const char *value;
    QDate expected;
};

class PickerInitialDate : public ::testing::TestWithParam<InitialCase>
{
};

// Runs under a fixed local zone set by the test's environment; the cases below
// carry no zone or a zone that does not move the date in either test zone.
TEST_P(PickerInitialDate, OpensOnTheStoredDateWithinTheBounds)
{
    // Passing today in keeps the fallback cases independent of the clock.
    const QDate today(2025, 6, 15);
    EXPECT_EQ(KvDateRules::pickerInitialDate(QString::fromUtf8(GetParam().value), today),
              GetParam().expected);
}

// February 2024 has 29 days, so day 30 rolls over to 1 March. The bounds are inclusive, and the
// upper one is 1 January 2200, not the end of that year; dates outside move to the nearer bound.
INSTANTIATE_TEST_SUITE_P(
    Kit, PickerInitialDate,
    ::testing::Values(InitialCase{"plain_date", "2024-03-07", QDate(2024, 3, 7)},
                      InitialCase{"date_and_time", "2024-03-07T23:30", QDate(2024, 3, 7)},
                      InitialCase{"empty_opens_today", "", QDate(2025, 6, 15)},
                      InitialCase{"unreadable_opens_today", "7/3/2024", QDate(2025, 6, 15)},
                      InitialCase{"day_overflow_rolls_into_next_month", "2024-02-30", QDate(2024, 3, 1)},
                      InitialCase{"before_1900_clamped", "1850-05-05", QDate(1900, 1, 1)},
                      InitialCase{"year_zero_clamped", "0001-01-01", QDate(1900, 1, 1)},
                      InitialCase{"after_2200_clamped", "2300-12-31", QDate(2200, 1, 1)},
                      InitialCase{"six_digit_year_clamped", "+123456-01-01", QDate(2200, 1, 1)},
                      InitialCase{"last_day_kept", "2200-01-01", QDate(2200, 1, 1)},
                      InitialCase{"first_day_kept", "1900-01-01", QDate(1900, 1, 1)}),
    vamlor::test::CaseName());

TEST(PickedDate, StoredAsPaddedIsoText)
{
    // Month and day are padded to two digits, which the ten-character prefix read by display
    // relies on.
    EXPECT_EQ(KvDateRules::isoText(QDate(2025, 1, 5)), QStringLiteral("2025-01-05"));
    EXPECT_EQ(KvDateRules::isoText(QDate(1900, 12, 31)), QStringLiteral("1900-12-31"));
}

} // namespace
