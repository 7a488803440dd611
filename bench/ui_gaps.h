#pragma once

// How long the interface thread went without returning to its event loop:
// a timer asks to run every millisecond, and the longest wait between two of
// its runs is the longest step any work took on that thread. With
// VAMLOR_GAPS set, each step over 50 ms is printed with the steady-clock
// time it ended, to be matched with what ran then.

#include <QTimer>

#include <chrono>
#include <cstdio>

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
        longestMs_ = 0;
        over50_ = 0;
        last_ = std::chrono::steady_clock::now();
        timer_.start();
    }
    void stop()
    {
        tick();
        timer_.stop();
    }
    double longestMs() const { return longestMs_; }
    // Steps longer than 50 ms.
    int over50() const { return over50_; }

private:
    void tick()
    {
        const auto now = std::chrono::steady_clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
        if (gap > longestMs_)
            longestMs_ = gap;
        if (gap > 50) {
            ++over50_;
            if (qEnvironmentVariableIsSet("VAMLOR_GAPS"))
                fprintf(stderr, "GAP %.1f ms end=%.6f\n", gap, std::chrono::duration<double>(now.time_since_epoch()).count());
        }
        last_ = now;
    }

    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    double longestMs_ = 0;
    int over50_ = 0;
};

} // namespace vamlor::bench
