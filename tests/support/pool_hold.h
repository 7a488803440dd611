#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace vamlor::test {

// Keeps the global thread pool busy until release() (or the end of the
// scope): work handed to the pool meanwhile waits in its queue. A task that
// completes while held therefore did its work on the caller's thread.
class PoolHold
{
public:
    PoolHold() : pool_(*QThreadPool::globalInstance()), savedMax_(pool_.maxThreadCount())
    {
        pool_.waitForDone();
        pool_.setMaxThreadCount(1);
        pool_.start([this] {
            started_.release();
            gate_.acquire();
        });
        started_.acquire();
    }
    ~PoolHold()
    {
        release();
        pool_.setMaxThreadCount(savedMax_);
    }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;

    void release()
    {
        if (released_)
            return;
        released_ = true;
        gate_.release();
        pool_.setMaxThreadCount(savedMax_);
    }

private:
    QThreadPool &pool_;
    const int savedMax_;
    QSemaphore started_;
    QSemaphore gate_;
    bool released_ = false;
};

} // namespace vamlor::test
