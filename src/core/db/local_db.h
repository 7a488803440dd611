#pragma once

#include "core/db/books_marker.h"
#include "core/db/last_operation_record.h"
#include "core/db/pending_writes.h"
#include "core/js/packed_record.h"
#include "core/js/value.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vamlor::db {

// The program's SQLite file "vamlor_local.db" in the data folder: the local
// copy of every accounting collection (one row per record, in list order) and
// a cache of server answers and of the settings and counters maps. It also
// still holds the outbox table of older programs; the outbox itself is a
// folder of files beside it (sync::Outbox), which moves those rows out.
//
// Runs on the UI thread. Every call is one short synchronous SQLite step (a
// small write or one transaction), so coroutines call it directly. Failures
// throw DbError. Every value is bound as a parameter of a prepared statement.
class LocalDb
{
public:
    // The schema this program writes, kept in PRAGMA user_version.
    static constexpr int kSchemaVersion = 8;

    // A stored row that could not be read and was moved to the table
    // damaged_rows (with its raw text) so that the rest of the books load.
    struct SetAsideRow
    {
        QString entity;               // the entity, or the cache key of a settings or counters map
        std::optional<QString> recordId; // none for a cache entry
        std::optional<qint64> position;  // the row's place in its list; none for a cache entry
    };

    struct Closer
    {
        void operator()(sqlite3 *db) const;
    };
    using Connection = std::unique_ptr<sqlite3, Closer>;

    // Where an upsert puts records the collection did not hold yet: after its
    // last record (a list that grows at the end) or before its first (a list
    // that grows at the front), in the order given.
    enum class NewRecords { Append, Prepend };

    LocalDb();
    ~LocalDb();
    LocalDb(const LocalDb &) = delete;
    LocalDb &operator=(const LocalDb &) = delete;

    static LocalDb &instance();
    // Replaces the process database; nullptr restores the default one. Not owned.
    static void setInstance(LocalDb *db);
    // Closes and drops the default database, so the next instance() opens the
    // data folder as it is then.
    static void resetForTests();

    // The open database; opens the file on first use. A failed open throws
    // and is tried again by the next call.
    //
    // Opening keeps the books marker beside the file ("vamlor_local.books":
    // the database's own identity and whether it held books). When the marker
    // says this computer had books and the file is missing, or opens empty
    // under another identity (emptied to 0 bytes, replaced), nothing is
    // created and BooksUnavailable(Missing) is thrown; a file SQLite cannot
    // open or read throws BooksUnavailable(CannotOpen), and one whose schema
    // version is above kSchemaVersion (a newer program's) throws
    // BooksUnavailable(NewerSchema). Either way the file is left exactly as
    // it was. Every operation committed is named beside the marker before
    // it returns ("vamlor_local.last", LastOperationRecord): the same
    // database found short of the last one (its write-ahead log damaged,
    // cut or lost) is moved aside with its log, untouched, and
    // BooksUnavailable(Incomplete) names where it went. A file an older program wrote in smaller pages
    // is rewritten once in the current ones (seconds at 100,000 sales);
    // when that cannot be done (no room for the copy) it opens as it is,
    // and the next open tries again. While an openAside() is under way,
    // waits for it.
    sqlite3 *db();
    // Opens the file as db() does, the work of it (its checks, the schema
    // steps and that one-time rewrite) on the thread pool, so that the
    // interface goes on meanwhile; the future throws what db() would. When
    // the file is about to be rewritten, `rewriting` is called on this
    // thread through its event loop (for start-up to say so). Once the
    // future is finished, the next db() takes the connection (or throws,
    // and the call after it tries again). Does nothing when open.
    QFuture<void> openAside(std::function<void()> rewriting);
    bool isOpen() const { return db_ != nullptr; }

    // Path of the database file in the data folder.
    static QString databasePath();
    // Moves the database file (with its "-wal" and "-shm") aside under a
    // time-stamped name and closes this connection, so the next db() starts
    // new, empty books. Returns the new path of the file, "" when there was
    // none. Throws DbError when the file exists but cannot be renamed (then
    // nothing may create a new one over it).
    QString setAsideDatabase();

    // The rows set aside since the last call (by loads and map reads), oldest
    // first; the list is emptied.
    QList<SetAsideRow> takeSetAsideReport();

