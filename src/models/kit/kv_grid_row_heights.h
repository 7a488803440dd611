#pragma once

#include <QList>
#include <QtGlobal>
#include <functional>

namespace vamlor::models {

// Row heights of a virtualised grid, in pixels. Rows are measured only when
// they come into view; until then they count at an estimate. Tops and the row
// under a scroll position are found in O(log n) (a Fenwick tree over the
// heights), so a grid of 50,000 rows costs no more per frame than one of 500.
class KvGridRowHeights
{
public:
    // count rows, all unmeasured at the estimate.
    void reset(int count, int estimate);
    // As reset, but rows below the old count for which keep(row) holds keep
    // their measured height (rows whose cells did not change).
    void resetKeeping(int count, int estimate, const std::function<bool(int row)> &keep);
    // Marks every row unmeasured (the column widths changed); the old heights
    // stay as estimates so the scroll position does not jump.
    void invalidate();

    int count() const { return int(heights_.size()); }
    int height(int row) const { return heights_[row]; }
    bool isMeasured(int row) const { return measured_[row]; }
    void setMeasured(int row, int height);

    // Sum of the heights of the rows above row; top(count()) is the total.
    qint64 top(int row) const;
    qint64 total() const { return top(count()); }
    // The row whose band holds y: 0 above the first row, the last row below
    // the end, -1 when there are no rows.
    int rowAt(qint64 y) const;

private:
    void rebuild();

    QList<int> heights_;
    QList<bool> measured_;
    QList<qint64> tree_; // Fenwick tree, 1-based
    int estimate_ = 0;
};

} // namespace vamlor::models
