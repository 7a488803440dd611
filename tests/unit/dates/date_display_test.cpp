/*
 * Checks how date values turn into display text, ISO text and stored document dates. Table-driven
 * tests feed wall times, which read alike in any zone, and UTC instants, whose expected text is
 * picked by forZone for Damascus or New York. The tests that depend on today replace the
 * process-wide clock with a fixed one for the length of each test, so they must put it back
 * afterwards.
 */
#include "core/js/js_dates.h"
#include "core/platform/clock.h"

#include "test_zone.h"

#include <gtest/gtest.h>

using namespace vamlor::js;
using vamlor::test::forZone;
using vamlor::test::utc;

namespace {

// The expected texts hold Arabic letters and U+200F marks, so they must be decoded as UTF-8;
// Latin-1 would split each of these into several characters.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Inputs are local wall times, so the texts are the same in every zone.
struct DisplayCase
{
    const char *name;
    // Text with a time but no zone is read as local time. The last three cases hold input that
    // gives no date: unreadable text, a boolean and null.
    Value input;
    const char *shortDate;
    // The one column that shows NaN:NaN for input without a date; the other six show kInvalid.
    const char *shortTime;
    const char *localeString;
    // ASCII digits on a 12-hour clock, with ص before noon and م from noon on. Day, month and hour
    // are not padded, but minutes and seconds are.
    const char *localeAr;
    const char *arDate;
    const char *arDateTime;
    // Pads the hour, unlike arDateTime: 14:05 is ٠٢:٠٥ م here and starts with ٢:٠٥ there.
    const char *arTimeHM;
};

class DateDisplay : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P(DateDisplay, ShowsLocalFields)
{
    const auto &c = GetParam();
    EXPECT_EQ(shortDate(c.input), u8(c.shortDate));
    EXPECT_EQ(shortTime(c.input), u8(c.shortTime));
    EXPECT_EQ(localeStringOf(c.input), u8(c.localeString));
    EXPECT_EQ(localeStringAr(c.input), u8(c.localeAr));
    EXPECT_EQ(arDate(c.input), u8(c.arDate));
    EXPECT_EQ(arDateTime(c.input), u8(c.arDateTime));
    EXPECT_EQ(arTimeHM(c.input), u8(c.arTimeHM));
}

const char *const kInvalid = "Invalid Date";

// The cases sit on the edges of the 12-hour clock: 00:30 shows as 12:30 ص and 12:00 as 12:00 م, so
// hour 0 must never appear as 0. Milliseconds are cut off, not rounded: 23:59:59.999 stays
// 23:59:59 on the same day.
INSTANTIATE_TEST_SUITE_P(
    Values, DateDisplay,
    ::testing::Values(
        DisplayCase{"afternoon", Value(QStringLiteral("2025-03-07T14:05:09")), "07/03/2025", "14:05",
                    "07/03/2025, 14:05:09", "7\u200F/3\u200F/2025، 2:05:09 م", "٧\u200F/٣\u200F/٢٠٢٥",
                    "٧\u200F/٣\u200F/٢٠٢٥، ٢:٠٥:٠٩ م", "٠٢:٠٥ م"},
        DisplayCase{"half_past_midnight", Value(QStringLiteral("2025-03-07T00:30")), "07/03/2025", "00:30",
                    "07/03/2025, 00:30:00", "7\u200F/3\u200F/2025، 12:30:00 ص", "٧\u200F/٣\u200F/٢٠٢٥",
                    "٧\u200F/٣\u200F/٢٠٢٥، ١٢:٣٠:٠٠ ص", "١٢:٣٠ ص"},
        DisplayCase{"last_morning_minute", Value(QStringLiteral("2025-03-07T11:59:30")), "07/03/2025",
                    "11:59", "07/03/2025, 11:59:30", "7\u200F/3\u200F/2025، 11:59:30 ص",
                    "٧\u200F/٣\u200F/٢٠٢٥", "٧\u200F/٣\u200F/٢٠٢٥، ١١:٥٩:٣٠ ص", "١١:٥٩ ص"},
        DisplayCase{"noon", Value(QStringLiteral("2025-12-25T12:00:00")), "25/12/2025", "12:00",
                    "25/12/2025, 12:00:00", "25\u200F/12\u200F/2025، 12:00:00 م", "٢٥\u200F/١٢\u200F/٢٠٢٥",
                    "٢٥\u200F/١٢\u200F/٢٠٢٥، ١٢:٠٠:٠٠ م", "١٢:٠٠ م"},
        DisplayCase{"last_millisecond", Value(QStringLiteral("2025-03-07T23:59:59.999")), "07/03/2025",
                    "23:59", "07/03/2025, 23:59:59", "7\u200F/3\u200F/2025، 11:59:59 م",
                    "٧\u200F/٣\u200F/٢٠٢٥", "٧\u200F/٣\u200F/٢٠٢٥، ١١:٥٩:٥٩ م", "١١:٥٩ م"},
        DisplayCase{"unreadable_text", Value(QStringLiteral("abc")), kInvalid, "NaN:NaN", kInvalid, kInvalid,
                    kInvalid, kInvalid, kInvalid},
        DisplayCase{"boolean", Value(true), kInvalid, "NaN:NaN", kInvalid, kInvalid, kInvalid, kInvalid,
                    kInvalid},
        DisplayCase{"null", Value(nullptr), kInvalid, "NaN:NaN", kInvalid, kInvalid, kInvalid, kInvalid,
                    kInvalid}),
    vamlor::test::CaseName());

// Instants fixed in UTC show different calendar fields per zone.
struct ZonedDisplayCase
{
    const char *name;
    Value input;
    const char *damascusDate;
    const char *damascusTime;
    const char *newYorkDate;
    const char *newYorkTime;
};

class ZonedDateDisplay : public ::testing::TestWithParam<ZonedDisplayCase>
{
};

TEST_P(ZonedDateDisplay, ShowsTheZonesFields)
{
    // Expected texts exist for Damascus and New York only, so this guard comes before forZone
    // chooses between them.
    SKIP_UNLESS_KNOWN_ZONE();
    const auto &c = GetParam();
    EXPECT_EQ(shortDate(c.input), QString::fromLatin1(forZone(c.damascusDate, c.newYorkDate)));
    EXPECT_EQ(shortTime(c.input), QString::fromLatin1(forZone(c.damascusTime, c.newYorkTime)));
}

// The offset in force at the instant counts, not a fixed one: New York is five hours behind UTC at
// the epoch but four in July, so 12:34 UTC shows as 08:34. On 9 March 2025 its clocks jump from
// 02:00 to 03:00, so the missing 02:30 reads as 03:30, while Damascus has no gap that day.
INSTANTIATE_TEST_SUITE_P(
    Values, ZonedDateDisplay,
    ::testing::Values(
        // A plain date is midnight UTC: west of UTC it shows the day before.
        ZonedDisplayCase{"plain_date", Value(QStringLiteral("2025-03-07")), "07/03/2025", "03:00",
                         "06/03/2025", "19:00"},
        ZonedDisplayCase{"epoch_number", Value(0), "01/01/1970", "02:00", "31/12/1969", "19:00"},
        ZonedDisplayCase{"zulu_text", Value(QStringLiteral("2025-07-01T12:34:56Z")), "01/07/2025", "15:34",
                         "01/07/2025", "08:34"},
        ZonedDisplayCase{"wall_time_in_spring_gap", Value(QStringLiteral("2025-03-09T02:30")), "09/03/2025",
                         "02:30", "09/03/2025", "03:30"}),
    vamlor::test::CaseName());

TEST(LocaleStringEnGb, ShowsTheLocalViewOfAnyDateTime)
{
    SKIP_UNLESS_KNOWN_ZONE();
    // Built in UTC on purpose: localeStringEnGb has to convert to local time itself, or it would
    // show 11:05:09 in both zones.
    const QDateTime inUtc = QDateTime::fromMSecsSinceEpoch(*utc("2025-03-07T11:05:09.000Z"), Qt::UTC);
    EXPECT_EQ(localeStringEnGb(inUtc),
              forZone(QStringLiteral("07/03/2025, 14:05:09"), QStringLiteral("07/03/2025, 06:05:09")));
    EXPECT_EQ(localeStringEnGb(QDateTime()), QStringLiteral("Invalid Date"));
}

struct IsoCase
{
    const char *name;
    // Milliseconds since 1970 in UTC; negative before it, so -1 is the last millisecond of 1969.
    qint64 ms;
    const char *iso;
};

class ToIsoJs : public ::testing::TestWithParam<IsoCase>
{
};

TEST_P(ToIsoJs, WritesUtcAndReadsBack)
{
    const auto &c = GetParam();
    const QString iso = QString::fromLatin1(c.iso);
    EXPECT_EQ(toIsoJs(QDateTime::fromMSecsSinceEpoch(c.ms, Qt::UTC)), iso);
    // The same instant held as local time must give the same text, which fails if the fields are
    // written without converting to UTC first.
    EXPECT_EQ(toIsoJs(QDateTime::fromMSecsSinceEpoch(c.ms, Qt::LocalTime)), iso);
    // Reading the text back must return the exact millisecond. The values are far below 2^53, so a
    // double holds them without loss.
    EXPECT_EQ(jsTime(Value(iso)), double(c.ms));
}

INSTANTIATE_TEST_SUITE_P(
    Values, ToIsoJs,
    ::testing::Values(IsoCase{"epoch", 0, "1970-01-01T00:00:00.000Z"},
                      IsoCase{"before_epoch", -1, "1969-12-31T23:59:59.999Z"},
                      IsoCase{"milliseconds", 1741341909123, "2025-03-07T10:05:09.123Z"},
                      IsoCase{"leap_day", 1709208000005, "2024-02-29T12:00:00.005Z"},
                      IsoCase{"year_zero_padded", -62167219200000, "0000-01-01T00:00:00.000Z"},
                      IsoCase{"small_year_padded", -59011459200000, "0100-01-01T00:00:00.000Z"}),
    vamlor::test::CaseName());

TEST(ToIsoJsExtendedYears, UseSignAndSixDigits)
{
    // This many milliseconds is 100,000,000 days, the furthest a JavaScript date reaches on either
    // side of the epoch. Years outside 0 to 9999 take a sign and six digits.
    EXPECT_EQ(toIsoJs(QDateTime::fromMSecsSinceEpoch(8640000000000000, Qt::UTC)),
              QStringLiteral("+275760-09-13T00:00:00.000Z"));
    EXPECT_EQ(toIsoJs(QDateTime::fromMSecsSinceEpoch(-8640000000000000, Qt::UTC)),
              QStringLiteral("-271821-04-20T00:00:00.000Z"));
    // QString compares null and empty as equal, so either result passes for an invalid date.
    EXPECT_EQ(toIsoJs(QDateTime()), QString());
}

TEST(Pad2, PadsToTwoCharacters)
{
    EXPECT_EQ(pad2(0), QStringLiteral("00"));
    EXPECT_EQ(pad2(7), QStringLiteral("07"));
    EXPECT_EQ(pad2(12), QStringLiteral("12"));
    // Two is a least width, not a limit: longer numbers are not cut.
    EXPECT_EQ(pad2(123), QStringLiteral("123"));
}

TEST(ToArDigits, ReplacesAsciiDigitsOnly)
{
    EXPECT_EQ(toArDigits(u"0123456789"), u8("٠١٢٣٤٥٦٧٨٩"));
    // Letters, punctuation and the digit that is already Arabic-Indic pass through unchanged.
    EXPECT_EQ(toArDigits(u"فاتورة 12-a/3 ٤"), u8("فاتورة ١٢-a/٣ ٤"));
    EXPECT_EQ(toArDigits(u""), QString());
}

// The clock stands at 2025-03-07 22:30 UTC: already the 8th in Damascus,
// still the 7th in New York.
class TodayTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock_.setMs(*utc("2025-03-07T22:30:00.000Z"));
        vamlor::platform::Clock::setInstance(&clock_);
    }
    // The clock instance points at a member of this fixture, so it must be cleared before the
    // fixture is destroyed, or later tests would read a dead object.
    void TearDown() override { vamlor::platform::Clock::setInstance(nullptr); }

    vamlor::platform::FixedClock clock_;
};

