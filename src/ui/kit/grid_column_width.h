#pragma once

namespace vamlor::ui {

// The width, in layout units, of a grid column with the kit's cell padding
// that shows a content of contentPx pixels whole (the cell's one-pixel rule
// included); at least atLeast.
double gridColumnUnits(double contentPx, double atLeast);

} // namespace vamlor::ui
