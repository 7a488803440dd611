#pragma once

// Counts every fsync and fdatasync of the process, split by the thread that
// made it: this header puts its own in front of the C library's. Include it
// in one file of a benchmark only, whose target exports its symbols
// (ENABLE_EXPORTS), so that the libraries (SQLite among them) find these.
//
// VAMLOR_BENCH_SLOW_DISK="ms,MB/s" makes each flush also cost what a counter
// PC's disk would take for it: a fixed wait plus the bytes handed to that
// file since its previous flush, at that rate. This machine's own flush, fast or
// swung by its other work, then weighs as little beside it as on a counter.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QtGlobal>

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

// Bytes handed to each file since its last flush, for the slow disk below.
inline constexpr int kTrackedFiles = 4096;
inline std::atomic<qint64> unflushed[kTrackedFiles];

inline void wrote(int fd, ssize_t bytes)
{
    if (fd >= 0 && fd < kTrackedFiles && bytes > 0)
        unflushed[fd].fetch_add(bytes, std::memory_order_relaxed);
}

struct SlowDisk
{
    double waitMs = 0;
    double bytesPerMs = 0;

    SlowDisk()
    {
        const char *given = std::getenv("VAMLOR_BENCH_SLOW_DISK");
        double ms = 0, mbPerS = 0;
        if (given && std::sscanf(given, "%lf,%lf", &ms, &mbPerS) == 2 && ms >= 0 && mbPerS > 0) {
            waitMs = ms;
            bytesPerMs = mbPerS * 1e6 / 1e3;
        }
    }
    // The flush of one file writes what was handed to that file since its
    // previous flush, as a disk's cache would hold it.
    void flushed(int fd)
    {
        const qint64 bytes = fd >= 0 && fd < kTrackedFiles ? unflushed[fd].exchange(0) : 0;
        if (bytesPerMs <= 0)
            return;
        const double ms = waitMs + double(bytes) / bytesPerMs;
        std::this_thread::sleep_for(std::chrono::microseconds(qint64(ms * 1e3)));
    }
};

inline SlowDisk &slowDisk()
{
    static SlowDisk disk;
    return disk;
}

} // namespace vamlor::bench::flushes

extern "C" int fsync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    vamlor::bench::flushes::count();
    const int result = real(fd);
    vamlor::bench::flushes::slowDisk().flushed(fd);
    return result;
}

extern "C" int fdatasync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    vamlor::bench::flushes::count();
    const int result = real(fd);
    vamlor::bench::flushes::slowDisk().flushed(fd);
    return result;
}

extern "C" ssize_t write(int fd, const void *buf, size_t n)
{
    static const auto real = reinterpret_cast<ssize_t (*)(int, const void *, size_t)>(::dlsym(RTLD_NEXT, "write"));
    const ssize_t done = real(fd, buf, n);
    vamlor::bench::flushes::wrote(fd, done);
    return done;
}

extern "C" ssize_t pwrite(int fd, const void *buf, size_t n, off_t at)
{
    static const auto real = reinterpret_cast<ssize_t (*)(int, const void *, size_t, off_t)>(::dlsym(RTLD_NEXT, "pwrite"));
    const ssize_t done = real(fd, buf, n, at);
    vamlor::bench::flushes::wrote(fd, done);
    return done;
}

extern "C" ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t at)
{
    static const auto real = reinterpret_cast<ssize_t (*)(int, const void *, size_t, off64_t)>(::dlsym(RTLD_NEXT, "pwrite64"));
    const ssize_t done = real(fd, buf, n, at);
    vamlor::bench::flushes::wrote(fd, done);
    return done;
}
