#pragma once

// The core of the books: the collections and their lookups, the one way to
// write (an Operation: one transaction, committed before it returns), the
// start-up load and the change notice. The areas (sales, stock, ...) build on
// it, each in its own header; AccountingDB (acc/accounting_db.h) joins them.

#include "acc/acc_collections.h"
#include "acc/acc_error.h"
#include "acc/acc_persistence.h"
#include "acc/books_change.h"
#include "acc/collection_keys.h"
#include "acc/store_collection.h"
#include "acc/store_values.h"
#include "core/js/packed_record.h"
#include "core/js/value.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPromise>
#include <QTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <optional>

namespace vamlor::js {
class PackedFields;
}

namespace vamlor::acc {

class AccountingDB;

class StoreCore : public CollectionKeys
{
public:
    using Value = js::Value;
    using Record = js::Record;
    using List = js::List;

    // Copies (copy on write) of every record under the storage key, in stored
    // order; empty for a key never written and for the map keys. A packed
    // collection (the journal) is decoded whole for this: walk it with
    // accForEach and count it with accCount instead.
    List accReadAll(const QString &key) const;
    // Each record under the key in stored order, decoded one at a time for a
    // packed collection; only those of the pharmacy when one is given.
    void accForEach(const QString &key, const std::function<void(const Record &)> &visit) const;
    void accForEach(const QString &key, const Value &pharmacyId,
                    const std::function<void(const Record &)> &visit) const;
    // Each record for which `wanted` holds, given the values of `fields`
    // (top-level; undefined when absent). A packed collection reads those
    // fields without decoding the record and decodes only the records wanted.
    void accForEachWhere(const QString &key, const QList<QLatin1StringView> &fields,
                         const std::function<bool(const QList<Value> &)> &wanted,
                         const std::function<void(const Record &)> &visit) const;
    // The values of `fields` of each record (the same fields as above),
    // for walks that need no more of a record than these.
    void accForEachFields(const QString &key, const QList<QLatin1StringView> &fields,
                          const std::function<void(const QList<Value> &)> &visit) const;
    // How many records the key holds, without reading them.
    qsizetype accCount(const QString &key) const;
    // The records under a key as they are now, for a walk of their fields
    // in steps of the event loop: later writes do not move it, and taking it
    // copies nothing.
    class FieldsSnapshot
    {
    public:
        qsizetype size() const { return packed_ ? rows_.size() : list_.size(); }
        QList<Value> fieldsAt(qsizetype i) const;
        // The whole record at i, decoded when packed; safe on any thread.
        Record recordAt(qsizetype i) const;
        // The fields `itemKeys` of each map in the list field `listKey` of the
        // record at i, without decoding the record; safe on any thread.
        void itemFieldsAt(qsizetype i, QLatin1StringView listKey, const QList<QLatin1StringView> &itemKeys,
                          const std::function<void(const QList<Value> &)> &visit) const;
        // The record at i into `fields`, its values read off its stored
        // bytes (the snapshot must outlive them); safe on any thread.
        void readAt(qsizetype i, js::PackedFields &fields) const;

