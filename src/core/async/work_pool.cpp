#include "core/async/work_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace vamlor::async {

int workThreadsFor(int processors)
{
    return std::max(1, processors - 1);
}

QThreadPool &workPool()
{
    // Never destroyed: work queued at exit may still hold its threads.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("vamlor work"));
        p->setMaxThreadCount(workThreadsFor(QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

int helperThreads()
{
    return std::max(0, workPool().maxThreadCount() - 1);
}

} // namespace vamlor::async
