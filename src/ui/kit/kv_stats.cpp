/*
 * Keeps a set of tiles in a flow layout and hides those the scope leaves out. applyScope() runs
 * after setTiles() and whenever the watcher reports a change; it only switches visibility, and the
 * layout then passes over hidden tiles.
 */
#include "ui/kit/kv_stats.h"

#include "models/kit/kv_stats_grid.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats_flow_layout.h"
#include "ui/kit/staff_scope_watcher.h"

namespace vamlor::ui {

KvStats::KvStats(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the parent's layout that the row's height depends on its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    layout_ = new KvStatsFlowLayout(this);
    scopeWatcher_ = new StaffScopeWatcher(this);
    connect(scopeWatcher_, &StaffScopeWatcher::changed, this, &KvStats::applyScope);
}

void KvStats::setTiles(const QList<QWidget *> &tiles)
{
    for (const QPointer<QWidget> &tile : std::as_const(tiles_)) {
        if (!tile)
            continue;
        layout_->removeWidget(tile);
        // deleteLater() waits for the event loop, so the old tile is hidden at once. The new list
        // must not contain a tile from the old one.
        tile->hide();
        tile->deleteLater();
    }
    tiles_.clear();
    for (QWidget *tile : tiles) {
        layout_->addWidget(tile);
        tiles_.append(tile);
    }
    applyScope();
}

void KvStats::applyScope()
{
    QList<std::optional<QString>> labels;
    for (const QPointer<QWidget> &tile : std::as_const(tiles_)) {
        const auto *stat = qobject_cast<const KvStat *>(tile.data());
        // Tiles that are gone or are not a KvStat still get an entry, so the indexes in kept match
        // tiles_.
        labels.append(stat ? std::optional<QString>(stat->label()) : std::nullopt);
    }
    const QList<int> kept = models::KvStatsGrid::keptTiles(labels, scopeWatcher_->scope());
    for (int i = 0; i < tiles_.size(); ++i) {
        if (tiles_.at(i))
            tiles_.at(i)->setVisible(kept.contains(i));
    }
    layout_->invalidate();
    updateGeometry();
}

QList<QWidget *> KvStats::shownTiles() const
{
    QList<QWidget *> shown;
    for (const QPointer<QWidget> &tile : tiles_) {
        // isHidden() rather than isVisible(), so tiles count even while the row itself is not on
        // screen.
        if (tile && !tile->isHidden())
            shown.append(tile);
    }
    return shown;
}

int KvStats::columns() const
{
    return layout_->columnsFor(width());
}

} // namespace vamlor::ui