    private:
        friend class StoreCore;
        bool packed_ = false;
        QList<QByteArray> rows_;
        List list_;
        QList<QLatin1StringView> fields_;
    };
    FieldsSnapshot accFieldsSnapshot(const QString &key, const QList<QLatin1StringView> &fields) const;
    // Replaces the whole collection, stamps it, stores it locally and hands it
    // to the delta upload. Records must be maps (std::invalid_argument before
    // anything is stored). A capped collection longer than its cap keeps its
    // first cap records; the cut ones are reported as trimmed, never deleted.
    void accWriteAll(const QString &key, const List &records);
    // The same without time stamp and delta: data that came from the server,
    // customers, the purge.
    void accWriteAllLocal(const QString &key, const List &records);
    // The same as reading the collection, putting the record in front and
    // writing it back (accWriteAll, caps included), at a cost that does not
    // grow with the collection. Prefer it for adding one record.
    void accPrepend(const QString &key, const Record &record);
    // Start-up: records read from the local database are held and indexed
    // without being written back (no persistence, no stamp, no delta).
    void accLoadLocal(const QString &key, const List &records);
    // The same for a packed collection, from records packed as they were read.
    void accLoadPacked(const QString &key, QList<js::PackedRecord> records);
    // The same as reading the collection, putting the record in the place of
    // the first stored record with the same id and writing it back, at a cost
    // that does not grow with the collection. A record whose id the
    // collection does not hold changes nothing (false).
    bool accReplace(const QString &key, const Record &record);
    // The same as accReplace of the record of this id with `element` put in
    // front of its list `field` and the fields of `set` written over the
    // record's, at a cost that grows with neither the list nor the record:
    // only the element and `set` are cleaned and checked, the persistence is
    // told that the list only took an element in front, and a list that
    // nothing outside the books holds takes it where it is, copying nothing.
    // False, changing nothing, when the collection holds no record of the id.
    bool accPrependToList(const QString &key, const Value &id, QLatin1StringView field, const Record &element,
                          const Record &set);
    // The same as writing the collection without every record of this id (as
    // stored); false when it held none.
    bool accRemove(const QString &key, const Value &id);
    // While one lives, accPrepend, accReplace and accRemove write as
    // accWriteAllLocal does (server data: no time stamp, no upload, no cap).
    class ServerWrites
    {
    public:
        explicit ServerWrites(StoreCore &db) : db_(db) { ++db_.localWriteDepth_; }
        ~ServerWrites() { --db_.localWriteDepth_; }
        ServerWrites(const ServerWrites &) = delete;
        ServerWrites &operator=(const ServerWrites &) = delete;

    private:
        StoreCore &db_;
    };

    // One store operation: its writes (collections, maps, upload marks) are
    // one transaction, committed before the outermost operation returns. A
    // failed commit or an exception puts the books back as they were (a failed
    // commit then throws AccError). A lone write is an operation; they nest.
    class Operation
    {
    public:
        explicit Operation(StoreCore &db);
        // Commits; may throw AccError, so it is not noexcept.
        ~Operation() noexcept(false);
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        StoreCore &db_;
        int exceptionsAtStart_;
    };
    static QString saveFailedMessage();
    // Every write refuses (AccError with this message, before anything
    // changes) a record whose money or quantity field is not a finite number
    // within the books' limit (js::kBooksLimit): the fields and the reading
    // are those ServerRecordCheck applies to the server's replies.
    static QString badNumberMessage(const QString &field);

    // Secondary lookups kept with a collection, so that a search at the
    // counter does not walk the books. `keysOf` gives the texts a record is
    // found under (its barcodes, its name as compared). Defining an index
    // again under the same name keeps the first definition.
    using IndexKeys = store::IndexKeys;
    // `reads`, when given, names every top-level field keysOf reads: a packed
    // collection then builds the index from those fields alone.
    void accDefineIndex(const QString &key, const QString &index, IndexKeys keysOf,
                        QList<QLatin1StringView> reads = {});
    // A lookup whose keys are letters and pairs of letters (store_grams.h):
    // `gramsOf` gives the same keys as keysOf as numbers, so that the
    // lookup is made in bulk on several threads and held compact.
    using GramCodes = store::GramCodes;
    void accDefineGramIndex(const QString &key, const QString &index, IndexKeys keysOf, GramCodes gramsOf);
    // The records of key found under the text, in stored order.
    List accLookup(const QString &key, const QString &index, const QString &text) const;
    // The same, only the records for which `wanted` holds (see accForEachWhere).
    List accLookupWhere(const QString &key, const QString &index, const QString &text,
                        const QList<QLatin1StringView> &fields,
                        const std::function<bool(const QList<Value> &)> &wanted) const;
    // The records found under any of the texts, each once, in stored order.
    List accLookupWhere(const QString &key, const QString &index, const QStringList &texts,
                        const QList<QLatin1StringView> &fields,
                        const std::function<bool(const QList<Value> &)> &wanted) const;
    // How many records accLookup would give, without copying them: a search
    // over several keys starts from its rarest one.
    qsizetype accLookupCount(const QString &key, const QString &index, const QString &text) const;
    // The records found under every one of the texts (none for no text), in
    // stored order, and how many: keys each found in most records may be
    // found together in few.
    List accLookupEvery(const QString &key, const QString &index, const QStringList &texts) const;
    qsizetype accLookupEveryCount(const QString &key, const QString &index, const QStringList &texts) const;
    // The records accLookup would give, as a snapshot for a read of their
    // fields: a packed record is never decoded whole.
    FieldsSnapshot accLookupFields(const QString &key, const QString &index, const QString &text,
                                   const QList<QLatin1StringView> &fields) const;
    // A secondary index made away from the interface thread: accIndexBuild
    // takes the records in a short step (none when there is nothing to
    // build), build() runs on any thread, accAdoptIndex keeps the index only
    // when the collection did not change and the index was not built meanwhile.
    class IndexBuild;
    std::shared_ptr<IndexBuild> accIndexBuild(const QString &key, const QString &index) const;
    bool accAdoptIndex(const IndexBuild &build);
    // A lookup held in bulk that many records were written past since it
    // was made is made again on the thread pool at a quiet moment (no write
    // for kQuietMs) and taken when nothing was written meanwhile: the same
    // answers, without the writes' leftovers to look past. These are the
    // builds due now (taken in a short step), for that moment and for tests.
    QList<std::shared_ptr<IndexBuild>> accRebuildsDue() const;
    static constexpr int kQuietMs = 3'000;
    // Lives as long as the store: work that comes back to it later (a lookup
    // built on the thread pool) checks it first.
    QObject *lifeGuard() const { return life_.get(); }

