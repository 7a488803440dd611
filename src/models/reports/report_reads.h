#pragma once

#include "core/js/value.h"

#include <cmath>

namespace vamlor::models::reports {

// Records from other devices and older versions may hold "1e999": an amount
// that is not finite counts as 0, so no "Infinity" or "NaN" reaches a figure.
inline double finiteOr0(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

} // namespace vamlor::models::reports
