/*
 * Reads the catalogue fields that need a type check or a fallback, and builds ingredient maps
 * under the same keys AtcIngredientView reads.
 */
#include "acc/views/catalogue_material_view.h"

#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::acc {

bool CatalogueMaterialView::isDrug() const
{
    const js::Value type = raw(kType);
    return type.isString() && type.toString() == kDrugType;
}

double CatalogueMaterialView::unitsPerPack() const
{
    // Zero, negative, NaN and infinite sizes all become 1, so 0.5 gives 1 while 2.5 stays 2.5.
    const double per = js::numberJs(raw(kUnitsPerPack));
    return std::isfinite(per) && per >= 1 ? per : 1.0;
}

std::optional<js::Value> CatalogueMaterialView::valueIfGiven(QLatin1StringView key) const
{
    if (!has(key))
        return std::nullopt;
    return raw(key);
}

QString ActiveIngredientView::shownName() const
{
    for (const QLatin1StringView key : {kNameAr, kNameEn, kAtcCode}) {
        const QString name = given(key);
        if (!name.isEmpty())
            return name;
    }
    return {};
}

QString AtcIngredientView::shownName() const
{
    const QString ar = given(kNameAr);
    // The fallback reads display text, not the given form, so an English name stored as 0 shows
    // "0".
    return ar.isEmpty() ? text(kNameEn) : ar;
}

js::Record AtcIngredientView::make(const js::Value &atcCode, const js::Value &nameAr, const js::Value &nameEn)
{
    js::Record in;
    in.insert(kAtcCode, atcCode);
    in.insert(kNameAr, nameAr);
    in.insert(kNameEn, nameEn);
    return in;
}

} // namespace vamlor::acc
