/*
 * Hands out one clock for the process: the override when one is set, else a system clock built on
 * first use. Both readings come from the wall clock, so they jump when the machine's time is
 * changed.
 */
#include "core/platform/clock.h"

#include <chrono>

namespace vamlor::platform {
namespace {
Clock *g_clockOverride = nullptr;
} // namespace

Clock &Clock::instance()
{
    static SystemClock system;
    return g_clockOverride ? *g_clockOverride : system;
}

void Clock::setInstance(Clock *clock) { g_clockOverride = clock; }

qint64 SystemClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 SystemClock::nowUs() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace vamlor::platform
