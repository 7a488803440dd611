/*
 * Checks which instants fall inside a range of local calendar days, and where such a day starts
 * and ends. The range tests call dateInRange with wall times and then with UTC instants around
 * clock changes; the last two tests check the day limits directly through localDayStartMs and
 * localNextDayStartMs. A day runs from its first instant up to, but not including, the first
 * instant of the next, so it may last 23 or 25 hours.
 */
#include "core/js/js_dates.h"

#include "test_zone.h"

#include <gtest/gtest.h>

using namespace vamlor::js;
using vamlor::test::forZone;
using vamlor::test::utc;

namespace {

Value text(const char *s)
{
    return Value(QString::fromLatin1(s));
}

// Leaves one side of the range open, so that only the other bound can shut a value out.
const Value kNoBound = text("");

// Values and bounds are local wall times here, so the answer is the same in
// every zone.
struct RangeCase
{
    const char *name;
    Value value;
    Value from;
    Value to;
    // Also true when the value itself gives no date: such values are kept in the range, not
    // dropped.
    bool inside;
};

class DateInRange : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(DateInRange, KeepsWholeLocalDays)
{
    const auto &c = GetParam();
    EXPECT_EQ(dateInRange(c.value, c.from, c.to), c.inside);
}

// A bound counts only if it is text that names a day; null, undefined, numbers, other text and
// dates with a time leave that side open. Days past the end of a month roll over: 2025-02-30 means
// 2 March, so 2 March 23:00 is inside and 3 March 00:00 is outside. A leading blank does not spoil
// a bound, which is why 6 March 23:00 is shut out.
INSTANTIATE_TEST_SUITE_P(
    Values, DateInRange,
    ::testing::Values(
        // The day `to` keeps every millisecond up to the next local midnight.
        RangeCase{"sale_in_last_half_second_of_to_day", text("2025-03-07T23:59:59.500"), kNoBound,
                  text("2025-03-07"), true},
        RangeCase{"last_millisecond_of_to_day", text("2025-03-07T23:59:59.999"), kNoBound, text("2025-03-07"),
                  true},
        RangeCase{"next_midnight_is_outside", text("2025-03-08T00:00:00.000"), kNoBound, text("2025-03-07"),
                  false},
        RangeCase{"late_sale_from_same_day_open_end", text("2025-03-07T23:59:59.500"), text("2025-03-07"),
                  kNoBound, true},
        RangeCase{"from_midnight_is_inside", text("2025-03-07T00:00"), text("2025-03-07"), text("2025-03-07"),
                  true},
        RangeCase{"just_before_from_midnight", text("2025-03-06T23:59:59.999"), text("2025-03-07"), kNoBound,
                  false},
        RangeCase{"unreadable_value_is_inside", text("abc"), text("2025-03-07"), text("2025-03-07"), true},
        RangeCase{"null_value_is_inside", Value(nullptr), text("2025-03-07"), text("2025-03-07"), true},
        RangeCase{"bound_with_time_is_ignored", text("2020-01-01T00:00"), text("2025-03-07T10:00"),
                  text("2025-03-07T10:00"), true},
        RangeCase{"unreadable_bounds_are_ignored", text("2020-01-01T00:00"), text("abc"), text("2025-13"),
                  true},
        RangeCase{"null_and_absent_bounds", text("2020-01-01T00:00"), Value(nullptr), jsUndefined(), true},
        RangeCase{"number_bound_is_ignored", text("2020-01-01T00:00"), Value(20250307), Value(20250307),
                  true},
        RangeCase{"bound_with_leading_blank_reads", text("2025-03-06T23:00"), text(" 2025-03-07"), kNoBound,
                  false},
        RangeCase{"rolled_over_to_day_inside", text("2025-03-02T23:00"), kNoBound, text("2025-02-30"), true},
        RangeCase{"rolled_over_to_day_outside", text("2025-03-03T00:00"), kNoBound, text("2025-02-30"),
                  false}),
    vamlor::test::CaseName());

// Instants fixed in UTC against local days, around the clock changes.
struct ZonedRangeCase
{
    const char *name;
    // An instant in UTC, while the two bounds below name days in the local zone.
    const char *valueUtc;
    const char *from;
    const char *to;
    bool insideDamascus;
    bool insideNewYork;
};

class ZonedDateInRange : public ::testing::TestWithParam<ZonedRangeCase>
{
};

TEST_P(ZonedDateInRange, UsesTheZonesDays)
{
    SKIP_UNLESS_KNOWN_ZONE();
    const auto &c = GetParam();
    const bool expected = forZone(c.insideDamascus, c.insideNewYork);
    EXPECT_EQ(dateInRange(text(c.valueUtc), text(c.from), text(c.to)), expected);
    // An epoch-millisecond value is the same instant.
    EXPECT_EQ(dateInRange(Value(*utc(c.valueUtc)), text(c.from), text(c.to)), expected);
}

// Adding a fixed 24 hours to the start of a day would fail here. In New York 2 November 2025
// starts at 04:00 UTC, so a fixed length would end it at 04:00 UTC on the 3rd and lose 04:30,
// which is still 23:30 on the 2nd there. On 9 March it would run an hour too long and let 04:00
// UTC on the 10th in.
INSTANTIATE_TEST_SUITE_P(
    Values, ZonedDateInRange,
    ::testing::Values(ZonedRangeCase{"plain_time_late_evening", "2025-03-07T20:59:59.999Z", "2025-03-07",
                                     "2025-03-07", true, true},
                      ZonedRangeCase{"damascus_next_day", "2025-03-07T21:00:00.000Z", "2025-03-07",
                                     "2025-03-07", false, true},
                      // 9 March 2025 has 23 hours in New York: it ends at 04:00 UTC.
                      ZonedRangeCase{"short_day_last_hour", "2025-03-10T03:30:00.000Z", "2025-03-09",
                                     "2025-03-09", false, true},
                      ZonedRangeCase{"short_day_next_midnight", "2025-03-10T04:00:00.000Z", "2025-03-09",
                                     "2025-03-09", false, false},
                      // 2 November 2025 has 25 hours in New York: it starts at 04:00 UTC and
                      // ends at 05:00 UTC the next day.
                      ZonedRangeCase{"long_day_first_instant", "2025-11-02T04:00:00.000Z", "2025-11-02",
                                     "2025-11-02", true, true},
                      ZonedRangeCase{"long_day_before_start", "2025-11-02T03:59:59.999Z", "2025-11-02",
                                     "2025-11-02", true, false},
                      ZonedRangeCase{"long_day_extra_hour", "2025-11-03T04:30:00.000Z", "2025-11-02",
                                     "2025-11-02", false, true},
                      ZonedRangeCase{"long_day_next_midnight", "2025-11-03T05:00:00.000Z", "2025-11-02",
                                     "2025-11-02", false, false}),
    vamlor::test::CaseName());

// First instant of a local day and of the day after it.
struct DayBoundCase
{
    const char *name;
    const char *date;
    const char *damascusStart;
    // Start of the following day, which is also the first instant no longer part of this one.
    const char *damascusNext;
    const char *newYorkStart;
    const char *newYorkNext;
};

class LocalDayBounds : public ::testing::TestWithParam<DayBoundCase>
{
};

TEST_P(LocalDayBounds, StartAtTheFirstInstantOfTheDay)
{
    SKIP_UNLESS_KNOWN_ZONE();
    const auto &c = GetParam();
    const QString date = QString::fromLatin1(c.date);
    // The distance between the two results is the real length of the day: in New York 9 March 2025
    // runs from 05:00 UTC to 04:00 UTC the next day, 23 hours.
    EXPECT_EQ(localDayStartMs(date), utc(forZone(c.damascusStart, c.newYorkStart)));
    EXPECT_EQ(localNextDayStartMs(date), utc(forZone(c.damascusNext, c.newYorkNext)));
}

// In Damascus the day of the skipped midnight starts at 22:00 UTC, when clocks already show 01:00,
// and lasts 23 hours. The day of the repeated evening starts at 21:00 UTC and ends at 22:00 UTC,
// 25 hours later.
INSTANTIATE_TEST_SUITE_P(
    Values, LocalDayBounds,
    ::testing::Values(
        DayBoundCase{"ordinary_day", "2025-03-07", "2025-03-06T21:00:00.000Z", "2025-03-07T21:00:00.000Z",
                     "2025-03-07T05:00:00.000Z", "2025-03-08T05:00:00.000Z"},
        DayBoundCase{"new_york_spring_forward", "2025-03-09", "2025-03-08T21:00:00.000Z",
                     "2025-03-09T21:00:00.000Z", "2025-03-09T05:00:00.000Z", "2025-03-10T04:00:00.000Z"},
        DayBoundCase{"new_york_fall_back", "2025-11-02", "2025-11-01T21:00:00.000Z",
                     "2025-11-02T21:00:00.000Z", "2025-11-02T04:00:00.000Z", "2025-11-03T05:00:00.000Z"},
        // Damascus skipped 00:00-01:00 on 25 March 2022: the day starts at 01:00.
        DayBoundCase{"damascus_midnight_skipped", "2022-03-25", "2022-03-24T22:00:00.000Z",
                     "2022-03-25T21:00:00.000Z", "2022-03-25T04:00:00.000Z", "2022-03-26T04:00:00.000Z"},
        // Damascus repeated 23:00-24:00 on 28 October 2021.
        DayBoundCase{"damascus_evening_repeated", "2021-10-28", "2021-10-27T21:00:00.000Z",
                     "2021-10-28T22:00:00.000Z", "2021-10-28T04:00:00.000Z", "2021-10-29T04:00:00.000Z"}),
    vamlor::test::CaseName());

TEST(LocalDayBoundsText, OnlyAPlainDateNamesADay)
{
    // Text of any other shape must give no value rather than a guessed day. Partial dates, a time,
    // a zone letter and even a trailing blank are refused.
    for (const char *bad : {"", "abc", "2025-03", "2025", "2025-03-07T10:00", "2025-03-07Z", "2025-03-07 "}) {
        EXPECT_FALSE(localDayStartMs(QString::fromLatin1(bad)).has_value()) << bad;
        EXPECT_FALSE(localNextDayStartMs(QString::fromLatin1(bad)).has_value()) << bad;
    }
}

} // namespace
