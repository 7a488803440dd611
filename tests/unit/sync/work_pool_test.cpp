// The program's own work runs on its own pool, never on Qt's global one:
// painting waits on the global pool, and must find a thread there however
// much of the program's work is queued.

#include "core/async/off_thread.h"
#include "core/async/parallel.h"
#include "core/async/work_pool.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

using namespace vamlor;

namespace {

bool onQtsPool()
{
    return QThreadPool::globalInstance()->contains(QThread::currentThread());
}

TEST(WorkPool, LeavesTheInterfaceAProcessor)
{
    struct Case
    {
        int processors;
        int threads;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{4, 3}, Case{8, 7}})
        EXPECT_EQ(async::workThreadsFor(c.processors), c.threads) << c.processors;
    EXPECT_EQ(async::workPool().maxThreadCount(), async::workThreadsFor(QThread::idealThreadCount()));
    // A task of the pool and its helpers are no more than the pool's threads.
    EXPECT_EQ(async::helperThreads(), async::workPool().maxThreadCount() - 1);
}

TEST(WorkPool, OffThreadAndParallelForRunApartFromQtsPool)
{
    QFuture<bool> off = async::offThread([] { return onQtsPool(); });
    off.waitForFinished();
    EXPECT_FALSE(off.result());

    std::atomic<int> onQt{0};
    // Called from one of the work pool's threads, as a lookup build calls it.
    QFuture<void> spread = async::offThread([&onQt] {
        async::parallelFor(64, [&onQt](std::size_t) {
            if (onQtsPool())
                ++onQt;
        });
    });
    spread.waitForFinished();
    EXPECT_EQ(onQt.load(), 0);
}

// Whatever work is queued and holding every thread it got, a task on Qt's
// pool (what a paint starts and waits for) still runs.
TEST(WorkPool, BusyWorkLeavesQtsPoolFree)
{
    QSemaphore gate;
    QSemaphore ended;
    const int held = QThreadPool::globalInstance()->maxThreadCount() + async::workPool().maxThreadCount();
    QList<QFuture<void>> works;
    for (int i = 0; i < held; ++i)
        works.append(async::offThread([&gate, &ended] {
            gate.acquire();
            ended.release();
        }));

    QSemaphore painted;
    QThreadPool::globalInstance()->start([&painted] { painted.release(); });
    // The bound only keeps a broken build from hanging: a free thread runs it at once.
    const bool ran = painted.tryAcquire(1, std::chrono::minutes(1));
    gate.release(held);
    ASSERT_TRUE(ended.tryAcquire(held, std::chrono::minutes(5)));
    for (QFuture<void> &w : works)
        w.waitForFinished();
    EXPECT_TRUE(ran);
}

// How much the calling thread yields a shared processor: Linux weighs a
// thread by its nice value (ignoring Qt's priorities), other systems by Qt's.
int yielding()
{
#ifdef Q_OS_LINUX
    return ::getpriority(PRIO_PROCESS, 0); // the calling thread's, on Linux
#else
    return -int(QThread::currentThread()->priority());
#endif
}

// A key typed while the books load never waits behind the program's own
// work for a processor: the pool's threads, and those helping a task of it,
// yield to the interface thread.
TEST(WorkPool, RunsBelowTheInterfaceThread)
{
    const int interface = yielding();
#ifdef Q_OS_LINUX
    if (interface >= 19)
        GTEST_SKIP() << "run at the lowest priority already";
#endif
    QFuture<int> off = async::offThread([] { return yielding(); });
    off.waitForFinished();
    EXPECT_GT(off.result(), interface);

    std::mutex mutex;
    std::set<int> seen;
    // Called from one of the pool's threads, as a lookup build calls it.
    QFuture<void> spread = async::offThread([&] {
        async::parallelFor(64, [&](std::size_t) {
            const std::lock_guard lock(mutex);
            seen.insert(yielding());
        });
    });
    spread.waitForFinished();
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(*seen.begin(), interface);
    EXPECT_EQ(yielding(), interface);
}

// Figures read ahead of need take seconds on a year of books; a page opened
// meanwhile asks for its own work, which must not wait for them, even where
// the work pool has one thread (two processors).
TEST(WorkPool, WorkAskedForNeverWaitsBehindWorkDoneAhead)
{
    QThreadPool &pool = async::workPool();
    const int threads = pool.maxThreadCount();
    pool.waitForDone();
    pool.setMaxThreadCount(1);
    const auto restore = qScopeGuard([&pool, threads] { pool.setMaxThreadCount(threads); });
    QSemaphore gate;
    QSemaphore aheadStarted;
    QFuture<void> ahead = async::offThread(
        [&] {
            aheadStarted.release();
            gate.acquire();
        },
        async::Urgency::Ahead);
    ASSERT_TRUE(aheadStarted.tryAcquire(1, std::chrono::minutes(1)));
    QSemaphore askedRan;
    QFuture<void> asked = async::offThread([&askedRan] { askedRan.release(); });
    // The bound only keeps a broken build from hanging: a free thread runs it at once.
    const bool ran = askedRan.tryAcquire(1, std::chrono::minutes(1));
    gate.release();
    ahead.waitForFinished();
    asked.waitForFinished();
    EXPECT_TRUE(ran);
}

} // namespace
