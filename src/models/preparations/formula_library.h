#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// The formula library of the preparations page: which formulas show for a
// search, the cells of a row, and the texts of the statistics and the import.
class FormulaLibrary
{
public:
    FormulaLibrary() = delete;

    // Active formulas in stored order whose name holds the trimmed,
    // lower-cased search.
    static js::List rows(const js::List &formulas, const QString &search);
    // name, form, yield, shelf life (the actions cell is the widget's).
    static QStringList cells(const js::Record &formula);

    struct Stat
    {
        QString value;
        QString emoji;
        QString label;
        bool operator==(const Stat &) const = default;
    };
    static QList<Stat> stats(const js::Record &preparationStats);
    static QString importText(const js::Record &result);

    static QString deleteQuestion()
    {
        return QStringLiteral("حذف هذه التركيبة؟ لن يؤثر ذلك على الدفعات السابقة المُحضَّرة منها.");
    }
};

} // namespace vamlor::models
