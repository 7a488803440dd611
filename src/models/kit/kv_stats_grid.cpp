/*
 * Width arithmetic and filtering for a row of tiles: a column count is chosen first, the width
 * left after the gaps is then split evenly, and separately the labelled tiles a scope hides are
 * dropped.
 */
#include "models/kit/kv_stats_grid.h"

#include "models/access/staff_access_scope.h"

#include <algorithm>
#include <cmath>

namespace vamlor::models {

int KvStatsGrid::columns(double width, int tiles, double minTile, double gap)
{
    // Three tiles need 3 * 180 + 2 * 6 = 552, and (552 + 6) / 186 is 3; a width of 551 gives 2.
    const double fit = std::floor((width + gap) / (minTile + gap));
    const int upper = std::max(1, tiles);
    if (!(fit >= 1)) // also NaN
        return 1;
    // Compared as doubles, so a huge or infinite fit is capped before the conversion to int.
    return int(std::min<double>(fit, upper));
}

double KvStatsGrid::tileWidth(double width, int columns, double gap)
{
    const int c = std::max(1, columns);
    return (width - gap * (c - 1)) / c;
}

QList<int> KvStatsGrid::keptTiles(const QList<std::optional<QString>> &labels, const StaffAccessScope *scope)
{
    QList<int> kept;
    for (int i = 0; i < labels.size(); ++i) {
        const std::optional<QString> &label = labels.at(i);
        if (label && scope && scope->hidesStat(*label))
            continue;
        kept.append(i);
    }
    return kept;
}

} // namespace vamlor::models
