#pragma once

#include <QFont>
#include <QMargins>
#include <QSize>

namespace vamlor::ui {

// The interface is drawn at three quarters of its layout units. Qt's own scale
// factor clips text below 1, so every size goes through these helpers instead:
// screens write the layout units and get device-independent pixels.
inline constexpr double kUiScale = 0.75;

// Layout units to pixels, rounded to the nearest pixel (px(16) == 12).
constexpr int px(double units) { return static_cast<int>(units * kUiScale + (units >= 0 ? 0.5 : -0.5)); }
// Layout units to fractional pixels (font pixel sizes, pen widths).
constexpr double pxF(double units) { return units * kUiScale; }
// A window or widget size in pixels back to layout units (breakpoints are
// written for layout units).
constexpr double unitsFromPx(double pixels) { return pixels / kUiScale; }

inline QSize pxSize(double w, double h) { return QSize(px(w), px(h)); }
inline QMargins pxMargins(double left, double top, double right, double bottom)
{
    return QMargins(px(left), px(top), px(right), px(bottom));
}

// The application font at a size given in layout units.
QFont appFont(double sizeUnits, int weight = QFont::Normal);

} // namespace vamlor::ui