    // Opens (creating when missing) an SQLite file and brings its schema up to
    // kSchemaVersion, one numbered step per transaction.
    static Connection openAt(const QString &path);
    // A row of the outbox table older programs kept in this file. body: its
    // text when the column holds text, none otherwise.
    struct LegacyOutboxRow
    {
        qint64 rowid = 0;
        std::optional<QString> id;
        QString method;
        QString path;
        std::optional<QByteArray> body;
        std::optional<QString> token;
        std::optional<QString> description;
        qint64 queuedAt = 0;
        std::optional<QString> pharmacyId;
        bool authFailed = false;
    };
    // The rows left in the old outbox table, oldest queued first (ties in
    // insertion order). Opens the database. Once a read finds none, the
    // table is not read again until the next open.
    std::vector<LegacyOutboxRow> legacyOutboxRows();
    // Deletes one row of the old outbox table (by rowid: it names the row
    // even when an old row has no id).
    void removeLegacyOutboxRow(qint64 rowid);

    // Cache of JSON values by key.
    void cacheGet(const QString &key, const js::Value &value);
    // The value stored under the key, none when there is none. Throws DbError
    // when the stored text is not valid JSON.
    std::optional<js::Value> readCachedGet(const QString &key);
    // A settings or counters map stored under the key: none when there is
    // none. A stored text that is not a JSON object is moved to damaged_rows
    // (reported, see takeSetAsideReport) and reads as none, so the caller
    // starts from defaults without writing over it.
    std::optional<js::Record> readCachedMap(const QString &key);
    // Deletes every key that begins with the prefix (compared as text: "_"
    // and "%" are ordinary characters in keys).
    void purgeCachePrefix(const QString &prefix);

    // Replaces all rows of an entity by the records of the list in one
    // transaction; a row's position is the record's index in the list. Records
    // without an id are not stored (their index stays unused). When ids repeat,
    // the last record with the id is stored at its own index and the earlier
    // ones are left out, with a warning on the console.
    //
    // KeepEvery stores every record of the list instead, so that the rows
    // read back are the list as given: a record without an id, or a later
    // copy of an id, is kept under a row key of its own (the id, or nothing,
    // followed by U+001F and its index), which no record id holds.
    enum class Repeats { KeepLast, KeepEvery };
    void replaceEntity(const QString &entity, const js::List &records, Repeats repeats = Repeats::KeepLast);
    // Writes the given records of an entity in one transaction: a record the
    // entity already holds keeps its position, a new one is placed by
    // `placement`. Records without an id are skipped. Costs O(records given).
    void upsertRecords(const QString &entity, const js::List &records, NewRecords placement = NewRecords::Append);
    // Deletes the records of an entity with these ids (their text form,
    // recordIdOf) in one transaction; unknown ids are ignored.
    void deleteRecords(const QString &entity, const QStringList &recordIds);
    // The records of an entity in stored order. A row that does not hold a
    // JSON object is moved, in one transaction, to damaged_rows with its raw
    // text and left out (reported, see takeSetAsideReport): one damaged row
    // must not keep the rest of the books from loading.
    js::List loadEntityOrdered(const QString &entity);
    // The same, each record packed (for the large collections).
    QList<js::PackedRecord> loadEntityPacked(const QString &entity);
    // A read of an entity's rows: the rows, the ids of those whose text is
    // damaged and the first and last position held.
    template <class Row>
    struct RowsRead
    {
        QList<Row> rows;
        QStringList damagedIds;
        std::pair<qint64, qint64> bounds{0, -1};
    };
    using PackedRead = RowsRead<js::PackedRecord>;
    // loadEntityPacked read on a connection of its own off the interface
    // thread, while this one goes on (the kept writes are laid over the
    // tables, as for the marks read aside). No write of the entity may come
    // before the read is kept: keepPackedRead, on this thread, then sets
    // the damaged rows aside and gives the records.
    QFuture<PackedRead> loadEntityPackedAside(const QString &entity);
    QList<js::PackedRecord> keepPackedRead(const QString &entity, PackedRead read);
    // Deletes the rows of every entity whose record had this pharmacyId, and
    // the pharmacy's upload marks.
    void deletePharmacyRecords(const QString &pharmacyId);

