#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace vamlor::ui {

class KvStatsFlowLayout;
class StaffScopeWatcher;

// A row of figure tiles in equal columns (see KvStatsFlowLayout). KvStat
// tiles whose label the staff access scope above the page hides are left
// out; other tiles always stay. With every tile left out the row is empty.
class KvStats : public QWidget
{
    Q_OBJECT

public:
    explicit KvStats(QWidget *parent = nullptr);

    // Replaces the tiles; the row takes ownership.
    void setTiles(const QList<QWidget *> &tiles);
    const QList<QPointer<QWidget>> &tiles() const { return tiles_; }

    // The tiles shown now, in order.
    QList<QWidget *> shownTiles() const;
    // The columns used at the current width.
    int columns() const;

private:
    void applyScope();

    KvStatsFlowLayout *layout_;
    QList<QPointer<QWidget>> tiles_;
    StaffScopeWatcher *scopeWatcher_;
};

} // namespace vamlor::ui