    // syncJson of a record of the collection, computed once per record version.
    QByteArray syncJsonOf(const QString &key, const Record &record);

    // Records of key whose pharmacyId equals the id as stored (int != text).
    List recordsOf(const QString &key, const Value &pharmacyId) const;
    // The first stored record of key with this id (as stored), none otherwise.
    // O(1): collections keep an index by id text.
    std::optional<Record> findById(const QString &key, const Value &id) const;

    // Bindings and session (set by bootstrap and session binding).
    AccPersistence *persistence = nullptr; // not owned
    Value pharmacyId;                      // normPid of the session pharmacy, null when none
    bool remoteEnabled = false;
    std::optional<QString> tokenTag;
    // storage key -> epoch ms of the last local write of that collection or map.
    QHash<QString, qint64> lastLocalWriteMs;

    // settingsByPharmacy (SETTINGS) and counters (COUNTERS): read through
    // readMap, change through writeMap so the local copy follows.
    Record readMap(const QString &key) const;
    void writeMap(const QString &key, const Record &map);
    Record settingsByPharmacy;
    Record counters;

    // Rises with every write of the books (a put-back and a load included).
    quint64 booksGeneration() const { return booksGeneration_; }

    // Start-up hands the large collections over after the counter is
    // usable; until then the books are loading. Nothing sees them half
    // there: every way into a collection (collectionFor), every write (an
    // Operation) and every copy of the books first makes them whole here,
    // at once, from the reading under way. Code that can wait awaits
    // booksReady() first, so that the interface goes on meanwhile.
    bool booksLoading() const { return !loadingKeys_.isEmpty(); }
    // Ready at once when the books are whole.
    QCoro::Task<> booksReady() const;
    // Takes the books whole now (see above); throws AccError, changing
    // nothing, when the reading failed.
    void wholeBooks() const;
    // The reading failed (side or at once): for good, until the next load.
    // The books stay loading, every read of what was not read and every
    // write throws AccError(booksUnreadMessage()), and booksReady() throws
    // it too, so that nothing waits for books that will not come.
    bool booksUnread() const { return unread_; }
    static QString booksUnreadMessage();
    // What a page or a sale waiting for the books says meanwhile.
    static QString booksLoadingText();
    // How often something took the books whole at once instead of waiting
    // (each time the interface stood still for the rest of the reading).
    int booksTakenAtOnce() const { return takenAtOnce_; }

