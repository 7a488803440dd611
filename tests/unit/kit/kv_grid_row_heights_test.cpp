/*
 * Checks a store of row heights that answers where a row starts and which row lies at a given
 * pixel. Rows begin with an estimated height and are corrected one at a time by measurements.
 * After changes, a shared helper compares the answers with a plain sum over the rows, while the
 * edge tests cover positions outside the rows and what survives a reset or an invalidation.
 */
#include "models/kit/kv_grid_row_heights.h"

#include <gtest/gtest.h>

using vamlor::models::KvGridRowHeights;

namespace {

// Tops and rowAt checked against a plain running sum after every change, so
// the tree's bookkeeping cannot drift from the heights it holds.
void expectConsistent(const KvGridRowHeights &h)
{
    // 64-bit, since many int heights added together can exceed an int.
    qint64 sum = 0;
    for (int row = 0; row < h.count(); ++row) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(h.top(row), sum) << "top of row " << row;
        // A row of height 0 owns no pixel, so rowAt can never be asked to return it; its top is
        // still checked above.
        if (h.height(row) > 0) {
            EXPECT_EQ(h.rowAt(sum), row) << "first pixel of row " << row;
            EXPECT_EQ(h.rowAt(sum + h.height(row) - 1), row) << "last pixel of row " << row;
        }
        sum += h.height(row);
    }
    EXPECT_EQ(h.total(), sum);
}

struct HeightsCase
{
    const char *name;
    int count;
    QList<QPair<int, int>> measurements; // (row, height)
};

class RowHeights : public ::testing::TestWithParam<HeightsCase> {};

TEST_P(RowHeights, TopsAndRowsFollowMeasurements)
{
    const auto &c = GetParam();
    KvGridRowHeights h;
    h.reset(c.count, 23);
    expectConsistent(h);
    // Measurements apply in order and a row may repeat: row 5 shrinks to 5, then grows to 80. Row
    // 6 is measured at 23, equal to the estimate, and must still count as measured.
    for (const auto &[row, height] : c.measurements) {
        h.setMeasured(row, height);
        EXPECT_TRUE(h.isMeasured(row));
        expectConsistent(h);
    }
}

INSTANTIATE_TEST_SUITE_P(Grid, RowHeights,
                         ::testing::Values(HeightsCase{"one_row", 1, {{0, 40}}},
                                           HeightsCase{"power_of_two_rows", 8, {{7, 50}, {0, 10}, {3, 90}}},
                                           HeightsCase{"odd_count_grow_and_shrink", 13,
                                                       {{12, 60}, {5, 5}, {5, 80}, {6, 23}, {0, 1}}},
                                           HeightsCase{"zero_height_rows", 5, {{1, 0}, {2, 0}}}),
                         vamlor::test::CaseName());

TEST(RowHeightsEdges, RowAtOutsideTheRows)
{
    KvGridRowHeights h;
    // With no rows there is nothing to clamp to, hence -1.
    EXPECT_EQ(h.rowAt(0), -1);
    h.reset(3, 10);
    EXPECT_EQ(h.rowAt(-5), 0);
    // Three rows of 10 cover pixels 0 to 29; 30 is the first position past the end and clamps to
    // the last row.
    EXPECT_EQ(h.rowAt(29), 2);
    EXPECT_EQ(h.rowAt(30), 2);
    EXPECT_EQ(h.rowAt(1'000'000), 2);
}

TEST(RowHeightsEdges, ResetKeepingKeepsOnlyUnchangedMeasuredRows)
{
    KvGridRowHeights h;
    h.reset(4, 20);
    h.setMeasured(0, 50);
    h.setMeasured(1, 60);
    h.setMeasured(3, 70);
    // Row 1 changed; row 2 was never measured; row 3 no longer exists.
    h.resetKeeping(3, 25, [](int row) { return row != 1; });
    EXPECT_EQ(h.height(0), 50);
    EXPECT_TRUE(h.isMeasured(0));
    EXPECT_EQ(h.height(1), 25);
    EXPECT_FALSE(h.isMeasured(1));
    EXPECT_EQ(h.height(2), 25);
    EXPECT_FALSE(h.isMeasured(2));
    expectConsistent(h);
}

TEST(RowHeightsEdges, InvalidateKeepsHeightsAsEstimates)
{
    KvGridRowHeights h;
    h.reset(3, 20);
    h.setMeasured(1, 80);
    h.invalidate();
    EXPECT_FALSE(h.isMeasured(1));
    EXPECT_EQ(h.height(1), 80);
    // 20 + 80 + 20: the old measurement still counts in the total.
    EXPECT_EQ(h.total(), 120);
}

} // namespace
