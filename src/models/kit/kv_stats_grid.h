#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vamlor::models {

class StaffAccessScope;

// The column rule of a row of statistic tiles: as many columns of at least
// the minimum tile width as fit, never more than there are tiles, and every
// tile exactly as wide as its column. Widths are in any one unit; the gap and
// minimum are given in the same unit.
class KvStatsGrid
{
public:
    static constexpr double kMinTileWidth = 180;
    static constexpr double kGap = 6;

    // floor((width + gap) / (minTile + gap)), at least 1 and at most the
    // number of tiles (1 when there are none).
    static int columns(double width, int tiles, double minTile = kMinTileWidth, double gap = kGap);

    // (width - gap * (columns - 1)) / columns.
    static double tileWidth(double width, int columns, double gap = kGap);

    // The tiles a row keeps, as indexes in order. A tile is given by its label
    // when it is a statistic tile and by none otherwise; other tiles are always
    // kept, statistic tiles unless the scope (may be null) hides their label.
    static QList<int> keptTiles(const QList<std::optional<QString>> &labels, const StaffAccessScope *scope);
};

} // namespace vamlor::models
