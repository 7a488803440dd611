#include "models/kit/kv_grid_row_heights.h"

namespace vamlor::models {

void KvGridRowHeights::reset(int count, int estimate)
{
    estimate_ = estimate;
    heights_.fill(estimate, std::max(0, count));
    measured_.fill(false, std::max(0, count));
    rebuild();
}

void KvGridRowHeights::resetKeeping(int count, int estimate, const std::function<bool(int row)> &keep)
{
    count = std::max(0, count);
    QList<int> heights(count, estimate);
    QList<bool> measured(count, false);
    const int common = std::min(count, int(heights_.size()));
    for (int row = 0; row < common; ++row) {
        if (measured_[row] && keep(row)) {
            heights[row] = heights_[row];
            measured[row] = true;
        }
    }
    estimate_ = estimate;
    heights_ = std::move(heights);
    measured_ = std::move(measured);
    rebuild();
}

void KvGridRowHeights::invalidate()
{
    measured_.fill(false);
}

void KvGridRowHeights::setMeasured(int row, int height)
{
    measured_[row] = true;
    const qint64 delta = qint64(height) - heights_[row];
    if (delta == 0)
        return;
    heights_[row] = height;
    const int n = int(heights_.size());
    for (int i = row + 1; i <= n; i += i & -i)
        tree_[i] += delta;
}

qint64 KvGridRowHeights::top(int row) const
{
    qint64 sum = 0;
    for (int i = std::min(row, count()); i > 0; i -= i & -i)
        sum += tree_[i];
    return sum;
}

int KvGridRowHeights::rowAt(qint64 y) const
{
    const int n = count();
    if (n == 0)
        return -1;
    if (y < 0)
        return 0;
    // Binary lifting: the largest prefix whose sum stays at or below y is the
    // number of rows that end above y.
    int position = 0;
    int step = 1;
    while (step * 2 <= n)
        step *= 2;
    qint64 remaining = y;
    for (; step > 0; step /= 2) {
        const int next = position + step;
        if (next <= n && tree_[next] <= remaining) {
            position = next;
            remaining -= tree_[next];
        }
    }
    return std::min(position, n - 1);
}

void KvGridRowHeights::rebuild()
{
    const int n = int(heights_.size());
    tree_.fill(0, n + 1);
    for (int i = 1; i <= n; ++i) {
        tree_[i] += heights_[i - 1];
        const int parent = i + (i & -i);
        if (parent <= n)
            tree_[parent] += tree_[i];
    }
}

} // namespace vamlor::models