    // Readies the file for the first write after start-up, so that the
    // first operation costs what the next ones do: the write statements are
    // prepared, the pages where these entities' next records go are read,
    // and the write-ahead log is started by a commit that changes nothing
    // (the first commit into a new log flushes its header and the folder as
    // well as itself). Never throws: a failure only leaves that work to the
    // first operation. Does nothing inside an operation.
    void primeWrites(const QStringList &entities);

    // One store operation, one transaction: between begin and commit every
    // write above joins the operation's transaction, and commitOperation
    // makes them durable together (throws DbError after rolling back when
    // the commit fails: a full disk, an I/O error). rollbackOperation drops
    // them; both do nothing outside an operation.
    void beginOperation();
    void commitOperation();
    void rollbackOperation();
    bool inOperation() const { return inOperation_; }
    // False: the next operation begun (that one only) commits without
    // waiting for the disk. For writes that something already on the disk
    // makes again after a crash (the server's answer to a queued request,
    // recorded again when the request is sent again). A crash takes such an
    // operation back whole, never part of it; the next commit that waits,
    // or a flush of the log (flushLogAside), puts it on the disk.
    void setNextOperationWaitsForDisk(bool wait) { nextOperationWaitsForDisk_ = wait; }

    // ---- writes staged ahead of their operation ----
    // The rows of a large write (a downloaded collection) are written before
    // the operation that makes them part of the books, one part at a time,
    // each part in a short transaction of its own, so that no step of the
    // interface waits for all of them. They count for nothing until
    // commitStage() inside an operation: a crash before it leaves the books
    // as they were (the parts are dropped at the next open); a crash after
    // it applies them at the next open. After the operation they reach the
    // tables a slice at a time, like every kept write.
    //
    // A stage replaces every row of the entity (whole: its records in list
    // order) or upserts records, new ones placed by `placement`, and deletes
    // ids. Nothing else may write the entity until the stage is committed or
    // dropped. Outside operations only, but for commitStage.
    qint64 beginStage(const QString &entity, bool whole, NewRecords placement, qsizetype upserts);
    // One part: upserts of recordWrites() (the next records of the stage, in
    // order), deletes of the entity's ids.
    void stagePart(qint64 stage, std::vector<PendingWrite> writes);
    void commitStage(qint64 stage);
    void dropStage(qint64 stage);
    // Puts what the log holds so far on the disk, off the interface thread.
    // The parts go in with commits that do not wait for the disk; the
    // commit of their stage does, and would then wait for all of them on
    // the interface thread. After this it waits for little more than
    // itself. A failure only leaves that wait to the commit.
    QFuture<void> flushLogAside();
    // Applies kept writes until none is left (true) or the deadline passes;
    // the event loop does this in slices of a few milliseconds.
    bool settleWithin(const QDeadlineTimer &deadline) { return applyPendingUntil(deadline); }
    // The upserts of records of an entity, their positions given when staged;
    // a record without an id has an empty recordId. Pure: any thread.
    static std::vector<PendingWrite> recordWrites(const QString &entity, const js::List &records);

