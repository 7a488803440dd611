#pragma once

#include <QtGlobal>

#include <optional>

namespace vamlor::models {

// The ribbon tab's tap rule: a tap less than 300 ms after the previous one
// that did not complete a pair is the second tap of a double tap; a third
// quick tap starts a new pair. Times are monotonic milliseconds.
class DoubleTap
{
public:
    static constexpr qint64 kWindowMs = 300;

    // Records a tap at nowMs; true when it completes a double tap.
    bool tap(qint64 nowMs)
    {
        const bool isDouble = last_ && nowMs - *last_ < kWindowMs;
        last_ = isDouble ? std::nullopt : std::optional<qint64>(nowMs);
        return isDouble;
    }

private:
    std::optional<qint64> last_;
};

} // namespace vamlor::models
