#include "ui/kit/kv_grid_feed.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>

namespace vamlor::ui {

KvGridFeed::KvGridFeed(KvGrid *grid) : QObject(grid), grid_(grid) {}

void KvGridFeed::feed(int count, RowAt rowAt)
{
    ++feeds_;
    growing_ = false;
    rows_.clear();
    rowAt_ = std::move(rowAt);
    count_ = std::max(0, count);
    rows_.reserve(count_);
    if (count_ <= kFirstRows) {
        step();
        return;
    }
    growing_ = grid_ && grid_->rowCount() == 0;
    shown_ = 0;
    if (growing_) {
        makeRows(kFirstRows);
        grid_->setRows(rows_);
        shown_ = int(rows_.size());
    }
    const quint64 feed = feeds_;
    QTimer::singleShot(0, this, [this, feed] {
        if (feed == feeds_)
            step();
    });
}

void KvGridFeed::makeRows(int until)
{
    for (int i = int(rows_.size()); i < until; ++i)
        rows_.append(rowAt_(i));
}

void KvGridFeed::step()
{
    if (!rowAt_)
        return;
    const QDeadlineTimer deadline(kSliceMs, Qt::PreciseTimer);
    // A few rows at a time between looks at the clock.
    while (rows_.size() < count_ && !deadline.hasExpired())
        makeRows(std::min(count_, int(rows_.size()) + 16));
    if (rows_.size() < count_) {
        // The grid lays out what it holds at each hand-over: it grows by
        // doubling, so a long list is laid out a few times, not once per
        // slice.
        if (growing_ && grid_ && rows_.size() >= 2 * qsizetype(shown_))
            handOver();
        const quint64 feed = feeds_;
        QTimer::singleShot(0, this, [this, feed] {
            if (feed == feeds_)
                step();
        });
        return;
    }
    rowAt_ = nullptr;
    if (growing_)
        handOver();
    else if (grid_)
        grid_->setRows(std::move(rows_));
    rows_.clear();
    emit fed();
}

void KvGridFeed::handOver()
{
    if (!grid_)
        return;
    // The grid is handed the rows made since it last was, measuring only
    // them; one changed meanwhile by another hand takes them all.
    if (grid_->rowCount() == shown_)
        grid_->appendRows(rows_.mid(shown_));
    else
        grid_->setRows(rows_);
    shown_ = int(rows_.size());
}

} // namespace vamlor::ui
