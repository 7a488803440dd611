#pragma once

#include "acc/acc_persistence.h"
#include "core/async/shared_task.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>

namespace vamlor::acc {

// Keeps the store's collections and maps in the local database and queues the
// store's deltas in the outbox.
//
// Local writes run on one serial chain, in call order, from the event loop:
// a write hands over its change at once (copy on write, so nothing is copied
// yet) and the chain writes only the rows that changed (upsert and delete in
// one transaction each). A step that fails is swallowed; its entity is then
// written whole by its next step, so the local copy catches up.
//
// Deltas are queued synchronously: with the outbox open the item is on the
// disk before the write returns, so the outbox order is the write order.
//
// UI thread only.
class LocalAccPersistence final : public AccPersistence
{
public:
    LocalAccPersistence() = default;
    LocalAccPersistence(const LocalAccPersistence &) = delete;
    LocalAccPersistence &operator=(const LocalAccPersistence &) = delete;

    static constexpr int kBatchSize = 400;
    static constexpr int kFlushMs = 8000;

    void listWritten(const CollectionChange &change) override;
    void mapWritten(const QString &key, const js::Record &map) override;
    bool sendDelta(const QString &entity, const QList<SyncUpsert> &upserts, const QStringList &deletes,
                   DeltaDone onDone, DeltaRejected onRejected) override;
    bool hasInFlight() const override;
    bool hasQueuedWrites() const override;
    QSet<QString> queuedEntities(const QString &pharmacyId) const override;

    // Waits for the local writes, then for the outbox drain, 8 s at most in
    // all; true when nothing is left in flight. Never throws.
    QCoro::Task<bool> flush();
    // The end of the chain as it is now (already done when idle).
    async::SharedTask<> tail() const;
    // Appends a step; an error of the step is swallowed and the chain goes on.
    void serial(std::function<void()> step);

private:
    QCoro::Task<> runChain();
    // listDropped: the change holds only its changed records; a whole write
    // then takes the store's list as it is now (the newest version).
    void writeList(const CollectionChange &change, bool listDropped);

    std::deque<std::function<void()>> steps_;
    async::SharedTask<> running_;
    // Entities whose last local write failed: the next one rewrites all rows.
    QSet<QString> damaged_;
};

} // namespace vamlor::acc
