/*
 * Runs the monograph pack's refresh and the backup engine's schedule against one fake job, handed
 * to each as its hook. The fake counts its starts in g_runs and fails when g_fail is set, so the
 * tests steer it and read the outcome through these two globals, which SetUp resets. The throttle
 * is tested on a fixed clock that moves only when a test advances it, while the fake's own delay
 * is real time.
 */
#include "core/backup/backup_engine.h"
#include "core/catalogue/monograph_pack.h"
#include "core/platform/clock.h"
#include "support/settle.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace vamlor::test {
namespace {

int g_runs = 0;
bool g_fail = false;

// A run that takes a moment, so that calls made meanwhile meet it running.
QCoro::Task<> slowRun()
{
    // Counted before the wait, so a run that ends by throwing is counted too.
    ++g_runs;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(20));
    co_await timer;
    // Read after the wait: the flag's value when the timer fires decides the outcome, not its
    // value at the start.
    if (g_fail)
        throw std::runtime_error("no network");
}

class BackgroundEntryPoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_runs = 0;
        g_fail = false;
        platform::Clock::setInstance(&clock_);
    }
    void TearDown() override { platform::Clock::setInstance(nullptr); }

    platform::FixedClock clock_{1'700'000'000'000};
};

TEST_F(BackgroundEntryPoints, MonographRefreshesShareOneRunAndThrottleAfterSuccess)
{
    catalogue::MonographPack pack;
    pack.setCheckHook(&slowRun);
    QCoro::Task<> first = pack.refresh();
    QCoro::Task<> second = pack.refresh();
    EXPECT_TRUE(settle(std::move(first)).ok());
    EXPECT_TRUE(settle(std::move(second)).ok());
    EXPECT_EQ(g_runs, 1);

    // One millisecond short of the period no new run starts; the later step of 1 ms lands exactly
    // on kThrottleMs, and that is enough.
    clock_.advanceMs(catalogue::MonographPack::kThrottleMs - 1);
    EXPECT_TRUE(settle(pack.refresh()).ok());
    EXPECT_EQ(g_runs, 1) << "a check succeeded less than the period ago";

    clock_.advanceMs(1);
    EXPECT_TRUE(settle(pack.refresh()).ok());
    EXPECT_EQ(g_runs, 2);
}

TEST_F(BackgroundEntryPoints, AFailedMonographCheckStaysInsideAndIsTriedAgain)
{
    catalogue::MonographPack pack;
    pack.setCheckHook(&slowRun);
    g_fail = true;
    EXPECT_TRUE(settle(pack.refresh()).ok());
    // No time is kept after a failure, so the next refresh runs although the clock has not moved.
    EXPECT_FALSE(pack.lastCheckMs());
    g_fail = false;
    EXPECT_TRUE(settle(pack.refresh()).ok());
    EXPECT_EQ(g_runs, 2);
    EXPECT_EQ(pack.lastCheckMs(), clock_.nowMs());
}

TEST_F(BackgroundEntryPoints, BackupScheduleSurvivesFailingRuns)
{
    backup::BackupEngine engine;
    engine.setTiming({30, 40});
    engine.setRunHook(&slowRun);
    g_fail = true;
    engine.start();
    EXPECT_TRUE(engine.isScheduled());
    // Every run fails, and the schedule goes on all the same.
    ASSERT_TRUE(spinUntil([] { return g_runs >= 2; }));
    engine.stop();
    EXPECT_FALSE(engine.isScheduled());
}

} // namespace
} // namespace vamlor::test
