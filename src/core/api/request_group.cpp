#include "core/api/request_group.h"

#include <utility>

namespace vamlor::api {

void RequestGroup::stop(const QString &reason)
{
    if (stopped_)
        return;
    stopped_ = true;
    reason_ = reason;
    // A callback may release other handles (its request ends at once).
    for (auto waiting = std::exchange(waiting_, {}); auto &[handle, onStop] : waiting)
        onStop();
}

int RequestGroup::whenStopped(std::function<void()> onStop)
{
    if (stopped_) {
        onStop();
        return 0;
    }
    const int handle = nextHandle_++;
    waiting_.emplace(handle, std::move(onStop));
    return handle;
}

void RequestGroup::release(int handle)
{
    waiting_.erase(handle);
}

} // namespace vamlor::api
