#pragma once

namespace vamlor::ui {

// Text size and paddings of a grid's cells, in layout units. The horizontal
// cell padding enters every width the grid measures.
struct KvGridStyle
{
    double fontSize = 14;
    double headerPaddingH = 8;
    double headerPaddingV = 4;
    double cellPaddingH = 8;
    double cellPaddingV = 4;

    bool operator==(const KvGridStyle &) const = default;
};

} // namespace vamlor::ui
