#pragma once

#include "core/js/value.h"

#include <QString>

namespace vamlor::models {

// The day of a document that the user dates by calendar day only (vouchers,
// expenses). Such a day is stored at local noon (the moment of saving for
// today), which no time zone moves to a neighbouring day; a day written as
// UTC midnight (yyyy-MM-ddT00:00:00.000Z, by other devices and earlier
// versions) is read back as the day it names, not as the local day of that
// instant, which west of UTC is the day before. So a dialog that shows a
// stored day and saves it again keeps it in every time zone.
struct PlainDay
{
    // The stored date of the day typed (yyyy-MM-dd); empty or unreadable is
    // today, at the current moment.
    static QString stored(const QString &day);
    // The calendar day (yyyy-MM-dd) a stored date names; today's when the
    // value is no date.
    static QString of(const js::Value &stored);
    // The day as the registers show it: dd/MM/yyyy; "Invalid Date" when the
    // value is no date.
    static QString shown(const js::Value &stored);
};

} // namespace vamlor::models
