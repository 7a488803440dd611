// The sale screen's date follows midnight: the watch sleeps until the next
// local day begins and then tells the new date. Run in two zones (New York
// changes its clocks at 02:00, Damascus used to at midnight).

#include "models/kit/local_day_watch.h"

#include "core/platform/clock.h"
#include "support/acc_store_test.h"
#include "support/settle.h"


#include <gtest/gtest.h>

namespace vamlor::test {
namespace {

using accstore::localMs;
using models::LocalDayWatch;

TEST(LocalDayWatch, SleepsUntilTheNextLocalDayBegins)
{
    const struct {
        const char *name;
        qint64 now;
        qint64 wait;
    } cases[] = {
        {"a_tenth_before_midnight", localMs(2026, 3, 15, 23, 59, 59, 900), 100},
        {"at_midnight_a_whole_day", localMs(2026, 3, 16), localMs(2026, 3, 17) - localMs(2026, 3, 16)},
        {"noon", localMs(2026, 3, 16, 12), localMs(2026, 3, 17) - localMs(2026, 3, 16, 12)},
        // New York's clocks go forward at 02:00 on 9 March 2025: from its
        // noon to midnight is 11 hours there, 12 elsewhere.
        {"noon_of_a_clock_change", localMs(2025, 3, 9, 12), localMs(2025, 3, 10) - localMs(2025, 3, 9, 12)},
        {"last_day_of_the_year", localMs(2025, 12, 31, 23), localMs(2026, 1, 1) - localMs(2025, 12, 31, 23)},
    };
    for (const auto &c : cases) {
        const qint64 wait = LocalDayWatch::msToNextLocalDay(c.now);
        EXPECT_EQ(wait, c.wait) << c.name;
        // It lands on the next local date, at its start.
        const QDateTime next = QDateTime::fromMSecsSinceEpoch(c.now + wait);
        EXPECT_EQ(next.date(), QDateTime::fromMSecsSinceEpoch(c.now).date().addDays(1)) << c.name;
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(c.now + wait - 1).date(), QDateTime::fromMSecsSinceEpoch(c.now).date())
            << c.name;
    }
}

TEST(LocalDayWatch, TellsTheNewDateWhenTheDayChanges)
{
    platform::FixedClock clock(localMs(2026, 3, 15, 23, 59, 59, 950));
    platform::Clock::setInstance(&clock);
    {
        LocalDayWatch watch;
        QList<QDate> told;
        QObject::connect(&watch, &LocalDayWatch::dayChanged, [&told](const QDate &d) { told.append(d); });
        EXPECT_EQ(watch.today(), QDate(2026, 3, 15));
        // The clock passes midnight; the watch wakes about 50 ms later.
        clock.advanceMs(100);
        ASSERT_TRUE(spinUntil([&] { return !told.isEmpty(); }));
        EXPECT_EQ(told, QList<QDate>{QDate(2026, 3, 16)});
        EXPECT_EQ(watch.today(), QDate(2026, 3, 16));
    }
    platform::Clock::setInstance(nullptr);
}

} // namespace
} // namespace vamlor::test
