#include "core/async/work_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vamlor::async {
namespace {

#ifdef Q_OS_LINUX
// Weighs about a ninth of the interface thread's share of a processor they
// both want; alone on a processor, a thread runs as fast at any nice value.
constexpr int kNicer = 10;
#endif

// Once per thread: a thread of a pool keeps what it was given.
void lowerThisThread()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#ifdef Q_OS_LINUX
    // A nice value belongs to each thread on Linux, and raising it needs no
    // right the program may lack.
    const auto tid = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, tid, std::min(19, nice + kNicer));
#endif
}

} // namespace

int workThreadsFor(int processors)
{
    return std::max(1, processors - 1);
}

QThreadPool *newWorkerPool(const QString &name, int threads)
{
    auto *pool = new QThreadPool;
    pool->setObjectName(name);
    pool->setMaxThreadCount(std::max(1, threads));
    pool->setThreadPriority(QThread::LowPriority);
    return pool;
}

QThreadPool &workPool()
{
    // Never destroyed: work queued at exit may still hold its threads.
    static QThreadPool *const pool =
        newWorkerPool(QStringLiteral("vamlor work"), workThreadsFor(QThread::idealThreadCount()));
    return *pool;
}

QThreadPool &aheadPool()
{
    static QThreadPool *const pool = newWorkerPool(QStringLiteral("vamlor ahead"), 1);
    return *pool;
}

int helperThreads()
{
    return std::max(0, workPool().maxThreadCount() - 1);
}

void startBelowInterface(QThreadPool &pool, std::function<void()> work, int priority)
{
    pool.start(
        [work = std::move(work)] {
            lowerThisThread();
            work();
        },
        priority);
}

} // namespace vamlor::async
