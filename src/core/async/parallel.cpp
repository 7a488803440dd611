#include "core/async/parallel.h"

#include "core/async/work_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace vamlor::async {

namespace {

// Shared with the helpers: one that the pool starts late, after the work is
// done and the caller gone, finds nothing left and only lets go of it.
struct Shared
{
    explicit Shared(std::size_t n, const std::function<void(std::size_t)> &w) : count(n), work(w) {}

    const std::size_t count;
    const std::function<void(std::size_t)> &work; // valid while any index is being run
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0; // calls under way
    std::exception_ptr error;

    // Takes the next index, counted as running; false when none is left.
    bool take(std::size_t &i)
    {
        const std::lock_guard lock(mutex);
        i = next.fetch_add(1);
        if (i >= count)
            return false;
        ++running;
        return true;
    }
    void runAll()
    {
        std::size_t i = 0;
        while (take(i)) {
            std::exception_ptr failed;
            try {
                work(i);
            } catch (...) {
                failed = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            if (failed && !error)
                error = failed;
            if (--running == 0)
                idle.notify_all();
        }
    }
};

} // namespace

void parallelFor(std::size_t count, const std::function<void(std::size_t)> &work)
{
    if (count == 0)
        return;
    auto shared = std::make_shared<Shared>(count, work);
    QThreadPool *pool = &workPool();
    // The pool leaves one processor to the interface thread, whose event loop
    // keeps turning while this runs beside it; the caller is one of the rest.
    const std::size_t helpers = std::min<std::size_t>(count - 1, std::size_t(helperThreads()));
    for (std::size_t h = 0; h < helpers; ++h)
        startBelowInterface(*pool, [shared] { shared->runAll(); });
    shared->runAll();
    std::unique_lock lock(shared->mutex);
    // Every index is taken: only calls already under way can remain.
    shared->idle.wait(lock, [&] { return shared->running == 0; });
    if (shared->error)
        std::rethrow_exception(shared->error);
}

} // namespace vamlor::async