    // A record the server has not acknowledged in its current form: changed
    // locally (base: the version the server last acknowledged, none when it
    // never saw the record) or deleted locally. `held`: the server refused
    // it; it is not sent again until it changes. `made` orders the marks and
    // is their key: one mark per number, one number per record's mark.
    struct UploadMark
    {
        QString entity;
        QString recordId;
        std::optional<QString> pharmacyId;
        std::optional<QByteArray> base;
        bool deleted = false;
        bool held = false;
        qint64 made = 0;
    };
    // replacedMade: the number the record's mark had before, 0 for none; a
    // mark that took a new number leaves its old row.
    void putUploadMark(const UploadMark &mark, qint64 replacedMade);
    void removeUploadMark(qint64 made);
    // Every mark, oldest first.
    QList<UploadMark> loadUploadMarks();
    // The same, read off the interface thread while this connection goes on
    // reading; no mark may be written until it is finished (kept writes that
    // slices apply meanwhile change nothing it reads: it lays them all over
    // what it finds). Throws DbError from result() when the file cannot be read there.
    QFuture<QList<UploadMark>> loadUploadMarksAside();
    // The row key of a record: its `id` as text, none when it has no id.
    static std::optional<QString> recordIdOf(const js::Record &record);

private:
    // Journal mode, durability and the schema steps of an opened file;
    // `rewriting` is called before a step rewrites the whole file.
    static void prepare(sqlite3 *db, const std::function<void()> &rewriting);
    static void onCreate(sqlite3 *db);
    static void onUpgrade(sqlite3 *db, int oldVersion, int newVersion, const std::function<void()> &rewriting);
    // The database and its marker in the data folder in use.
    struct Where
    {
        QString path;
        QString markerPath;
        QString recordPath; // the last operation's, in place (LastOperationRecord)
    };
    Where where();
    struct Opened;
    // The checks and schema steps of opening; touches no member, so any
    // thread may run it.
    static Opened openChecked(const Where &where, const std::function<void()> &rewriting);
    // Makes an opened file this connection's.
    void adopt(Opened opened);
    // Waits for the open under way and takes its connection (or throws).
    void finishOpening();
    // Waits for the open under way and forgets it, whatever it gave.
    void dropOpening();
    QFuture<std::shared_ptr<Opened>> opening_;
    // A prepared statement of the open database, prepared once. sql must be a
    // string constant: its address is the cache key.
    sqlite3_stmt *statement(const char *sql);
    // First and last position held by an entity, read once and then kept in
    // step with our own writes (this class is the file's only writer).
    std::pair<qint64, qint64> &boundsOf(const QString &entity);

    // Closes the connection and forgets its prepared statements.
    void close();
    // Moves one row of local_records or of api_cache (by key) to
    // damaged_rows, in one transaction, and notes it in the report.
    void setAsideRecordRow(const QString &entity, const QString &recordId);
    // The rows of an entity in stored order, each made from its stored text
    // by `parse` (none: the text is damaged and the row is set aside).
    template <class Row, class Parse>
    QList<Row> loadRows(const QString &entity, Parse parse);
    template <class Row>
    QList<Row> keepRead(const QString &entity, RowsRead<Row> read);
    void setAsideCacheRow(const QString &key);

    Connection db_;
    QHash<const void *, sqlite3_stmt *> statements_;
    QList<SetAsideRow> setAside_;
    QHash<QString, std::pair<qint64, qint64>> bounds_;
    bool inOperation_ = false;
    bool nextOperationWaitsForDisk_ = true;
    bool opWaitsForDisk_ = true;  // the open operation's commit waits for the disk
    bool opWaitedForDisk_ = true; // the last operation's did
    // Back to commits that wait for the disk, after an operation that did not.
    void waitForDiskAgain();
    bool legacyOutboxGone_ = false; // the old outbox table was found empty
    void checkOperation();

