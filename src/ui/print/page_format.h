#pragma once

namespace vamlor::ui {

// The page of a printed document, in PDF points (1/72 inch).
struct PageFormat
{
    double width = 0;
    // 0 for a continuous roll: one page exactly as tall as its content.
    double height = 0;
    double marginLeft = 0;
    double marginTop = 0;
    double marginRight = 0;
    double marginBottom = 0;

    static constexpr double kPointsPerMm = 72.0 / 25.4;
    static constexpr double mm(double millimetres) { return millimetres * kPointsPerMm; }

    bool continuous() const { return height <= 0; }
    double contentWidth() const { return width - marginLeft - marginRight; }
    // Content height of a paged format; 0 for a roll.
    double contentHeight() const { return continuous() ? 0 : height - marginTop - marginBottom; }

    // The same page with the given margin on all four sides.
    PageFormat withMargin(double all) const
    {
        PageFormat f = *this;
        f.marginLeft = f.marginTop = f.marginRight = f.marginBottom = all;
        return f;
    }

    static PageFormat a4(double margin = mm(20)) { return PageFormat{mm(210), mm(297)}.withMargin(margin); }
    static PageFormat a5(double margin = mm(10)) { return PageFormat{mm(148), mm(210)}.withMargin(margin); }
    static PageFormat a6(double margin = mm(10)) { return PageFormat{mm(105), mm(148)}.withMargin(margin); }
    // An 80 mm receipt roll.
    static PageFormat roll80(double margin = mm(5)) { return PageFormat{mm(80), 0}.withMargin(margin); }
};

} // namespace vamlor::ui
