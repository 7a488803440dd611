#pragma once

#include <QList>
#include <QPair>

namespace vamlor::models {

// Dashes of a dashed separator laid from the left edge: a dash, a gap, a dash
// ... the last dash cut at the right edge. A 10 wide line with dash 3 and gap
// 3 gets 0-3 and 6-9.
class DashPattern
{
public:
    // Start and end of each dash within [0, width].
    static QList<QPair<double, double>> dashes(double width, double dash, double gap);
};

} // namespace vamlor::models
