#pragma once

#include "core/js/value.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

namespace vamlor::acc {

// What one write of a list collection changed, so that the local copy is
// written row by row and the delta upload looks only at what moved.
//
// Ids are record ids as text. A record without an id is never indexed; a write
// that holds one, or that holds an id twice, or that moves records already
// stored into another order, sets `wholeList` (write all rows again).
struct CollectionChange
{
    QString key;           // storage key ("zr_acc_sales")
    js::List list;         // the stored list after the write (shared, do not change); a packed
                           // collection gives it with a whole-list write only
    QStringList changedIds; // new or changed records, in list order
    js::List changedRecords; // the records of changedIds, same order
    QStringList removedIds; // ids the collection no longer holds, trimmedIds included
    // Ids cut off by a collection's cap (oldest records of the activity log,
    // stock movements and exchange rates). They leave only this computer's
    // view: they must never reach the server as deletes.
    QStringList trimmedIds;
    // Where the changed records that are new sit: all before the records kept
    // (Prepend) or all after them (Append). Meaningful when !wholeList.
    bool newAtFront = true;
    bool wholeList = false;
    bool localOnly = false; // accWriteAllLocal: no time stamp, no delta
    // The stored versions, before this write, of the changed records that
    // existed and of the removed ones (delta collections only): the upload
    // needs the version the server last had as the base of an edit.
    QHash<QString, js::Record> previous;
    // The list field of the one changed record that only took an element in
    // front (StoreCore::accPrependToList), the rest of the record as before;
    // empty for any other write. The record's previous version may then be
    // left out when the upload has no use for it.
    QString grownAtFront;
    // The rows were written ahead (AccPersistence::stageRows): this stage
    // takes their place with the operation.
    std::optional<qint64> staged;
};

// Rows of a collection written ahead of the operation that puts them in
// place: a downloaded collection, made ready off the interface thread.
struct StagedRows
{
    QString key;
    bool whole = false; // the records are the whole collection, in order
    qsizetype count = 0;
    // Records [from, from + n) to write, made on a worker thread: the whole
    // collection, or its new and changed records.
    std::function<js::List(qsizetype from, qsizetype n)> records;
    bool newAtFront = true; // not whole: where new records go
    QStringList removedIds; // not whole: ids the collection no longer holds

    // `records` for records already made: that part of the list.
    static std::function<js::List(qsizetype from, qsizetype n)> partsOf(js::List source)
    {
        return [source = std::move(source)](qsizetype from, qsizetype n) {
            js::List part;
            for (qsizetype i = from; i < from + n; ++i)
                part.append(source.at(i));
            return part;
        };
    }
};

// A record of a delta collection whose current form the server has not
// acknowledged: changed locally (base: the version the server acknowledged
// last, none when it never saw the record) or deleted locally. Stored with
// the books in the operation's transaction, so a failed or lost upload, or a
// restart, only delays the upload.
struct UploadMark
{
    QString key;                  // storage key, or the settings / counters key for the singletons
    QString id;                   // record id as text ("default" for the singletons)
    QString pid;                  // pharmacy id text of the record
    std::optional<QByteArray> base; // syncJson of the acknowledged version
    bool deleted = false;
    bool held = false;            // refused by the server: not sent again until it changes
    qint64 made = 0;              // order in which the marks were made
};

// The store's reach into the local database and the upload queue. The store
// calls it synchronously inside an operation: every write of the operation
// joins one transaction, which commitOperation makes durable before the
// operation returns. A write that fails throws; the store then rolls the
// operation back.
class AccPersistence
{
public:
    virtual ~AccPersistence() = default;

    // A list collection was written (whole-list semantics: `change.list` is
    // the collection now).
    virtual void listWritten(const CollectionChange &change) = 0;
    // The SETTINGS ("zr_acc_settings") or COUNTERS map was written whole.
    virtual void mapWritten(const QString &key, const js::Record &map) = 0;

    // ---- operations: all or nothing, durable on commit ----
    virtual void beginOperation() {}
    // Throws when the operation's writes could not be made durable; they are
    // rolled back then.
    virtual void commitOperation() {}
    virtual void rollbackOperation() {}
    // The collection or map as stored, to put the books back after a
    // rollback; none when the persistence cannot tell.
    virtual std::optional<js::List> storedList(const QString &key) { return std::nullopt; }
    virtual std::optional<js::Record> storedMap(const QString &key) { return std::nullopt; }

    // Writes rows ahead of the operation that will put them in place, in
    // steps that keep the interface responsive; answers the stage for
    // CollectionChange::staged, none when this persistence writes only at
    // operations (the store then writes the collection the usual way).
    // Throws when they cannot be written.
    virtual QCoro::Task<std::optional<qint64>> stageRows(StagedRows /*rows*/) { co_return std::nullopt; }
    // A stage that will not be used.
    virtual void dropStaged(qint64 /*stage*/) {}

    // ---- upload marks (written inside the operation) ----
    // replacedMade: `made` of the record's mark before this write, 0 for none.
    virtual void markWritten(const UploadMark & /*mark*/, qint64 /*replacedMade*/) {}
    virtual void markCleared(const UploadMark &) {}
    virtual QList<UploadMark> storedMarks() { return {}; }
    // The same, read off the interface thread while it goes on (start-up
    // reads them beside the books); the future throws what the read threw.
    virtual QFuture<QList<UploadMark>> storedMarksAside() { return QtFuture::makeReadyFuture(storedMarks()); }
    // Runs an upload pass: at once by default; the local persistence runs it
    // from the event loop, so a burst of operations shares one pass and an
    // operation never waits for the outbox.
    virtual void requestUpload(std::function<void()> pass) { pass(); }

