#pragma once

#include <QtGlobal>

#include <optional>

namespace vamlor::models {

// The 3 s pull timer's rule: in the foreground every tick pulls; otherwise a
// tick pulls only when 30 s have passed since the last pull a tick started.
// Pulls started by page changes do not count. Times are monotonic
// milliseconds (a wall clock set back would stop the pulls).
class PullGate
{
public:
    static constexpr int kTickMs = 3000;
    static constexpr qint64 kBackgroundGapMs = 30000;

    // Whether the tick at nowMs pulls; remembers the pull when it does.
    bool tick(bool foreground, qint64 nowMs)
    {
        if (!foreground && last_ && nowMs - *last_ < kBackgroundGapMs)
            return false;
        last_ = nowMs;
        return true;
    }

private:
    std::optional<qint64> last_; // none: long ago, so the first tick pulls
};

} // namespace vamlor::models
