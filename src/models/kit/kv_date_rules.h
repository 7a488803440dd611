#pragma once

#include <QDate>
#include <QString>

namespace vamlor::models {

// Texts and bounds of the date field. Stored dates are ISO texts
// ("2024-03-07", possibly followed by a time); the field shows dd/mm/yyyy.
class KvDateRules
{
public:
    // "dd/mm/yyyy" when the value starts with four digits, "-", two digits,
    // "-" and two digits (whatever follows is ignored), else "". The digits
    // are moved, not checked: "2024-13-45" shows "45/13/2024".
    static QString display(const QString &value);

    // The picker's bounds: 1 January 1900 to 1 January 2200.
    static QDate firstDate() { return QDate(1900, 1, 1); }
    static QDate lastDate() { return QDate(2200, 1, 1); }

    // The local calendar date of a stored value read as a date and time:
    // year (4 to 6 digits, optional sign), month and day (2 digits each,
    // hyphens optional), optionally " " or "T" and a time, optionally "Z" or a
    // +hh:mm offset. A value without a zone is local wall time; months and
    // days past their range roll over ("2024-02-30" is 1 March). An invalid
    // QDate when the text does not read.
    static QDate parseLocalDate(const QString &value);

    // The date the picker opens on: the stored value's date, or today when it
    // does not read, kept within the picker's bounds. A stored date of 1850 or
    // 2300 would otherwise open the picker outside its own range.
    static QDate pickerInitialDate(const QString &value, const QDate &today);

    // The stored form of a picked date: year padded to 4 digits, "-", month
    // and day padded to 2 digits.
    static QString isoText(const QDate &date);
};

} // namespace vamlor::models