    // ---- records a full download set aside (written inside the operation) ----
    struct SetAsideRecord
    {
        QString key;       // storage key of the collection the record came from
        js::Record record; // as the books held it
        qint64 atMs = 0;   // when it was set aside
    };
    // Whether this persistence keeps set-aside records; without, a download
    // keeps them in the books instead.
    virtual bool keepsSetAside() const { return false; }
    virtual void setAside(const QString & /*key*/, const js::List & /*records*/, qint64 /*atMs*/) {}
    // The pharmacy's set-aside records, in the order they were set aside.
    virtual QList<SetAsideRecord> setAsideRecords(const QString & /*pharmacyId*/) { return {}; }
    // Forgets the set-aside records of the collection with these ids.
    virtual void dropSetAside(const QString & /*key*/, const QStringList & /*ids*/) {}

    // ---- what the server showed it holds (written inside the operation) ----
    // How far the server's change log had come, by pharmacy id text: a
    // server found behind it has gone back to an older copy of itself.
    virtual void serverReachWritten(const js::Record & /*byPharmacy*/) {}
    virtual js::Record storedServerReach() { return {}; }
    // Records whose removal the server took (from this computer or another
    // one): a server gone back to an older copy would bring them back.
    virtual void removalsTaken(const QString & /*key*/, const QStringList & /*ids*/, const QString & /*pharmacyId*/) {}
    // The pharmacy's, by storage key.
    virtual QHash<QString, QSet<QString>> takenRemovals(const QString & /*pharmacyId*/) { return {}; }
    virtual void forgetRemovals(const QString & /*key*/, const QStringList & /*ids*/) {}

    // ---- delta upload, flush and queue queries (sync) ----

    // One upsert of a delta.
    struct SyncUpsert
    {
        js::Record record; // as it is now, `id` as text
        js::Value base;    // the version the server acknowledged last, null for a record it has not seen
        QByteArray json;   // syncJson of the record as sent
    };
    // One queued batch of a delta: the outbox item and what it carries.
    struct QueuedBatch
    {
        QString itemId;
        QList<SyncUpsert> upserts;
        QStringList deletes;
    };
    // Once per acknowledged batch: the batch as sent, the server's merged
    // records and how far its change log had come with them (none when the
    // answer does not say).
    using DeltaDone = std::function<void(const QueuedBatch &batch, const QList<js::Record> &merged,
                                         std::optional<qint64> reach)>;
    // A batch the server refused for good, with the server's message and status.
    using DeltaRejected = std::function<void(const QueuedBatch &batch, const QString &message, int status)>;
    struct SendResult
    {
        bool all = true;           // every batch is in the outbox (an empty delta counts)
        QList<QueuedBatch> queued; // the batches that are, in order
    };

    // The most upserts, and the most deletes, one delta batch carries.
    static constexpr int kBatchSize = 400;

    // Queues the delta of one entity in batches of at most 400 upserts and
    // 400 deletes. `all` is false when nothing or not all of it could be
    // queued (no session token, a storage failure): the caller keeps those
    // changes marked, so they go out with a later pass.
    virtual SendResult sendDelta(const QString &entity, const QList<SyncUpsert> &upserts,
                                 const QStringList &deletes, DeltaDone onDone, DeltaRejected onRejected) = 0;
    // Connects the callbacks to a batch queued by an earlier run.
    virtual void reconnect(const QueuedBatch &, DeltaDone, DeltaRejected) {}
    // The pharmacy's delta batches waiting in the outbox, oldest first, with
    // the entity each one is for; none when that cannot be read.
    virtual std::optional<QList<std::pair<QString, QueuedBatch>>> queuedBatches(const QString & /*pharmacyId*/) const
    {
        return std::nullopt;
    }
    // Ids of every item in the outbox; none when unknown.
    virtual std::optional<QSet<QString>> queuedItemIds() const { return std::nullopt; }
    // The entities of the pharmacy's delta batches that wait in the outbox
    // for the current server (the batch being answered left out); none when
    // unknown. An upload pass queues nothing more for such an entity: its
    // newer changes wait as marks and go out together once the batch is
    // answered, so a day offline queues one batch per entity, not one per
    // operation.
    virtual std::optional<QSet<QString>> queuedDeltaEntities(const QString & /*pharmacyId*/) const
    {
        return std::nullopt;
    }
    // A result that says every batch went out as one item (fakes of tests and benchmarks).
    static SendResult queuedAsOne(const QString &itemId, const QList<SyncUpsert> &upserts, const QStringList &deletes)
    {
        SendResult r;
        if (!upserts.isEmpty() || !deletes.isEmpty())
            r.queued.append(QueuedBatch{itemId, upserts, deletes});
        return r;
    }
    // A delta batch is on its way (the sync engine drains).
    virtual bool hasInFlight() const = 0;
    // The outbox holds any item; false when that cannot be read.
    virtual bool hasQueuedWrites() const = 0;
    // Entities of the pharmacy's queued "/pharmacy-data/<entity>" writes;
    // empty when that cannot be read.
    virtual QSet<QString> queuedEntities(const QString &pharmacyId) const = 0;
};

} // namespace vamlor::acc
