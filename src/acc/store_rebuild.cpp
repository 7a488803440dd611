#include "acc/store_core.h"
#include "core/async/off_thread.h"

namespace vamlor::acc {

QList<std::shared_ptr<StoreCore::IndexBuild>> StoreCore::accRebuildsDue() const
{
    QList<std::shared_ptr<IndexBuild>> due;
    for (const QString &key : std::as_const(rebuildKeys_)) {
        const Collection *c = collectionFor(key);
        const auto defs = indexDefs_.constFind(key);
        if (!c || c->hasUnindexed || defs == indexDefs_.cend())
            continue;
        for (auto ix = c->indexes.cbegin(); ix != c->indexes.cend(); ++ix) {
            const auto def = defs->find(ix.key());
            if (def == defs->end() || !ix->wantsRebuild())
                continue;
            auto build = std::make_shared<IndexBuild>();
            build->key_ = key;
            build->index_ = ix.key();
            build->packed_ = c->packed;
            build->byId_ = c->byId;
            build->def_ = def->second;
            build->replaces_ = true;
            due.append(std::move(build));
        }
    }
    return due;
}

void StoreCore::wantRebuild(const QString &key) const
{
    rebuildKeys_.insert(key);
    if (!quietTimer_) {
        quietTimer_ = new QTimer(life_.get());
        quietTimer_->setSingleShot(true);
        quietTimer_->setInterval(kQuietMs);
        QObject::connect(quietTimer_, &QTimer::timeout, life_.get(),
                         [self = const_cast<StoreCore *>(this)] { self->rebuildQuietly(); });
    }
    // Every write puts the moment off: a busy counter is not quiet.
    quietTimer_->start();
}

void StoreCore::rebuildQuietly()
{
    const QList<std::shared_ptr<IndexBuild>> due = accRebuildsDue();
    rebuildKeys_.clear();
    for (const std::shared_ptr<IndexBuild> &build : due) {
        // A build overtaken by a write is dropped: that write (and each one
        // after it) asks again while the lookup stays past its bound.
        // One not taken holds a whole lookup: it is freed on the pool, where
        // the counter cannot be kept waiting for it.
        async::offThread([build] { build->build(); }).then(life_.get(), [this, build]() mutable {
            if (!accAdoptIndex(*build))
                (void)async::offThread([dropped = std::move(build)]() mutable { dropped.reset(); });
        });
    }
}

} // namespace vamlor::acc
