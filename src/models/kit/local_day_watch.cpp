#include "models/kit/local_day_watch.h"

#include "core/js/js_dates.h"
#include "core/platform/clock.h"

#include <QDateTime>

#include <algorithm>

namespace vamlor::models {

namespace {

QDate localDateAt(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).date();
}

} // namespace

LocalDayWatch::LocalDayWatch(QObject *parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LocalDayWatch::check);
    today_ = localDateAt(platform::Clock::instance().nowMs());
    arm();
}

qint64 LocalDayWatch::msToNextLocalDay(qint64 nowMs)
{
    const QDate tomorrow = localDateAt(nowMs).addDays(1);
    const std::optional<qint64> start = js::localDayStartMs(tomorrow.toString(Qt::ISODate));
    // A day always ends within 26 hours; an unreadable bound retries then.
    const qint64 until = start ? *start - nowMs : 26LL * 3'600'000;
    return std::max<qint64>(1, until);
}

void LocalDayWatch::arm()
{
    // A timer may wake a moment early: the date is checked again then.
    const qint64 wait = msToNextLocalDay(platform::Clock::instance().nowMs()) + 1;
    timer_.start(int(std::min<qint64>(wait, 26LL * 3'600'000)));
}

void LocalDayWatch::check()
{
    const QDate now = localDateAt(platform::Clock::instance().nowMs());
    if (now != today_) {
        today_ = now;
        emit dayChanged(today_);
    }
    arm();
}

} // namespace vamlor::models
