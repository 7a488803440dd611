/*
 * Turns stored formula, statistics and import records into what the preparations page displays,
 * keeping no state between calls. Each function wraps its record in a view from acc, reads the
 * fields through that view and returns rows or finished Arabic texts. The books are not touched
 * here: callers hand the records in and show what comes back.
 */
#include "models/preparations/formula_library.h"

#include "acc/views/formula_stats_view.h"
#include "acc/views/formula_view.h"
#include "core/js/js_values.h"

namespace vamlor::models {

using acc::FormulaView;

// The search is normalised once and each name is lower-cased for the comparison, so "  Zinc" finds
// "zinc oxide". A blank search keeps every formula that is not retired.
js::List FormulaLibrary::rows(const js::List &formulas, const QString &search)
{
    const QString q = search.trimmed().toLower();
    js::List out;
    for (const js::Value &v : formulas) {
        const FormulaView f(v.toMap());
        if (f.isRetired())
            continue;
        if (!q.isEmpty() && !f.name().toLower().contains(q))
            continue;
        out.append(f.record());
    }
    return out;
}

// The order of the list is the column order. A yield of 50 with the unit g reads "50.00 g"; an
// empty form or shelf life shows as a dash, so no cell is dropped and the columns stay aligned.
QStringList FormulaLibrary::cells(const js::Record &formula)
{
    const FormulaView f(formula);
    const QString form = f.givenForm();
    const QString shelf = f.givenShelfLifeDays();
    return {f.name(),
            form.isEmpty() ? QStringLiteral("—") : form,
            js::toFixed(2, f.yieldQty()) + u' ' + f.yieldUnit(),
            shelf.isEmpty() ? QStringLiteral("—") : shelf + QStringLiteral(" يوم")};
}

QList<FormulaLibrary::Stat> FormulaLibrary::stats(const js::Record &s)
{
    const acc::FormulaStatsView stats(s);
    const QString top = stats.topFormula();
    return {{js::jsStr(stats.formulaCount()), QStringLiteral("🧪"), QStringLiteral("تركيبات نشطة")},
            {js::jsStr(stats.batchCountMonth()), QStringLiteral("📦"), QStringLiteral("دفعات هذا الشهر")},
            {js::fmt(stats.costMonth()), QStringLiteral("💰"), QStringLiteral("تكلفة التحضير هذا الشهر")},
            {top.isEmpty() ? QStringLiteral("—") : top, QStringLiteral("⭐"),
             QStringLiteral("الأكثر تحضيرًا")}};
}

QString FormulaLibrary::importText(const js::Record &result)
{
    const acc::FormulaImportView imported(result);
    const js::Value added = imported.addedFormulas();
    const js::Value materials = imported.addedMaterials();
    // Negated rather than written as <= 0, so that a count that reads as NaN also ends here
    // instead of being printed.
    if (!(js::nb(added) > 0))
        return QStringLiteral("كل التركيبات الجاهزة الأساسية موجودة أصلاً في مكتبتك");
    QString text = QStringLiteral("تمت إضافة ") + js::jsStr(added) + QStringLiteral(" تركيبة جاهزة");
    if (js::nb(materials) > 0)
        text += QStringLiteral(" (وأُنشئت ") + js::jsStr(materials)
                + QStringLiteral(" مادة أولية جديدة في المخزون بكميات افتراضية — راجع كمياتها الفعلية من صفحة المخزون)");
    return text;
}

} // namespace vamlor::models
