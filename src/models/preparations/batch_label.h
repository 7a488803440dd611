#pragma once

#include "core/js/value.h"

#include <QList>
#include <QtGlobal>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// The batch log and the batch label of the preparations page.
class BatchLabel
{
public:
    BatchLabel() = delete;

    // One line of the label, top to bottom. A divider has no text.
    struct Line
    {
        enum class Kind { heading, divider, row, warning, gap };
        Kind kind = Kind::row;
        QString text;
        double size = 12;
        bool bold = false;
        bool centered = false;
        quint32 color = 0xFF000000; // ARGB
        bool operator==(const Line &) const = default;
    };

    // The page: 300 x 375 points, 9 points of margin.
    static constexpr double kWidth = 300;
    static constexpr double kHeight = 375;
    static constexpr double kMargin = 9;

    static QString title(const js::Record &batch);
    static QList<Line> lines(const js::Record &batch, const QString &pharmacyName);
    // dd/MM/yyyy: a calendar day ("yyyy-MM-dd") as that day, a moment as its
    // local day, "Invalid Date" when unreadable.
    static QString labelDate(const js::Value &value);
    static QString warningText()
    {
        return QStringLiteral("للاستعمال حسب التعليمات فقط — يُحفظ بعيدًا عن متناول الأطفال");
    }

    // --- log ---
    // The batches whose number, formula or patient holds the lower-cased
    // search, newest first (stable; unreadable dates keep their place among
    // equals).
    static js::List logRows(const js::List &batches, const QString &search);
    static QStringList logCells(const js::Record &batch);
    static QString peopleCell(const js::Record &batch);
};

} // namespace vamlor::models
