#include "models/preparations/formula_library.h"

#include "core/js/js_values.h"

namespace vamlor::models {

js::List FormulaLibrary::rows(const js::List &formulas, const QString &search)
{
    const QString q = search.trimmed().toLower();
    js::List out;
    for (const js::Value &v : formulas) {
        const js::Record f = v.toMap();
        if (f.value(QStringLiteral("active")).isFalse())
            continue;
        if (!q.isEmpty() && !js::escStr(f.value(QStringLiteral("name"))).toLower().contains(q))
            continue;
        out.append(f);
    }
    return out;
}

QStringList FormulaLibrary::cells(const js::Record &f)
{
    const js::Value name = f.value(QStringLiteral("name"));
    const js::Value form = f.value(QStringLiteral("form"));
    const js::Value shelf = f.value(QStringLiteral("shelfLifeDays"));
    return {name.isUndefined() || name.isNull() ? QString() : js::jsStr(name),
            js::present(form) ? js::jsStr(form) : QStringLiteral("—"),
            js::toFixed(2, js::pf(f.value(QStringLiteral("yieldQty")))) + u' ' +
                js::escStr(f.value(QStringLiteral("yieldUnit"))),
            js::present(shelf) ? js::jsStr(shelf) + QStringLiteral(" يوم") : QStringLiteral("—")};
}

QList<FormulaLibrary::Stat> FormulaLibrary::stats(const js::Record &s)
{
    const js::Value top = s.value(QStringLiteral("topFormula"));
    return {{js::jsStr(s.value(QStringLiteral("formulaCount"))), QStringLiteral("🧪"),
             QStringLiteral("تركيبات نشطة")},
            {js::jsStr(s.value(QStringLiteral("batchCountMonth"))), QStringLiteral("📦"),
             QStringLiteral("دفعات هذا الشهر")},
            {js::fmt(s.value(QStringLiteral("costMonth"))), QStringLiteral("💰"),
             QStringLiteral("تكلفة التحضير هذا الشهر")},
            {js::present(top) ? js::jsStr(top) : QStringLiteral("—"), QStringLiteral("⭐"),
             QStringLiteral("الأكثر تحضيرًا")}};
}

QString FormulaLibrary::importText(const js::Record &result)
{
    const js::Value added = result.value(QStringLiteral("addedFormulas"));
    const js::Value materials = result.value(QStringLiteral("addedMaterials"));
    if (!(js::nb(added) > 0))
        return QStringLiteral("كل التركيبات الجاهزة الأساسية موجودة أصلاً في مكتبتك");
    QString text = QStringLiteral("تمت إضافة ") + js::jsStr(added) + QStringLiteral(" تركيبة جاهزة");
    if (js::nb(materials) > 0)
        text += QStringLiteral(" (وأُنشئت ") + js::jsStr(materials)
                + QStringLiteral(" مادة أولية جديدة في المخزون بكميات افتراضية — راجع كمياتها الفعلية من صفحة المخزون)");
    return text;
}

} // namespace vamlor::models
