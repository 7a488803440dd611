#include "core/js/js_dates.h"

#include "test_zone.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace vamlor::js;
using vamlor::test::forZone;
using vamlor::test::utc;

namespace {

struct ParseCase
{
    const char *name;
    Value input;
    std::optional<qint64> damascus; // expected instant, none when no date
    std::optional<qint64> newYork;
};

ParseCase same(const char *name, Value input, std::optional<qint64> expected)
{
    return {name, std::move(input), expected, expected};
}

ParseCase zoned(const char *name, Value input, const char *damascus, const char *newYork)
{
    return {name, std::move(input), utc(damascus), utc(newYork)};
}

ParseCase none(const char *name, Value input)
{
    return {name, std::move(input), std::nullopt, std::nullopt};
}

Value parseText(const char *utf8)
{
    return Value(QString::fromUtf8(utf8));
}

class JsDateParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(JsDateParse, GivesTheInstantOrNone)
{
    const auto &c = GetParam();
    if (c.damascus != c.newYork)
        SKIP_UNLESS_KNOWN_ZONE();
    const std::optional<qint64> expected = forZone(c.damascus, c.newYork);
    const auto date = jsDate(c.input);
    const double time = jsTime(c.input);
    // An ASCII date read straight off stored bytes reads alike.
    if (c.input.isString()) {
        const QString text = c.input.toString();
        if (std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.unicode() < 0x80; })) {
            const QByteArray ascii = text.toLatin1();
            const double fromBytes = jsTextTime(QLatin1StringView(ascii));
            EXPECT_TRUE(std::isnan(time) ? std::isnan(fromBytes) : fromBytes == time) << ascii.constData();
        }
    }
    if (!expected) {
        EXPECT_FALSE(date.has_value()) << date->toString(Qt::ISODateWithMs).toStdString();
        EXPECT_TRUE(std::isnan(time));
        return;
    }
    ASSERT_TRUE(date.has_value());
    EXPECT_TRUE(date->isValid());
    EXPECT_EQ(date->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(date->toMSecsSinceEpoch(), *expected);
    EXPECT_EQ(time, double(*expected));
}

const double kParseInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Texts, JsDateParse,
    ::testing::Values(
        same("date_only_is_utc_midnight", parseText("2025-03-07"), utc("2025-03-07T00:00:00.000Z")),
        same("year_only", parseText("2025"), utc("2025-01-01T00:00:00.000Z")),
        same("year_and_month", parseText("2025-03"), utc("2025-03-01T00:00:00.000Z")),
        same("surrounding_white_space", parseText("  2025-03-07\n\t"), utc("2025-03-07T00:00:00.000Z")),
        same("no_break_space_and_bom", parseText("\uFEFF2025-03-07\u00A0"), utc("2025-03-07T00:00:00.000Z")),
        zoned("wall_time_is_local", parseText("2025-03-07T10:00"), "2025-03-07T07:00:00.000Z",
              "2025-03-07T15:00:00.000Z"),
        zoned("blank_separator_with_seconds", parseText("2025-03-07 10:00:05"), "2025-03-07T07:00:05.000Z",
              "2025-03-07T15:00:05.000Z"),
        same("zulu", parseText("2025-03-07T10:00Z"), utc("2025-03-07T10:00:00.000Z")),
        same("plus_offset_compact", parseText("2025-03-07T10:00+0300"), utc("2025-03-07T07:00:00.000Z")),
        same("plus_offset_colon_blank_separator", parseText("2025-03-07 10:00:00+03:00"),
             utc("2025-03-07T07:00:00.000Z")),
        same("minus_offset_adds", parseText("2025-03-07T10:00-05:30"), utc("2025-03-07T15:30:00.000Z")),
        same("offset_crosses_midnight", parseText("2025-03-07T01:00+03:00"), utc("2025-03-06T22:00:00.000Z")),
        same("fraction_cut_not_rounded", parseText("2025-03-07T10:00:00.9999Z"), utc("2025-03-07T10:00:00.999Z")),
        same("fraction_one_digit_padded", parseText("2025-03-07T10:00:00.5Z"), utc("2025-03-07T10:00:00.500Z")),
        same("fraction_six_digits", parseText("2025-03-07T10:00:00.123456Z"), utc("2025-03-07T10:00:00.123Z")),
        same("fraction_nine_digits", parseText("2025-03-07T10:00:00.123456789Z"), utc("2025-03-07T10:00:00.123Z")),
        zoned("fraction_local", parseText("2025-03-07T10:00:00.9999"), "2025-03-07T07:00:00.999Z",
              "2025-03-07T15:00:00.999Z"),
        none("fraction_ten_digits", parseText("2025-03-07T10:00:00.1234567890Z")),
        none("fraction_without_seconds", parseText("2025-03-07T10:00.5")),
        none("point_without_fraction", parseText("2025-03-07T10:00:00.Z")),
        none("european_order", parseText("07/03/2025")), none("unpadded_fields", parseText("2025-3-7")),
        none("eight_digits", parseText("20250307")), none("arabic_indic_digits", parseText("٢٠٢٥-٠٣-٠٧")),
        none("lowercase_t", parseText("2025-03-07t10:00")), none("lowercase_z", parseText("2025-03-07T10:00z")),
        none("hour_without_minutes", parseText("2025-03-07T10Z")),
        none("offset_hours_only", parseText("2025-03-07T10:00+03")),
        none("offset_one_digit_hour", parseText("2025-03-07T10:00+3:00")),
        none("trailing_text", parseText("2025-03-07x")), none("text_after_zone", parseText("2025-03-07T10:00Zx")),
        none("separator_without_time", parseText("2025-03-07T")),
        none("time_after_partial_date", parseText("2025-03T10:00")), none("empty", parseText("")),
        none("blanks_only", parseText("   ")), none("word", parseText("abc"))),
    vamlor::test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    RolledOverFields, JsDateParse,
    ::testing::Values(same("month_13", parseText("2025-13-01"), utc("2026-01-01T00:00:00.000Z")),
                      same("month_00", parseText("2025-00-10"), utc("2024-12-10T00:00:00.000Z")),
                      same("day_32", parseText("2025-01-32"), utc("2025-02-01T00:00:00.000Z")),
                      same("day_00", parseText("2025-03-00"), utc("2025-02-28T00:00:00.000Z")),
                      same("february_30_leap_year", parseText("2024-02-30"), utc("2024-03-01T00:00:00.000Z")),
                      same("hour_24", parseText("2025-03-07T24:00Z"), utc("2025-03-08T00:00:00.000Z")),
                      same("minute_60", parseText("2025-03-07T10:60Z"), utc("2025-03-07T11:00:00.000Z")),
                      same("second_99", parseText("2025-12-31T23:59:99Z"), utc("2026-01-01T00:00:39.000Z")),
                      zoned("hour_24_local", parseText("2025-03-07T24:00"), "2025-03-07T21:00:00.000Z",
                            "2025-03-08T05:00:00.000Z"),
                      same("year_zero", parseText("0000-01-01"), -62167219200000),
                      same("last_millisecond_of_9999", parseText("9999-12-31T23:59:59.999Z"), 253402300799999)),
    vamlor::test::CaseName());

