#pragma once

#include "core/async/work_pool.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace vamlor::test {

// Keeps the program's work pool (or the pool given) busy until release() (or
// the end of the scope): work handed to the pool meanwhile waits in its queue.
// A task that completes while held therefore did its work on the caller's
// thread.
class PoolHold
{
public:
    explicit PoolHold(QThreadPool &pool = async::workPool()) : pool_(pool), savedMax_(pool_.maxThreadCount())
    {
        pool_.waitForDone();
        pool_.setMaxThreadCount(1);
        // The task owns what it waits on: it may still be leaving acquire()
        // when this object is gone.
        pool_.start([started = started_, gate = gate_] {
            started->release();
            gate->acquire();
        });
        started_->acquire();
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
        gate_->release();
        pool_.setMaxThreadCount(savedMax_);
    }

private:
    QThreadPool &pool_;
    const int savedMax_;
    std::shared_ptr<QSemaphore> started_ = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    bool released_ = false;
};

} // namespace vamlor::test