    // A whole-list write of accWriteAll worked out off the interface thread,
    // for the rare writes of whole collections (a restore): the collection
    // is copied on the interface thread (constant time), the write is made
    // over the copy on any thread, and only the result is put in place,
    // inside an operation, leaving the books as accWriteAll would have.
    struct PreparedList
    {
        QString key;
        List records;              // the collection to write, as for accWriteAll
        store::Collection collection; // the copy, then what the write leaves
        bool existed = false;      // the books held the collection when copied
        quint64 writesBefore = 0;  // the collection's writes when copied
        CollectionChange change;   // what the write changes
        bool wantsRebuild = false; // a lookup asks to be made again
        // The change's rows written ahead (stagePrepared), until putPrepared
        // hands them to the operation.
        std::optional<qint64> stage;
    };
    // Interface thread: the collection's copy, for prepareLists.
    PreparedList copyForWrite(const QString &key) const;
    // Any thread: each list's write over its copy; throws as accWriteAll does
    // (AccError for a number the books cannot hold), before anything is in
    // place. `records` makes each list's records from the copies (a store
    // over them) when given; else each list's own are written.
    static void prepareLists(std::vector<PreparedList> &lists,
                             const std::function<List(const StoreCore &copies, const PreparedList &list)> &records = {});
    // Any thread: the list's write of its collection with records put in
    // the place of stored ones (at their places, ascending) and others added
    // after the last, made over its copy without decoding a packed
    // collection: the collection and the change storeList of that whole
    // list leaves. False, changing nothing, when the copy cannot take them
    // so (not packed, a record not the one filed under its id, an id added
    // twice or already held): the whole list is then written (prepareLists).
    // Throws as accWriteAll does.
    static bool prepareEdits(PreparedList &list, const QList<std::pair<qsizetype, Record>> &replaced,
                             const List &added);
    // Interface thread, outside operations, after prepareLists: each list's
    // changed rows written to the local database ahead, in short steps, so
    // that the operation putting them in place only swaps and commits what
    // is written. A list left unstaged (no persistence that stages, a write
    // that failed) is written in the operation as before.
    QCoro::Task<> stagePrepared(std::vector<PreparedList> &lists);
    // Interface thread, outside operations: the rows written ahead for lists
    // that were not put in place let go of (after a refusal, or for a list
    // made again over a later write).
    void dropStages(std::vector<PreparedList> &lists);
    // Interface thread, inside an operation: the prepared write in place;
    // false, writing nothing, when the collection was written since it was
    // copied (its stage is then the caller's to drop, after the operation).
    bool putPrepared(PreparedList &prepared);

protected:
    StoreCore() = default;
    // The whole store, for an area's call into another area.
    AccountingDB &self() { return *self_; }
    const AccountingDB &self() const { return *self_; }
    AccountingDB *self_ = nullptr; // set by AccountingDB

    using Slot = store::Slot;
    using SecondaryIndex = store::SecondaryIndex;
    using Collection = store::Collection;
    using IndexDef = store::IndexDef;
    void indexRecord(const QString &key, Collection &c, const QString &id, const Record &record, bool add) const;
    static SecondaryIndex *indexOf(const Collection &c, const QString &index, const IndexDef &def);
    // The definition of the lookup `index` on the collection `key`; none when
    // either is unknown.
    const IndexDef *indexDefOf(const QString &key, const QString &index) const;
    // The slots found under any of the texts, each once, in stored order.
    // `oneTextEach`: the lookup files a record under one text at most.
    static QList<const Slot *> slotsUnder(const Collection &c, const SecondaryIndex &ix, const QStringList &texts,
                                          bool oneTextEach = false);
    // The index of the records by id, as indexOf builds it.
    static SecondaryIndex indexRecords(const QHash<QString, Slot> &byId, bool packed, const IndexDef &def);
    // Index of the slot's record in c.list (c.rows), -1 when it is not there.
    static qsizetype positionOf(const Collection &c, const Slot &slot);
    // The stored record of a slot, decoded in a packed collection.
    static Record recordOf(const Collection &c, const Slot &slot);
    // The record at a place of the stored order.
    static Record recordAt(const Collection &c, qsizetype i);
    // The records of the chosen slots, in the order given, to be read by field.
    static FieldsSnapshot snapshotOf(const Collection &c, const QList<const Slot *> &chosen,
                                     const QList<QLatin1StringView> &fields);
    static qsizetype sizeOf(const Collection &c);
    // A packed collection turned into maps for a whole-list write, and back.
    static void unpackCollection(Collection &c);
    static void packCollection(Collection &c);
    CollectionChange storePlainList(const QString &key, const List &records, bool localOnly);
    // The whole-list way of accReplace and accRemove, for unusual shapes.
    bool replaceByWalk(const QString &key, const Record &record);
    bool removeByWalk(const QString &key, const Value &id);
    CollectionChange storeList(const QString &key, const List &records, bool localOnly);
    std::optional<CollectionChange> storeEdits(const QString &key, const QList<std::pair<qsizetype, Record>> &replaced,
                                               const List &added);
    static Record cleanRecord(const Value &value); // clone of a map, throws for a non-map
    static void refuseBadNumbers(const QString &key, const Record &record);
    Collection *collectionFor(const QString &key);
    const Collection *collectionFor(const QString &key) const;
    QHash<QString, Collection> collections_;
    // The large collections start-up still reads, how to finish that at
    // once, and the promise kept when they are all in.
    QSet<QString> loadingKeys_;
    mutable std::function<void()> finishLoadingNow_;
    mutable std::shared_ptr<QPromise<void>> booksWhole_;
    mutable bool finishingLoad_ = false;
    mutable bool unread_ = false;
    mutable int takenAtOnce_ = 0;
    // Every collection is in: the promise is kept.
    void booksNowWhole();
    // The reading failed: its waiters wake to the refusal.
    void booksNotRead() const;
    // Loaded lists still to get room at the front (made once start-up let go
    // of them): the first add at the front would otherwise move the list.
    QSet<QString> roomWanted_;
    std::unique_ptr<QObject> life_ = std::make_unique<QObject>(); // ends calls queued for the store
    // Collections with a lookup due to be made again, and the wait for a
    // quiet moment (a child of life_).
    mutable QSet<QString> rebuildKeys_;
    mutable QTimer *quietTimer_ = nullptr;
    void wantRebuild(const QString &key) const;
    void rebuildQuietly();
    void makeFrontRoom();
    void wantFrontRoom(const QString &key, bool loaded);
    // Leaves free room at the front of the collection's lists. It moves
    // them whole (a large one for a good part of a second), so a list made
    // off the interface thread gets it there, before anything shares it.
    static void giveFrontRoom(Collection &c);
    // Files a loaded record under its id (none without an id or with a
    // repeated one); newestIdMs rises to the time in its id.
    static void fileLoaded(Collection &c, const std::optional<QString> &id, Slot slot, qint64 &newestIdMs);
    // A collection holding the records as loaded (no write, no check).
    static Collection loadedCollection(const List &records, qint64 &newestIdMs);
    static Collection loadedPackedCollection(QList<js::PackedRecord> records, qint64 &newestIdMs);
    // Ids made from now on stay past the times of loaded ids.
    static void raiseIdFloor(qint64 idMs);
    // Writes of each collection so far (loads included): a download made
    // ready meanwhile is used only when its collection did not move.
    QHash<QString, quint64> keyWrites_;
    // storage key -> index name -> keys of a record (kept across resets).
    QHash<QString, std::map<QString, IndexDef>> indexDefs_;

