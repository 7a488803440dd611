#pragma once

#include "core/js/value.h"

#include <QDateTime>
#include <QString>

namespace vamlor::models {

// The warehouse's two daily delivery slots and the order cutoff before each:
// the hint line of the browse tab and the countdown box. Times are local;
// "now" is handed in (the page reads the injected clock).

// The hint line naming both slots.
QString whSlotHint(const js::Record &settings);

// The local date-time of a slot start ("HH:MM"; a piece that does not read
// counts as 0) on now's date plus dayOffset days. Minutes and hours out of
// range roll over as calendar arithmetic does; a time that a daylight-saving
// change skips is taken as the same clock time after the change.
QDateTime whSlotTime(const js::Value &start, int dayOffset, const QDateTime &now);

struct WhCutoff
{
    QDateTime at;
    QString label;
};
// The next cutoff after now: this morning's, this evening's, else tomorrow
// morning's (strictly after: at the exact instant the next one applies).
WhCutoff whNextCutoff(const js::Record &settings, const QDateTime &now);

// One second of the countdown.
struct WhCutoffTick
{
    QString countdown; // hh:mm:ss (hours not wrapped), or "--:--:--"
    QString label;
    // True when even the cutoff found is not in the future (a lead time
    // longer than the time to tomorrow's slot): nothing to count down to
    // until the date moves on.
    bool stopped = false;
};
WhCutoffTick whCutoffTick(const js::Record &settings, const QDateTime &now);

// The box's prefix before the slot label.
QString whCutoffPrefix();

// The close control of the box holds for the whole program run (not stored).
class WhCutoffDismissal
{
public:
    static bool isDismissed();
    static void dismiss();
    static void resetForTests();
};

} // namespace vamlor::models
