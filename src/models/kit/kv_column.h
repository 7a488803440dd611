#pragma once

#include <QString>
#include <optional>

namespace vamlor::models {

// One column of a data grid. Widths are in layout units (the grid draws them
// at the interface scale). A column shows its label in the header; a header
// view that replaces the label (a sort button, a select-all box) is given to
// the grid widget itself, and the label still counts for the widths.
struct KvColumn
{
    QString label;
    // Share of the remaining width while the column has no width.
    int flex = 1;
    // Cells are laid out left to right at the left edge, and the plain texts
    // of a fixed numeric column widen it to fit.
    bool numeric = false;
    bool center = false;
    // Fixed width; none makes the column flexible.
    std::optional<double> width = std::nullopt;

    bool isFixed() const { return width.has_value(); }
    bool operator==(const KvColumn &) const = default;
};

// A column by its label: flexible without a width, fixed with one; numeric
// or centred cells on request.
inline KvColumn kvColumn(const QString &label, std::optional<double> width = std::nullopt,
                         bool numeric = false, bool center = false)
{
    KvColumn c;
    c.label = label;
    c.width = width;
    c.numeric = numeric;
    c.center = center;
    return c;
}

} // namespace vamlor::models
