#include "models/warehouse/delivery_cutoff.h"

#include "wh_json.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models;

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

bool newYork()
{
    return QTimeZone::systemTimeZoneId() == "America/New_York" || qgetenv("TZ") == "America/New_York";
}

const char *kDay = R"({"cutoff_minutes":60,"slot1_start":"09:00","slot1_end":"12:00",
                        "slot2_start":"16:00","slot2_end":"20:00"})";

} // namespace

TEST(DeliveryCutoff, CountsDownToTheNextCutoffOfTheDay)
{
    const QString morning = QStringLiteral("الفترة الصباحية اليوم (09:00–12:00)");
    const QString evening = QStringLiteral("الفترة المسائية اليوم (16:00–20:00)");
    const QString tomorrow = QStringLiteral("الفترة الصباحية غدًا (09:00–12:00)");
    struct Case { const char *settings; QDateTime now; const char *countdown; QString label; } cases[] = {
        {kDay, at(2026, 6, 10, 7, 30), "00:30:00", morning},
        // Exactly at the morning cutoff the evening one applies.
        {kDay, at(2026, 6, 10, 8, 0), "07:00:00", evening},
        {kDay, at(2026, 6, 10, 14, 59, 59), "00:00:01", evening},
        // At and after the evening cutoff: tomorrow morning's.
        {kDay, at(2026, 6, 10, 15, 0), "17:00:00", tomorrow},
        {kDay, at(2026, 6, 10, 23, 30), "08:30:00", tomorrow},
        // 2.5 minutes of lead: 150 s before the slot.
        {R"({"cutoff_minutes":2.5,"slot1_start":"09:00","slot2_start":"16:00"})", at(2026, 6, 10, 8, 57),
         "00:00:30", QStringLiteral("الفترة الصباحية اليوم (09:00–null)")},
        // "9" is 09:00, "9:5" 09:05, a text without digits 00:00.
        {R"({"slot1_start":"9","slot2_start":"23:00"})", at(2026, 6, 10, 8, 0), "01:00:00", {}},
        {R"({"slot1_start":"9:5","slot2_start":"23:00"})", at(2026, 6, 10, 8, 0), "01:05:00", {}},
        {R"({"slot1_start":"x","slot2_start":"x"})", at(2026, 6, 10, 23, 0), "01:00:00", {}},
        // Hour 24 is the next day's midnight.
        {R"({"slot1_start":"24:00","slot2_start":"23:30"})", at(2026, 6, 10, 23, 0), "01:00:00", {}},
        // Hours are not wrapped at 24.
        {R"({"cutoff_minutes":-600,"slot1_start":"09:00","slot2_start":"09:00"})", at(2026, 6, 10, 20, 0),
         "23:00:00", {}},
        // No settings at all: both starts 00:00, no lead.
        {"{}", at(2026, 6, 10, 12, 0), "12:00:00", QStringLiteral("الفترة الصباحية غدًا (null–null)")},
    };
    for (const Case &c : cases) {
        const WhCutoffTick tick = whCutoffTick(rec(c.settings), c.now);
        EXPECT_EQ(tick.countdown, QString::fromLatin1(c.countdown)) << c.settings << c.now.toString().toStdString();
        EXPECT_FALSE(tick.stopped);
        if (!c.label.isEmpty()) {
            EXPECT_EQ(tick.label, c.label) << c.settings;
        }
    }
}

TEST(DeliveryCutoff, TomorrowsCutoffIsOneDayAfterTodays)
{
    const QDateTime now = at(2026, 6, 10, 18, 0);
    const WhCutoff next = whNextCutoff(rec(kDay), now);
    EXPECT_EQ(next.at, at(2026, 6, 11, 8, 0));
}

// A lead at least as long as the time to tomorrow's slot finds no cutoff in
// the future: the countdown stops instead of starting over for ever.
TEST(DeliveryCutoff, StopsWhenEvenTomorrowsCutoffHasPassed)
{
    for (const char *settings : {R"({"cutoff_minutes":3000,"slot1_start":"09:00","slot2_start":"16:00"})",
                                 R"({"cutoff_minutes":"1e30","slot1_start":"09:00","slot2_start":"16:00"})",
                                 R"({"cutoff_minutes":1440,"slot1_start":"09:00","slot2_start":"16:00"})"}) {
        const WhCutoffTick tick = whCutoffTick(rec(settings), at(2026, 6, 10, 9, 0));
        EXPECT_TRUE(tick.stopped) << settings;
        EXPECT_EQ(tick.countdown, QStringLiteral("--:--:--")) << settings;
    }
}

// The slot times are local clock times on each calendar day, so across a
// daylight-saving change the real time left follows the zone.
TEST(DeliveryCutoff, FollowsTheLocalCalendarAcrossDaylightSavingChanges)
{
    struct Case { const char *settings; QDateTime now; const char *newYorkText; const char *otherText; } cases[] = {
        // Spring forward in New York on 2026-03-08: the night is an hour short.
        {kDay, at(2026, 3, 7, 20, 0), "11:00:00", "12:00:00"},
        {kDay, at(2026, 3, 8, 7, 30), "00:30:00", "00:30:00"},
        // Fall back on 2026-11-01: an hour longer.
        {kDay, at(2026, 10, 31, 20, 0), "13:00:00", "12:00:00"},
        // A slot inside the skipped hour counts as the same clock time after it.
        {R"({"slot1_start":"02:30","slot2_start":"23:00"})", at(2026, 3, 8, 1, 0), "01:30:00", "01:30:00"},
    };
    for (const Case &c : cases) {
        const WhCutoffTick tick = whCutoffTick(rec(c.settings), c.now);
        EXPECT_EQ(tick.countdown, QString::fromLatin1(newYork() ? c.newYorkText : c.otherText))
            << c.now.toString(Qt::ISODate).toStdString();
    }
}

TEST(DeliveryCutoff, HintNamesBothSlots)
{
    EXPECT_EQ(whSlotHint(rec(kDay)),
              QStringLiteral("🕒 مواعيد التوصيل اليومية: الفترة الصباحية 09:00–12:00 | الفترة المسائية 16:00–20:00. "
                             "يُحدَّد موعد طلبيتك تلقائيًا حسب وقت إرسالها."));
}

TEST(DeliveryCutoff, DismissalHoldsForTheRun)
{
    WhCutoffDismissal::resetForTests();
    EXPECT_FALSE(WhCutoffDismissal::isDismissed());
    WhCutoffDismissal::dismiss();
    EXPECT_TRUE(WhCutoffDismissal::isDismissed());
    WhCutoffDismissal::resetForTests();
}