TEST_F(TodayTexts, DateIsoFallsBackToToday)
{
    SKIP_UNLESS_KNOWN_ZONE();
    const QString today = forZone(QStringLiteral("2025-03-08"), QStringLiteral("2025-03-07"));
    EXPECT_EQ(dateISO(), today);
    // Input that gives no date falls back to today here, whereas the display functions show it as
    // invalid.
    EXPECT_EQ(dateISO(Value(QStringLiteral("abc"))), today);
    EXPECT_EQ(dateISO(Value(nullptr)), today);
    EXPECT_EQ(dateISO(Value(true)), today);
}

TEST_F(TodayTexts, DateIsoOfAValueIsItsLocalDate)
{
    SKIP_UNLESS_KNOWN_ZONE();
    EXPECT_EQ(dateISO(Value(QStringLiteral("2025-01-15T10:00"))), QStringLiteral("2025-01-15"));
    // A plain date is midnight UTC, which is 19:00 on the 14th in New York.
    EXPECT_EQ(dateISO(Value(QStringLiteral("2025-01-15"))),
              forZone(QStringLiteral("2025-01-15"), QStringLiteral("2025-01-14")));
    // The year is written without padding, so 0950 comes back as 950, while month and day keep two
    // digits.
    EXPECT_EQ(dateISO(Value(QStringLiteral("0950-06-01T12:00"))), QStringLiteral("950-06-01"));
}

