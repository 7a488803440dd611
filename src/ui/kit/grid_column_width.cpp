/*
 * Rounds the content plus one pixel up to whole layout units, then adds the padding of both sides.
 */
#include "ui/kit/grid_column_width.h"

#include "ui/kit/kv_grid_style.h"
#include "ui/theme/ui_scale.h"

#include <algorithm>
#include <cmath>

namespace vamlor::ui {

double gridColumnUnits(double contentPx, double atLeast)
{
    return std::max(atLeast, std::ceil(unitsFromPx(contentPx + 1)) + 2 * KvGridStyle().cellPaddingH);
}

} // namespace vamlor::ui
