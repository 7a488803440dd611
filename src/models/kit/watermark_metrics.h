#pragma once

#include <optional>

namespace vamlor::models {

// Sizes of the product word painted over a drug picture, in proportion to the
// smaller side of the picture's box (a 200 box gets scale 1).
struct WatermarkMetrics
{
    double scale = 0;
    double fontSize = 0;      // 40 x scale
    double letterSpacing = 0; // 3 x scale
    double strokeWidth = 0;   // 1.5 x scale

    // None when the box has no area to paint on (either side 0 or less).
    static std::optional<WatermarkMetrics> forBox(double width, double height);
};

} // namespace vamlor::models