TEST_F(TodayTexts, NowLocalDtIsTheInputFieldForm)
{
    SKIP_UNLESS_KNOWN_ZONE();
    // Local time down to the minute, with no seconds and no zone suffix.
    EXPECT_EQ(nowLocalDT(), forZone(QStringLiteral("2025-03-08T01:30"), QStringLiteral("2025-03-07T17:30")));
}

TEST_F(TodayTexts, ADocumentOfTodayCarriesTheMomentAndAnotherDayItsOwnDate)
{
    SKIP_UNLESS_KNOWN_ZONE();
    struct Case
    {
        QString day;
        QString stored;
    };
    const QString now = QStringLiteral("2025-03-07T22:30:00.000Z");
    const Case cases[] = {
        // Today in the zone: the moment itself, so that a return or a payment
        // made now comes after the day's earlier sale.
        {forZone(QStringLiteral("2025-03-08"), QStringLiteral("2025-03-07")), now},
        {QString(), now},
        {QStringLiteral("not a day"), now},
        // Another day: that day at local noon, shown as that day both sides
        // of UTC.
        {QStringLiteral("2025-03-01"),
         forZone(QStringLiteral("2025-03-01T09:00:00.000Z"), QStringLiteral("2025-03-01T17:00:00.000Z"))},
        // Yesterday in Damascus is today in New York, and the reverse.
        {forZone(QStringLiteral("2025-03-07"), QStringLiteral("2025-03-08")),
         forZone(QStringLiteral("2025-03-07T09:00:00.000Z"), QStringLiteral("2025-03-08T17:00:00.000Z"))},
    };
    for (const Case &c : cases) {
        // The cases share one test body, so the trace tells which day failed.
        SCOPED_TRACE(c.day.toStdString());
        const QString stored = documentDate(c.day);
        EXPECT_EQ(stored, c.stored);
        // The stored instant must show as the day that was asked for. Cases that store the current
        // moment are left out, since their day may be empty or unreadable.
        if (c.stored != now) {
            EXPECT_EQ(dateISO(Value(stored)), c.day);
        }
    }
}

} // namespace
