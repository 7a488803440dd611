#pragma once

#include "core/js/value.h"

#include <QDateTime>
#include <QString>

namespace vamlor::models {

// What an A6 dosage label says about one cart line, in print order: the
// pharmacy, the item, "طريقة الاستعمال:", the dosage (one printed line per
// line of text), the warning when there is one, and the date and time.
struct DosageLabelContent
{
    QString pharmacyName;
    QString itemName;
    QString dosage;
    QString warning; // "" for none
    QString stamp;   // "07/03/2025 14:05"

    static QString documentTitle() { return QStringLiteral("طباعة الجرعة"); }
    static QString usageHeading() { return QStringLiteral("طريقة الاستعمال:"); }

    // The four texts as given, stamped at `now`.
    static DosageLabelContent of(const QString &dosage, const QString &itemName, const QString &pharmacyName,
                                 const QString &warning, const QDateTime &now);
    // A cart line's label: its dosageText (else "حسب إرشادات الطبيب"), its
    // name, the settings' name (else "الصيدلية") and "تحذير: " + its
    // dosageWarning when there is one.
    static DosageLabelContent forLine(const js::Record &line, const js::Value &settingsName, const QDateTime &now);
};

} // namespace vamlor::models
