#pragma once

#include "acc/acc_persistence.h"
#include "acc/local_till_rows.h"
#include "core/db/local_db.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace vamlor::acc {

// Keeps the store's collections, maps and upload marks in the local database
// and queues the store's deltas in the outbox.
//
// Writes are synchronous and join the store's operation transaction: only
// the rows that changed are written (upsert and delete), and the operation's
// commit makes them durable together before the operation returns.
//
// Uploads run from the event loop (requestUpload): the store's operation
// never waits for the outbox, and a burst of operations shares one pass.
//
// UI thread only.
class LocalAccPersistence final : public AccPersistence
{
public:
    LocalAccPersistence() = default;
    LocalAccPersistence(const LocalAccPersistence &) = delete;
    LocalAccPersistence &operator=(const LocalAccPersistence &) = delete;

    static constexpr int kFlushMs = 8000;
    // Records per staged part: a few MB of rows, one short transaction.
    static constexpr qsizetype kStagePartRecords = 500;

    void listWritten(const CollectionChange &change) override;
    QCoro::Task<std::optional<qint64>> stageRows(StagedRows rows) override;
    void dropStaged(qint64 stage) override;
    void mapWritten(const QString &key, const js::Record &map) override;
    void beginOperation() override;
    void commitOperation() override;
    void rollbackOperation() override;
    std::optional<js::List> storedList(const QString &key) override;
    std::optional<js::Record> storedMap(const QString &key) override;
    void markWritten(const UploadMark &mark, qint64 replacedMade) override;
    void markCleared(const UploadMark &mark) override;
    QList<UploadMark> storedMarks() override;
    QFuture<QList<UploadMark>> storedMarksAside() override;
    void requestUpload(std::function<void()> pass) override;
    bool keepsSetAside() const override { return true; }
    void setAside(const QString &key, const js::List &records, qint64 atMs) override;
    QList<SetAsideRecord> setAsideRecords(const QString &pharmacyId) override;
    void dropSetAside(const QString &key, const QStringList &ids) override;
    void serverReachWritten(const js::Record &byPharmacy) override;
    js::Record storedServerReach() override;
    void removalsTaken(const QString &key, const QStringList &ids, const QString &pharmacyId) override;
    QHash<QString, QSet<QString>> takenRemovals(const QString &pharmacyId) override;
    void forgetRemovals(const QString &key, const QStringList &ids) override;

    SendResult sendDelta(const QString &entity, const QList<SyncUpsert> &upserts, const QStringList &deletes,
                         DeltaDone onDone, DeltaRejected onRejected) override;
    void reconnect(const QueuedBatch &batch, DeltaDone onDone, DeltaRejected onRejected) override;
    std::optional<QList<std::pair<QString, QueuedBatch>>> queuedBatches(const QString &pharmacyId) const override;
    std::optional<QSet<QString>> queuedItemIds() const override;
    std::optional<QSet<QString>> queuedDeltaEntities(const QString &pharmacyId) const override;
    bool hasInFlight() const override;
    bool hasQueuedWrites() const override;
    QSet<QString> queuedEntities(const QString &pharmacyId) const override;

    // Runs a requested upload pass now, then waits for the outbox drain, and
    // again for the passes the answers asked for, 8 s at most in all; true
    // when nothing is left in flight. Never throws.
    QCoro::Task<bool> flush();
    // The till sessions as stored (their movements are rows of their own);
    // throws what the database's reads throw.
    js::List loadTillSessions();
    // Whether an upload pass waits for the event loop.
    bool uploadPending() const { return static_cast<bool>(pass_); }

private:
    void runPass();

    std::function<void()> pass_;
    LocalTillRows till_;
    // The batches of the outbox items read so far, by item id (none for an
    // item that is no delta); entries of items gone are dropped.
    mutable QHash<QString, std::optional<QueuedBatch>> parsedBatches_;
};

} // namespace vamlor::acc
