/*
 * Checks how a grid of statistic tiles is laid out and which tiles remain when a staff member's
 * access scope hides some. The layout test feeds the computed column count into the tile width
 * calculation, so the two are checked as a pair that fills the given width. The filtering test
 * matches tile labels against a scope's hidden labels and expects the indexes of the remaining
 * tiles, in their original order.
 */
#include "models/access/staff_access_scope.h"
#include "models/kit/kv_stats_grid.h"

#include <gtest/gtest.h>

using vamlor::models::KvStatsGrid;
using vamlor::models::StaffAccessScope;

namespace {

struct ColumnCase
{
    const char *name;
    double width;
    int tiles;
    int columns;
    double tileWidth;
};

class StatsColumns : public ::testing::TestWithParam<ColumnCase>
{
};

TEST_P(StatsColumns, FitsMinimumWidthTilesClampedToTheTileCount)
{
    const ColumnCase &c = GetParam();
    const int columns = KvStatsGrid::columns(c.width, c.tiles);
    EXPECT_EQ(columns, c.columns);
    // Takes the computed count, not the expected one, so a wrong count usually shows up in the
    // width as well.
    EXPECT_DOUBLE_EQ(KvStatsGrid::tileWidth(c.width, columns), c.tileWidth);
}

// The numbers follow from tiles at least 180 wide with gaps of 6. Two tiles need 180 + 6 + 180 =
// 366, so 365.9 falls back to one column. At 760, four fit (738) and five do not (924), giving
// (760 - 18) / 4 = 185.5. The count never drops below 1, even with no tiles or zero width, which
// keeps the width division valid.
INSTANTIATE_TEST_SUITE_P(Kit, StatsColumns,
                         ::testing::Values(ColumnCase{"five_tiles_in_300", 300, 5, 1, 300},
                                           ColumnCase{"five_tiles_in_1200_clamped_to_five", 1200, 5, 5,
                                                      235.2},
                                           ColumnCase{"many_tiles_in_760", 760, 8, 4, 185.5},
                                           ColumnCase{"three_tiles_in_760", 760, 3, 3, (760.0 - 12) / 3},
                                           ColumnCase{"exactly_two_minimum_tiles", 366, 2, 2, 180},
                                           ColumnCase{"just_below_two_minimum_tiles", 365.9, 2, 1, 365.9},
                                           ColumnCase{"no_tiles", 1200, 0, 1, 1200},
                                           ColumnCase{"narrower_than_one_tile", 100, 4, 1, 100},
                                           ColumnCase{"zero_width", 0, 4, 1, 0}),
                         vamlor::test::CaseName());

struct KeptCase
{
    const char *name;
    bool withScope;
    // An empty optional stands for a tile that is not a statistic; it has no label to match and is
    // kept.
    QList<std::optional<QString>> labels;
    // Indexes into labels, not the labels themselves.
    QList<int> kept;
};

class StatsKeptTiles : public ::testing::TestWithParam<KeptCase>
{
};

TEST_P(StatsKeptTiles, LeavesOutOnlyStatisticTilesTheScopeHides)
{
    StaffAccessScope scope;
    scope.setHidden({}, {QString::fromUtf8("قيمة المخزون (ل.س)"), QString::fromUtf8("إجمالي الآجل (ل.س)")});
    const KeptCase &c = GetParam();
    // A null scope means nothing is filtered, even for a label that would otherwise be hidden.
    EXPECT_EQ(KvStatsGrid::keptTiles(c.labels, c.withScope ? &scope : nullptr), c.kept);
}

// Must stay identical to the first hidden label set in the test above, or the hiding cases would
// match nothing.
const QString kStock = QString::fromUtf8("قيمة المخزون (ل.س)");
const QString kOther = QString::fromUtf8("عدد الأصناف");

// Labels are compared whole after trimming: spaces around the hidden text still hide the tile,
// while its beginning alone, without the part in brackets, does not.
INSTANTIATE_TEST_SUITE_P(
    Kit, StatsKeptTiles,
    ::testing::Values(KeptCase{"no_scope_keeps_all", false, {kStock, kOther}, {0, 1}},
                      KeptCase{"hidden_label_left_out", true, {kStock, kOther}, {1}},
                      KeptCase{"label_with_spaces_around_hidden",
                               true,
                               {QStringLiteral("  ") + kStock + QStringLiteral(" "), kOther},
                               {1}},
                      KeptCase{"tile_that_is_not_a_stat_kept", true, {std::nullopt, kStock}, {0}},
                      KeptCase{"all_hidden_gives_nothing", true, {kStock, kStock}, {}},
                      KeptCase{"partial_label_not_hidden", true, {QString::fromUtf8("قيمة المخزون")}, {0}}),
    vamlor::test::CaseName());

} // namespace
