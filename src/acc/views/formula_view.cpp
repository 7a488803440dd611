/*
 * Parses the shelf life and wraps single ingredients, whose indexes run from 0 to
 * ingredientCount() - 1.
 */
#include "acc/views/formula_view.h"

#include "core/js/js_values.h"

namespace vamlor::acc {

double FormulaView::shelfLifeDays() const
{
    return js::parseFloatJs(raw(kShelfLifeDays));
}

FormulaIngredientView FormulaView::ingredient(qsizetype i) const
{
    return FormulaIngredientView(list(kIngredients).at(i).toMap());
}

} // namespace vamlor::acc