// New York skips 02:00-03:00 on 9 March 2025 and repeats 01:00-02:00 on
// 2 November 2025. A skipped wall time moves forward by the gap; a repeated
// one is its first (daylight-saving) occurrence.
INSTANTIATE_TEST_SUITE_P(ClockChanges, JsDateParse,
                         ::testing::Values(zoned("before_spring_gap", parseText("2025-03-09T01:59:59.999"),
                                                 "2025-03-08T22:59:59.999Z", "2025-03-09T06:59:59.999Z"),
                                           zoned("inside_spring_gap", parseText("2025-03-09T02:30"),
                                                 "2025-03-08T23:30:00.000Z", "2025-03-09T07:30:00.000Z"),
                                           zoned("after_spring_gap", parseText("2025-03-09T03:30"),
                                                 "2025-03-09T00:30:00.000Z", "2025-03-09T07:30:00.000Z"),
                                           zoned("repeated_hour_is_first", parseText("2025-11-02T01:30"),
                                                 "2025-11-01T22:30:00.000Z", "2025-11-02T05:30:00.000Z"),
                                           zoned("after_repeated_hour", parseText("2025-11-02T02:00"),
                                                 "2025-11-01T23:00:00.000Z", "2025-11-02T07:00:00.000Z"),
                                           zoned("damascus_skipped_midnight", parseText("2022-03-25T00:30"),
                                                 "2022-03-24T22:30:00.000Z", "2022-03-25T04:30:00.000Z")),
                         vamlor::test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    OtherValues, JsDateParse,
    ::testing::Values(same("integer_zero_is_epoch", Value(0), 0), same("double_truncates_up", Value(1.9), 1),
                      same("double_truncates_toward_zero", Value(-1.9), -1),
                      same("negative_zero", Value(-0.0), 0),
                      same("integer_milliseconds", Value(qint64(1741341909123)), 1741341909123),
                      same("largest_instant", Value(8.64e15), 8640000000000000),
                      same("smallest_instant", Value(qint64(-8640000000000000)), -8640000000000000),
                      none("beyond_largest_double", Value(8640000000000001.0)),
                      none("beyond_smallest_integer", Value(qint64(-8640000000000001))),
                      none("infinity", Value(kParseInf)), none("nan", Value(std::nan(""))),
                      none("true", Value(true)), none("false", Value(false)), none("null", Value(nullptr)),
                      none("absent", jsUndefined()),
                      none("map", Value(Record{{QStringLiteral("date"), QStringLiteral("2025-03-07")}})),
                      none("list", Value(List{QStringLiteral("2025-03-07")})),
                      none("bytes", Value(QByteArray("2025-03-07")))),
    vamlor::test::CaseName());

TEST(JsDate, DateTimeValueComesBackUnchanged)
{
    const QDateTime original = QDateTime::fromMSecsSinceEpoch(1741341909123, Qt::UTC);
    const auto date = jsDate(Value(original));
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(*date, original);
    EXPECT_EQ(jsTime(Value(original)), 1741341909123.0);
}

} // namespace
