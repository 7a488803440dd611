#pragma once

// Counts every fsync and fdatasync of the process, split by the thread that
// made it: this header puts its own in front of the C library's. Include it
// in one file of a benchmark only, whose target exports its symbols
// (ENABLE_EXPORTS), so that the libraries (SQLite among them) find these.

#include <atomic>

#include <dlfcn.h>
#include <unistd.h>

namespace vamlor::bench::flushes {

inline std::atomic<int> onUiThread{0};
inline std::atomic<int> aside{0};
inline pid_t uiThread = 0;

// From now on, flushes of the calling thread count as the interface's.
inline void countFromThisThread()
{
    uiThread = ::gettid();
}

inline void reset()
{
    onUiThread = 0;
    aside = 0;
}

inline void count()
{
    (::gettid() == uiThread ? onUiThread : aside).fetch_add(1, std::memory_order_relaxed);
}

} // namespace vamlor::bench::flushes

extern "C" int fsync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    vamlor::bench::flushes::count();
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    vamlor::bench::flushes::count();
    return real(fd);
}
