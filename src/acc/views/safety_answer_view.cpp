/*
 * Reads the lists of a drug safety answer, letting one malformed element leave the others
 * readable.
 */
#include "acc/views/safety_answer_view.h"

#include "acc/views/catalogue_material_view.h"
#include "core/js/js_values.h"

namespace vamlor::acc {

QList<js::Record> SafetyAnswerView::records(QLatin1StringView key) const
{
    QList<js::Record> out;
    // A bad element is replaced, not skipped, so the result keeps the list's length and order.
    for (const js::Value &v : list(key))
        out.append(v.isMap() ? v.toMap() : js::Record());
    return out;
}

bool InteractionView::isMajor() const
{
    const js::Value severity = raw(kSeverity);
    // The match is exact, so "Major" is not major.
    return severity.isString() && severity.toString() == QLatin1StringView("major");
}

QString InteractionView::names(QLatin1StringView key) const
{
    QStringList out;
    for (const js::Value &m : list(key))
        out << CatalogueMaterialView(m.isMap() ? m.toMap() : js::Record()).name();
    // An empty name keeps its place: "A", "" and "C" give "A//C".
    return out.join(u'/');
}

QStringList AllergyAlertView::matchedIngredients() const
{
    QStringList out;
    for (const js::Value &x : list(kMatchedIngredients))
        out << js::escStr(x);
    return out;
}

} // namespace vamlor::acc
