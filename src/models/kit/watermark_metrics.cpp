/*
 * Derives the watermark's font, spacing and stroke from the box's smaller side.
 */
#include "models/kit/watermark_metrics.h"

#include <algorithm>

namespace vamlor::models {

std::optional<WatermarkMetrics> WatermarkMetrics::forBox(double width, double height)
{
    const double s = std::min(width, height) / 200.0;
    // The negated comparison also turns away a NaN scale.
    if (!(s > 0))
        return std::nullopt;
    return WatermarkMetrics{s, 40 * s, 3 * s, 1.5 * s};
}

} // namespace vamlor::models
