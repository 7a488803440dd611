#pragma once

// How long the interface thread went without returning to its event loop:
// a timer asks to run every millisecond, and the longest wait between two of
// its runs is the longest step any work took on that thread. With
// VAMLOR_GAPS set, each step over 50 ms (or over VAMLOR_GAPS milliseconds)
// is printed with the steady-clock time it ended, to be matched with what
// ran then, and how it was spent: running on a core, waiting for one (a
// machine busy with other work), or neither (blocked: the disk, a lock).

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace vamlor::bench {

class UiGaps
{
public:
    UiGaps()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
    }
    void start()
    {
        started_ = std::chrono::steady_clock::now();
        lastBusyEndMs_ = 0;
        longestMs_ = 0;
        longestRunningMs_ = 0;
        over50_ = 0;
        last_ = std::chrono::steady_clock::now();
        lastSched_ = sched();
        timer_.start();
    }
    void stop()
    {
        tick();
        timer_.stop();
    }
    double longestMs() const { return longestMs_; }
    // The most time one step spent on a core: on a machine busy with other
    // work a step also waits for one, which is not the program's doing.
    double longestRunningMs() const { return longestRunningMs_; }
    // Steps longer than 50 ms.
    int over50() const { return over50_; }
    // When the last step longer than a frame (16 ms) ended, from start():
    // the page's work is done by then.
    double lastBusyEndMs() const { return lastBusyEndMs_; }

private:
    void tick()
    {
        const auto now = std::chrono::steady_clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
        if (gap > longestMs_)
            longestMs_ = gap;
        const Sched sched = UiGaps::sched();
        longestRunningMs_ = std::max(longestRunningMs_, double(sched.runNs - lastSched_.runNs) / 1e6);
        if (gap > 50)
            ++over50_;
        if (gap > 16)
            lastBusyEndMs_ = std::chrono::duration<double, std::milli>(now - started_).count();
        if (gap > printedFromMs()) {
            const double runMs = double(sched.runNs - lastSched_.runNs) / 1e6;
            const double queuedMs = double(sched.queuedNs - lastSched_.queuedNs) / 1e6;
            fprintf(stderr, "GAP %.1f ms end=%.6f running %.1f waiting for a core %.1f blocked %.1f\n", gap,
                    std::chrono::duration<double>(now.time_since_epoch()).count(), runMs, queuedMs,
                    gap - runMs - queuedMs);
        }
        last_ = now;
        lastSched_ = sched;
    }

    // The interface thread's time on a core (cheap, read at every run) and,
    // when steps are printed, its time waiting in the run queue (Linux:
    // /proc/thread-self/schedstat; zero elsewhere).
    struct Sched
    {
        long long runNs = 0;
        long long queuedNs = 0;
    };
    static Sched sched()
    {
        Sched s;
        timespec cpu{};
        if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
            s.runNs = cpu.tv_sec * 1'000'000'000LL + cpu.tv_nsec;
        if (gapsPrinted()) {
            long long run = 0;
            std::ifstream in("/proc/thread-self/schedstat");
            in >> run >> s.queuedNs;
        }
        return s;
    }
    static bool gapsPrinted()
    {
        static const bool printed = qEnvironmentVariableIsSet("VAMLOR_GAPS");
        return printed;
    }
    // VAMLOR_GAPS=<ms> prints the steps over that many milliseconds instead.
    static double printedFromMs()
    {
        static const double from = [] {
            if (!gapsPrinted())
                return 1e300;
            const int ms = qEnvironmentVariableIntValue("VAMLOR_GAPS");
            return ms > 0 ? double(ms) : 50.0;
        }();
        return from;
    }

    QTimer timer_;
    Sched lastSched_;
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::time_point started_;
    double lastBusyEndMs_ = 0;
    double longestMs_ = 0;
    double longestRunningMs_ = 0;
    int over50_ = 0;
};

} // namespace vamlor::bench
