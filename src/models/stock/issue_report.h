#pragma once

#include "core/js/value.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The report of an error in a catalogue material: the kinds of error, the
// severity, the current data of the material and the note sent to the
// administration.
class IssueReport
{
public:
    static const QStringList &kinds();
    static const QStringList &severities();
    // The lines of the material's current data (barcode, company, strength
    // and form, price), empty ones left out.
    static QStringList currentDataLines(const js::Record &info);
    // The info of a stock item: {barcode, manufacturer, strength, form, price}.
    static js::Record infoOfItem(const js::Record &item);
    // The same of a catalogue material, its reference sale price as the price.
    static js::Record infoOfMaterial(const js::Record &material);

    QSet<int> chosen;
    QString suggested;
    QString details;
    QString severity = QStringLiteral("عادية");

    // The refusal of the send button, none when the note may go.
    std::optional<QString> refusal() const;
    // The note: at most 1000 UTF-16 units, never ending inside a surrogate pair.
    QString note(const QStringList &currentLines) const;
    static constexpr int kNoteLimit = 1000;
};

} // namespace vamlor::models
