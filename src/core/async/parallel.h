#pragma once

#include <cstddef>
#include <functional>

namespace vamlor::async {

// Runs work(i) for every i in [0, count), on the calling thread and on the
// program's pool (workPool) at once, all processors but one between them;
// returns when every call has returned. The
// calling thread takes work too, so this never waits on a pool that is busy
// (it may itself be one of the pool's threads). work must be safe to call on
// several threads at once for different i. An exception in work is thrown
// here once every call has ended (the first one thrown when several did).
void parallelFor(std::size_t count, const std::function<void(std::size_t)> &work);

} // namespace vamlor::async