    // The open operation: its depth, whether its transaction was begun, what
    // to put back when it fails.
    int opDepth_ = 0;
    bool opBegun_ = false;
    bool opUpload_ = false;
    bool opWriteFailed_ = false;           // a write failed: the operation can only roll back
    quint64 booksGeneration_ = 0;
    int localWriteDepth_ = 0;              // ServerWrites alive
    // accWriteAll, or accWriteAllLocal while ServerWrites live.
    void writeWhole(const QString &key, const List &records);
    QSet<QString> opKeys_;                 // list collections written
    std::vector<qint64> opStages_;         // rows written ahead that the operation commits
    BooksChange opChange_;                 // what the operation changed, told once it is committed
    std::optional<Record> opSettings_;     // the maps before their first write
    std::optional<Record> opCounters_;
    void beginWrite(const QString &key);
    // Runs a write of the persistence; a failure becomes AccError
    // (saveFailedMessage), which rolls the operation back as it leaves it.
    void persist(const std::function<void()> &write);
    void endOperation(bool failed);
    void rollbackOperation();
    // The steps every list write ends with: stamp, persistence, marks.
    void finishWrite(const CollectionChange &change);
    void finishWrite(const CollectionChange &change, QSet<QString> changed, QSet<QString> removed);
    // Marks the singleton ("settings" or "counters") for upload when it
    // differs from what the server acknowledged.
    void syncSingletonToServer(const QString &entity, const Record &map);
};

class StoreCore::IndexBuild
{
public:
    // Builds the index from the records taken; safe on any thread.
    void build();

private:
    friend class StoreCore;
    QString key_;
    QString index_;
    bool packed_ = false;
    QHash<QString, Slot> byId_; // shares the store's records while they are unchanged
    IndexDef def_;
    SecondaryIndex built_;
    bool done_ = false;
    bool replaces_ = false; // made again in place of the one held
};

// The store, as the core every area shares.
StoreCore &storeCore();

} // namespace vamlor::acc
