/*
 * Steps from the left edge by dash plus gap and clips each dash's end to the width.
 */
#include "models/kit/dash_pattern.h"

#include <algorithm>

namespace vamlor::models {

QList<QPair<double, double>> DashPattern::dashes(double width, double dash, double gap)
{
    QList<QPair<double, double>> out;
    // The negated tests refuse NaN too; a dash and gap of zero would keep the loop at x = 0 for
    // ever.
    if (!(width > 0) || !(dash > 0) || gap < 0)
        return out;
    for (double x = 0; x < width; x += dash + gap)
        out.append({x, std::min(x + dash, width)});
    return out;
}

} // namespace vamlor::models