    // An operation's writes wait in opWrites_ and are kept at its commit as
    // one row of pending_writes; applying them to their tables comes later
    // (from the event loop, or before anything reads or writes the tables
    // directly). A write of another kind ends the waiting for the rest of
    // its operation.
    bool deferring() const;
    // The writes of upsertRecords, each record given its position if new.
    std::vector<PendingWrite> upsertWrites(const QString &entity, const js::List &records, NewRecords placement,
                                           std::pair<qint64, qint64> &bounds);
    void applyWrite(const PendingWrite &write);
    // Applies the kept rows of earlier operations, then the waiting writes of
    // the open operation. Every direct read or write of the tables calls it
    // first, so the tables are read as the operations left them.
    void settle();
    void applyPending();
    void scheduleSettle();
    // Applies kept rows, oldest first, until none is left (true) or the
    // deadline has passed (false: the row under way is left part-applied;
    // applying it again from its start leaves the same tables).
    bool applyPendingUntil(const QDeadlineTimer &deadline);
    // Takes the next kept row to apply (false: none is left).
    bool startNextRow();
    // One more write of the row under way; false once the row is through.
    bool applyNextWrite();
    // The writes of a kept row; none for a damaged one, which is set aside.
    std::optional<std::vector<PendingWrite>> pendingRow(qint64 seq);
    void setAsidePendingRow(qint64 seq, const QByteArray &writes);
    void applyStageNow(qint64 stage);
    // The part rows left by an earlier run, found once per connection.
    void findPartRows();
    void deletePartRows(qint64 stage);
    // Forgets part rows (stage, seq) whose deletion was committed.
    void forgetPartRows(const std::vector<std::pair<qint64, qint64>> &dropped);
    // One step of a write: all of it, or a batch of a clearing of an entity
    // (false while rows are left to clear).
    bool applyWriteStep(const PendingWrite &write);
    // Notes lastOperation_ in the tables, in the transaction that removes
    // kept rows (their numbers told how far the books reach).
    void keepLastOperation();
    // settle() for a read; when the kept writes are not applied first (a
    // full disk, or start-up, below), the read lays them over the tables
    // instead: returned here, none when they were applied.
    using KeptWrites = std::shared_ptr<const std::vector<PendingWrite>>;
    KeptWrites settleForRead();
    // setAsideDamaged: a row that cannot be read is moved to damaged_rows
    // (reported); otherwise it is only left out.
    std::vector<PendingWrite> keptWrites(bool setAsideDamaged = false);
    // From opening until the first write, reads lay the kept rows over the
    // tables instead of applying them first: start-up reads the books
    // through the rows a day's last sales left, decoded once for every
    // read, and the rows reach the tables in slices once the books are in
    // use (the first operation or direct write ends this).
    bool readThrough_ = false;
    KeptWrites keptAtOpen_;
    void endReadThrough();
    // settle() before a write outside an operation; when the kept writes
    // cannot be applied now, the write still goes ahead if none of them
    // touches what it writes.
    void settleBefore(const std::function<bool(const PendingWrite &)> &touches);
    std::optional<QByteArray> cachedText(const QString &key);
    bool opDeferred_ = false;
    std::vector<PendingWrite> opWrites_;
    QHash<QString, std::pair<qint64, qint64>> opBounds_;
    bool opHadPending_ = false;
    bool hasPending_ = false; // pending_writes holds rows not applied yet
    int keptSinceApplied_ = 0; // operations kept since the applying last went through
    bool settleScheduled_ = false;
    QFuture<void> checkpoint_; // copying the log into the file, off the interface thread
    int framesAtCopy_ = 0;     // the log's length when the last copy was asked for
    QFuture<void> logFlush_;   // applied writes put on the disk, off the interface thread
    void flushAppliedAside();
    void checkpointAside();
    void waitForCheckpoint();
    bool applyFailing_ = false; // told once until applying succeeds again
    static int walHook(void *self, sqlite3 *db, const char *name, int frames);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool markerHasBooks_ = false; // the books marker already says this computer has books
    QString markerPath_;
    LastOperationRecord record_; // names each operation committed, before it returns
    QString recordPath_;
    QString dbId_;               // the open database's identity
    qint64 lastOperation_ = 0;   // the number of the last operation committed to it
    qint64 changesAtBegin_ = 0;  // SQLite's change count when the open operation began

    // Stages being written (or committed and not applied yet) by this run.
    struct OpenStage
    {
        QString entity;
        bool whole = false;
        qint64 nextNumber = 0;              // position of the next upsert
        std::pair<qint64, qint64> bounds;   // the entity's positions once applied
        QSet<QString> keys;                 // whole: row keys given so far
    };
    QHash<qint64, OpenStage> openStages_;
    // Part rows (pending_writes seqs) by stage, in order, and all of them.
    QHash<qint64, std::vector<qint64>> partsByStage_;
    QSet<qint64> partRows_;
    bool partRowsFound_ = false;
    // The kept rows this run committed, by number: applied from here, not
    // read back and decoded (a few at a time; more are read back).
    std::map<qint64, std::vector<PendingWrite>> ownRows_;
    // The kept row being applied, and how far.
    struct Applying
    {
        qint64 seq = 0;
        std::vector<PendingWrite> writes;
        size_t at = 0;
        QList<qint64> stagesDone;          // stages the row applied
        std::vector<qint64> parts;         // of the ApplyStage under way
        size_t partAt = 0;
        std::vector<PendingWrite> partWrites;
        size_t partWriteAt = 0;
        bool inStage = false;
        size_t partDropped = 0; // parts of the stage whose row is deleted
    };
    std::optional<Applying> applying_;
    // Part rows (stage, seq) deleted by the transaction applying kept rows.
    std::vector<std::pair<qint64, qint64>> droppedParts_;
};

} // namespace vamlor::db
