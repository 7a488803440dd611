#pragma once

#include "ui/kit/kv_grid.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace vamlor::ui {

// Hands a grid a long list of rows in slices, so that no turn of the event
// loop makes thousands of rows at once: each turn makes rows for about
// kSliceMs. A grid that shows no rows yet shows the first kFirstRows (more
// than a screenful) at once and grows with each slice; a grid that shows rows
// (a refresh after a change, a search) keeps them until all the new ones are
// made, so its list neither shrinks nor jumps meanwhile. Short lists are
// handed over at once. A new feed replaces one under way.
class KvGridFeed : public QObject
{
    Q_OBJECT

public:
    // The row at a place of the list being fed.
    using RowAt = std::function<KvGridRow(int index)>;

    static constexpr int kFirstRows = 100;
    static constexpr int kSliceMs = 12;

    explicit KvGridFeed(KvGrid *grid);

    void feed(int count, RowAt rowAt);
    // Whether rows are still being made.
    bool feeding() const { return bool(rowAt_); }

signals:
    // Every row of the last feed is in the grid.
    void fed();

private:
    void step();
    void makeRows(int until);
    void handOver();

    QPointer<KvGrid> grid_;
    RowAt rowAt_;
    int count_ = 0;
    QList<KvGridRow> rows_;
    bool growing_ = false; // the grid shows the rows made so far
    int shown_ = 0;        // how many of them it was last handed
    quint64 feeds_ = 0;
};

} // namespace vamlor::ui
