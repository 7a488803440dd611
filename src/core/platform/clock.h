#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace vamlor::platform {

// The one source of time. Services read the time only through Clock::instance(),
// so tests can pin it with a FixedClock.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds since the epoch.
    virtual qint64 nowMs() const = 0;
    // Microseconds since the epoch; the outbox orders its items by it.
    virtual qint64 nowUs() const = 0;

    // The current local time (machine time zone).
    QDateTime nowLocal() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    static Clock &instance();
    // Replaces the process clock; nullptr restores the system clock. Not owned.
    static void setInstance(Clock *clock);
};

// The real clock of the machine.
class SystemClock final : public Clock
{
public:
    qint64 nowMs() const override;
    qint64 nowUs() const override;
};

// A clock that stays where a test puts it.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(qint64 ms = 0) : us_(ms * 1000) {}
    qint64 nowMs() const override { return us_ / 1000; }
    qint64 nowUs() const override { return us_; }
    void setMs(qint64 ms) { us_ = ms * 1000; }
    void advanceMs(qint64 ms) { us_ += ms * 1000; }
    void setUs(qint64 us) { us_ = us; }

private:
    qint64 us_;
};

} // namespace vamlor::platform
