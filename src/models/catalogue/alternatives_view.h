#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// The alternatives of a catalogue drug as the page lists them: group headings
// with their counts, one row per alternative, or a note when there is none.
struct AlternativeEntry
{
    enum class Kind { heading, row, note };
    Kind kind = Kind::note;
    // Heading: "title (count)"; note: the grey text.
    QString text;
    // Heading: 0 for the first element, 10 after others.
    int topMargin = 0;
    // Row.
    QString name;
    QString strength;
    QString manufacturer;
    QStringList barcodes;
    QString price; // money text or "—"
    bool operator==(const AlternativeEntry &) const = default;
};

class AlternativesView
{
public:
    AlternativesView() = delete;
    // The entries of an alternatives reply: by active substance (exact, then
    // partial) when match_type is "atc", else the same category.
    static QList<AlternativeEntry> build(const js::Record &reply);
    static QString notDrugText() { return QStringLiteral("البدائل متاحة فقط للأدوية (بحسب المادة الفعالة/ATC)"); }
    static QString loadingText() { return QStringLiteral("جارٍ البحث عن البدائل…"); }
    static QString failedPrefix() { return QStringLiteral("تعذّر تحميل البدائل: "); }
};

} // namespace vamlor::models
