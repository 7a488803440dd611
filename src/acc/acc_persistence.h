#pragma once

#include "core/js/value.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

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
    js::List list;         // the stored list after the write (shared, do not change)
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
};

// The store's reach into the local database and the upload queue. The store
// calls it synchronously inside a write; implementations take what they need
// at once and do the slow work later, in call order. Never throws.
class AccPersistence
{
public:
    virtual ~AccPersistence() = default;

    // A list collection was written (whole-list semantics: `change.list` is
    // the collection now).
    virtual void listWritten(const CollectionChange &change) = 0;
    // The SETTINGS ("zr_acc_settings") or COUNTERS map was written whole.
    virtual void mapWritten(const QString &key, const js::Record &map) = 0;

    // ---- delta upload, flush and queue queries (sync) ----

    // One upsert of a delta.
    struct SyncUpsert
    {
        js::Record record; // as it is now, `id` as text
        js::Value base;    // the baseline version, null for a record the server has not seen
        QByteArray json;   // syncJson of the record as sent
    };
    // Once per acknowledged batch: its upserts as sent and the server's merged records.
    using DeltaDone = std::function<void(const QList<SyncUpsert> &sent, const QList<js::Record> &merged)>;
    // A batch the server refused for good, with the server's message.
    using DeltaRejected = std::function<void(const QString &message)>;

    // Queues the delta of one entity in batches of at most 400 upserts and
    // 400 deletes. True when every batch is in the outbox (an empty delta
    // counts as queued); false when nothing or not all of it could be queued
    // (no session token, a storage failure): the caller keeps its baseline,
    // so the changes go out with a later write.
    virtual bool sendDelta(const QString &entity, const QList<SyncUpsert> &upserts, const QStringList &deletes,
                           DeltaDone onDone, DeltaRejected onRejected) = 0;
    // A delta batch is on its way (the sync engine drains).
    virtual bool hasInFlight() const = 0;
    // The outbox holds any item; false when that cannot be read.
    virtual bool hasQueuedWrites() const = 0;
    // Entities of the pharmacy's queued "/pharmacy-data/<entity>" writes;
    // empty when that cannot be read.
    virtual QSet<QString> queuedEntities(const QString &pharmacyId) const = 0;
};

} // namespace vamlor::acc
