#include "core/db/local_db.h"

#include "core/async/off_thread.h"
#include "core/db/books_marker.h"
#include "core/db/books_unavailable.h"
#include "core/db/db_error.h"
#include "core/db/pending_writes.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/js/packed_json.h"
#include "core/platform/atomic_file.h"
#include "core/platform/clock.h"
#include "core/platform/data_folder.h"
#include "core/platform/set_aside_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vamlor::db {
namespace {

Q_LOGGING_CATEGORY(lcDb, "vamlor.db")

using js::List;
using js::Record;
using js::Value;

LocalDb *g_localDbOverride = nullptr;

std::unique_ptr<LocalDb> &defaultDb()
{
    static std::unique_ptr<LocalDb> db = std::make_unique<LocalDb>();
    return db;
}

const QString kFileName = QStringLiteral("vamlor_local.db");
// Beside the database: which database holds this computer's books and whether
// it held any. It lives outside the file so that it survives the file being
// emptied, deleted or replaced.
const QString kBooksMarker = QStringLiteral("vamlor_local.books");
// Beside it: the last operation confirmed, named in place at every commit.
const QString kLastOperation = QStringLiteral("vamlor_local.last");

// Schema steps. Step N brings a database from version N-1 to N and runs in its
// own transaction together with the version bump. Step 1 is the first schema
// the program shipped; step 2 added the pharmacy and the refused-token mark to
// the old outbox table; step 3 added the rows set aside as unreadable and the
// database's own identity (random, written once), which the books marker
// beside the file names.
struct Migration
{
    int version;
    std::vector<const char *> statements;
    // Work that cannot run inside a transaction, done before the step's
    // own; false leaves the step (and every later one) for the next open.
    // `rewriting` is told when that work is a rewrite of the whole file.
    bool (*beforeStep)(sqlite3 *db, const std::function<void()> &rewriting) = nullptr;
};

// Pages of 16 KB. At 4 KB a row of the records table (keyed by entity and
// id, no row number) keeps at most about 1,000 bytes in its page and puts
// the rest in an overflow page of its own: every sale (1.2 KB and more)
// took a page left mostly empty, and the file grew to three times its
// data. At 16 KB a row of up to about 4 KB stays whole in its page.
constexpr int kPageSize = 16384;

bool repage(sqlite3 *db, const std::function<void()> &rewriting);

const std::vector<Migration> &migrations()
{
    static const std::vector<Migration> steps = {
        {1,
         {"CREATE TABLE local_records (entity TEXT NOT NULL, record_id TEXT NOT NULL, pharmacy_id TEXT,"
          " data TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (entity, record_id))",
          "CREATE INDEX idx_local_records_entity ON local_records(entity, pharmacy_id)",
          "CREATE TABLE sync_outbox (id TEXT PRIMARY KEY, method TEXT NOT NULL, path TEXT NOT NULL, body "
          "TEXT,"
          " token TEXT, description TEXT, queued_at INTEGER NOT NULL)",
          "CREATE TABLE api_cache (cache_key TEXT PRIMARY KEY, data TEXT NOT NULL, cached_at INTEGER NOT "
          "NULL)"}},
        {2,
         {"ALTER TABLE sync_outbox ADD COLUMN pharmacy_id TEXT",
          "ALTER TABLE sync_outbox ADD COLUMN auth_failed INTEGER NOT NULL DEFAULT 0"}},
        {3,
         {"CREATE TABLE damaged_rows (source TEXT NOT NULL, entity TEXT NOT NULL, record_id TEXT,"
          " position INTEGER, data TEXT, set_aside_at INTEGER NOT NULL)",
          "CREATE TABLE local_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
          "INSERT INTO local_meta (key, value) VALUES ('db_id', lower(hex(randomblob(16))))"}},
        // What the server has not acknowledged yet: one row per record with a
        // local change (base: the last version the server acknowledged, null
        // when it never saw the record) or a local deletion (deleted = 1).
        {4,
         {"CREATE TABLE upload_marks (entity TEXT NOT NULL, record_id TEXT NOT NULL, pharmacy_id TEXT,"
          " base TEXT, deleted INTEGER NOT NULL DEFAULT 0, held INTEGER NOT NULL DEFAULT 0,"
          " made INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (entity, record_id))"}},
        // The records are looked up only by their key: keyed by it alone
        // (no row number, no second index), a sale writes each of its rows
        // into one B-tree instead of three. The marks are kept in their
        // order, the one the store keeps them by in memory: the marks of an
        // operation are then written together at the table's end, not into
        // a page per entity. A pharmacy's purge, the one query by pharmacy,
        // scans. An operation's writes are kept first as one row of
        // pending_writes, applied to the tables after it is confirmed.
        {5,
         {"CREATE TABLE local_records_by_key (entity TEXT NOT NULL, record_id TEXT NOT NULL, pharmacy_id TEXT,"
          " data TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (entity, record_id)) WITHOUT ROWID",
          "INSERT INTO local_records_by_key (entity, record_id, pharmacy_id, data, updated_at)"
          " SELECT entity, record_id, pharmacy_id, data, updated_at FROM local_records",
          "DROP TABLE local_records",
          "ALTER TABLE local_records_by_key RENAME TO local_records",
          "CREATE TABLE upload_marks_by_order (made INTEGER PRIMARY KEY, entity TEXT NOT NULL,"
          " record_id TEXT NOT NULL, pharmacy_id TEXT, base TEXT, deleted INTEGER NOT NULL DEFAULT 0,"
          " held INTEGER NOT NULL DEFAULT 0)",
          "INSERT INTO upload_marks_by_order (entity, record_id, pharmacy_id, base, deleted, held)"
          " SELECT entity, record_id, pharmacy_id, base, deleted, held FROM upload_marks"
          " ORDER BY made, entity, record_id",
          "DROP TABLE upload_marks",
          "ALTER TABLE upload_marks_by_order RENAME TO upload_marks",
          "CREATE TABLE pending_writes (seq INTEGER PRIMARY KEY, writes BLOB NOT NULL)"}},
        // The file rewritten in pages of kPageSize; the tables stay as they are.
        {6, {}, &repage},
        // No table changes: a till session may keep its movements in rows of
        // their own from here on, which a program before this step would
        // read as a till without movements and write back short. It refuses
        // these books as newer instead.
        {7, {}},
        // No table changes: an operation's kept writes may be deflated from
        // here on, which a program before this step would take for a
        // damaged row and set aside, the operation with it. It refuses these
        // books as newer instead.
        {8, {}},
    };
    return steps;
}

// A new database starts at the current schema in one step; replaying the
// upgrades would leave the pages of the tables they replace free in the file.
const Migration &currentSchema()
{
    static const Migration schema = {
        LocalDb::kSchemaVersion,
        {"CREATE TABLE local_records (entity TEXT NOT NULL, record_id TEXT NOT NULL, pharmacy_id TEXT,"
         " data TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (entity, record_id)) WITHOUT ROWID",
         "CREATE TABLE sync_outbox (id TEXT PRIMARY KEY, method TEXT NOT NULL, path TEXT NOT NULL, body TEXT,"
         " token TEXT, description TEXT, queued_at INTEGER NOT NULL, pharmacy_id TEXT,"
         " auth_failed INTEGER NOT NULL DEFAULT 0)",
         "CREATE TABLE api_cache (cache_key TEXT PRIMARY KEY, data TEXT NOT NULL, cached_at INTEGER NOT NULL)",
         "CREATE TABLE damaged_rows (source TEXT NOT NULL, entity TEXT NOT NULL, record_id TEXT,"
         " position INTEGER, data TEXT, set_aside_at INTEGER NOT NULL)",
         "CREATE TABLE local_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
         "INSERT INTO local_meta (key, value) VALUES ('db_id', lower(hex(randomblob(16))))",
         "CREATE TABLE upload_marks (made INTEGER PRIMARY KEY, entity TEXT NOT NULL, record_id TEXT NOT NULL,"
         " pharmacy_id TEXT, base TEXT, deleted INTEGER NOT NULL DEFAULT 0, held INTEGER NOT NULL DEFAULT 0)",
         "CREATE TABLE pending_writes (seq INTEGER PRIMARY KEY, writes BLOB NOT NULL)"}};
    return schema;
}

constexpr char kCachePut[] =
    "INSERT INTO api_cache (cache_key, data, cached_at) VALUES (?1, ?2, ?3)"
    " ON CONFLICT(cache_key) DO UPDATE SET data = excluded.data, cached_at = excluded.cached_at";
constexpr char kCacheRead[] = "SELECT data FROM api_cache WHERE cache_key = ?1";
// substr, not LIKE: keys hold "_" and "%", which LIKE reads as wildcards.
constexpr char kCachePurge[] = "DELETE FROM api_cache WHERE substr(cache_key, 1, ?1) = ?2";
constexpr char kDeleteEntity[] = "DELETE FROM local_records WHERE entity = ?1";
// A part of kDeleteEntity: clearing a collection of 100,000 rows at once is a
// second or more, too long for one step of the event loop.
constexpr int kDeleteEntityBatch = 200;
constexpr char kDeleteEntityBatchSql[] =
    "DELETE FROM local_records WHERE entity = ?1 AND record_id IN "
    "(SELECT record_id FROM local_records WHERE entity = ?1 LIMIT 200)";
constexpr char kInsertRecord[] =
    "INSERT INTO local_records (entity, record_id, pharmacy_id, data, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr char kDeleteRecord[] = "DELETE FROM local_records WHERE entity = ?1 AND record_id = ?2";
// Unordered: no index holds updated_at, and SQLite would sort the rows, data
// and all, in a temporary B-tree; the caller sorts the positions instead.
constexpr char kLoadEntity[] = "SELECT updated_at, data FROM local_records WHERE entity = ?1";
// The same rows in the same order, their ids only: read again only when a
// row of the load turned out damaged.
constexpr char kLoadEntityIds[] = "SELECT record_id FROM local_records WHERE entity = ?1";
constexpr char kRecordPosition[] = "SELECT updated_at FROM local_records WHERE entity = ?1 AND record_id = ?2";
constexpr char kSetAsideRecord[] =
    "INSERT INTO damaged_rows (source, entity, record_id, position, data, set_aside_at)"
    " SELECT 'local_records', entity, record_id, updated_at, data, ?3 FROM local_records"
    " WHERE entity = ?1 AND record_id = ?2";
constexpr char kSetAsideCache[] =
    "INSERT INTO damaged_rows (source, entity, record_id, position, data, set_aside_at)"
    " SELECT 'api_cache', cache_key, NULL, NULL, data, ?2 FROM api_cache WHERE cache_key = ?1";
constexpr char kDeleteCache[] = "DELETE FROM api_cache WHERE cache_key = ?1";
constexpr char kEntityBounds[] =
    "SELECT MIN(updated_at), MAX(updated_at) FROM local_records WHERE entity = ?1";
constexpr char kDeletePharmacy[] = "DELETE FROM local_records WHERE pharmacy_id = ?1";
constexpr char kBegin[] = "BEGIN IMMEDIATE";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";
constexpr char kSavepoint[] = "SAVEPOINT step";
constexpr char kRelease[] = "RELEASE step";
constexpr char kRollbackToSavepoint[] = "ROLLBACK TO step";
constexpr char kMarkPut[] =
    "INSERT INTO upload_marks (made, entity, record_id, pharmacy_id, base, deleted, held)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(made) DO UPDATE SET"
    " entity = excluded.entity, record_id = excluded.record_id, pharmacy_id = excluded.pharmacy_id,"
    " base = excluded.base, deleted = excluded.deleted, held = excluded.held";
constexpr char kMarkDelete[] = "DELETE FROM upload_marks WHERE made = ?1";
constexpr char kMarkLoad[] =
    "SELECT entity, record_id, pharmacy_id, base, deleted, held, made FROM upload_marks ORDER BY made ASC";
constexpr char kMarkDeletePharmacy[] = "DELETE FROM upload_marks WHERE pharmacy_id = ?1";
constexpr char kMarkCount[] = "SELECT count(*) FROM upload_marks";
constexpr char kLastMark[] = "SELECT max(made) FROM upload_marks";
constexpr char kUpsertRecord[] =
    "INSERT INTO local_records (entity, record_id, pharmacy_id, data, updated_at) VALUES (?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT(entity, record_id) DO UPDATE SET pharmacy_id = excluded.pharmacy_id, data = excluded.data";
// An operation's kept writes are numbered with the operation (past any row
// the table holds, should another hand have added one).
constexpr char kPendingPut[] =
    "INSERT INTO pending_writes (seq, writes)"
    " VALUES (max(?1, (SELECT coalesce(max(seq), 0) + 1 FROM pending_writes)), ?2)";
// The last operation whose writes are in the tables (applied, or written
// directly), kept once its pending_writes row is gone.
constexpr char kLastOperationPut[] =
    "INSERT INTO local_meta (key, value) VALUES ('last_operation', ?1)"
    " ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr char kLastOperationRead[] =
    "SELECT CAST(value AS INTEGER) FROM local_meta WHERE key = 'last_operation'";
constexpr char kPendingRead[] = "SELECT seq, writes FROM pending_writes ORDER BY seq";
// Kept writes reach the tables from the event loop in slices of about this
// long, so that a large one (a downloaded collection) never holds the
// interface up.
constexpr int kApplySliceMs = 12;
// The kept rows of this run's own operations held for their applying; an
// applying held up (a full disk) lets later ones be read back instead.
constexpr size_t kOwnRowsHeld = 96;
// The event loop applies kept rows once this many operations wait: the
// pages every sale writes (the ends of the sales and of the journal, the
// marks, the counters, the kept rows' own) then go to the log once for the
// batch, each a whole page, instead of once per sale. The stock items a day
// sells lie on pages all over their table: the more sales a batch holds, the
// more of them share a page written once (a sale wrote 90 KB in batches of
// 16, 73 KB in batches of 64). Meanwhile each
// operation waits durable in its row and every read sees it; anything that
// reads or writes the tables directly applies them first.
constexpr int kApplyBatch = 64;
// Between two slices of kept writes, for the timers.
constexpr int kApplyPauseMs = 1;
constexpr char kPendingSeqs[] = "SELECT seq FROM pending_writes ORDER BY seq";
constexpr char kPendingOne[] = "SELECT writes FROM pending_writes WHERE seq = ?1";
constexpr char kPendingDelete[] = "DELETE FROM pending_writes WHERE seq = ?1";
constexpr char kPendingAny[] = "SELECT EXISTS (SELECT 1 FROM pending_writes)";
constexpr char kLastPending[] = "SELECT max(seq) FROM pending_writes";
constexpr char kSetAsidePending[] =
    "INSERT INTO damaged_rows (source, entity, record_id, position, data, set_aside_at)"
    " VALUES ('pending_writes', '', NULL, ?1, ?2, ?3)";
// The ends of an entity's rows in the table, where its next additions go.
constexpr char kLastOfEntity[] =
    "SELECT record_id FROM local_records WHERE entity = ?1 ORDER BY record_id DESC LIMIT 1";
constexpr char kFirstOfEntity[] =
    "SELECT record_id FROM local_records WHERE entity = ?1 ORDER BY record_id ASC LIMIT 1";

[[noreturn]] void fail(sqlite3 *db, const std::string &what)
{
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    const std::string detail = db ? sqlite3_errmsg(db) : "no database";
    throw DbError("local database: " + what + ": " + detail, code);
}

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, sql);
}

// Binds and steps a cached statement; resets it on the way out so it can be
// used again and holds no read lock.
class Query
{
public:
    Query(sqlite3 *db, sqlite3_stmt *stmt) : db_(db), stmt_(stmt) {}
    ~Query()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query &bind(int index, const QByteArray &utf8)
    {
        check(sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query &bindBlob(int index, const QByteArray &bytes)
    {
        check(sqlite3_bind_blob64(stmt_, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query &bind(int index, const std::optional<QString> &text)
    {
        return text ? bind(index, *text) : bindNull(index);
    }
    Query &bind(int index, qint64 number)
    {
        check(sqlite3_bind_int64(stmt_, index, number));
        return *this;
    }
    Query &bindNull(int index)
    {
        check(sqlite3_bind_null(stmt_, index));
        return *this;
    }

    // True while a row is available.
    bool next()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(db_, sqlite3_sql(stmt_));
        return false;
    }
    void run()
    {
        while (next()) {
        }
    }

    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    int type(int column) const { return sqlite3_column_type(stmt_, column); }
    QByteArray bytes(int column) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
        return QByteArray(text, sqlite3_column_bytes(stmt_, column));
    }
    // The column's text in place, valid until the next step.
    QByteArrayView view(int column) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
        return QByteArrayView(text, sqlite3_column_bytes(stmt_, column));
    }
    QByteArray blob(int column) const
    {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt_, column));
        return QByteArray(data, sqlite3_column_bytes(stmt_, column));
    }
    QString text(int column) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
    }
    // The same, sharing the last text read through `last` when the column
    // repeats it (an entity or pharmacy id over thousands of rows).
    struct Repeated
    {
        QByteArray raw;
        QString text;
    };
    QString repeatedText(int column, Repeated &last) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
        const QByteArrayView read(text, sqlite3_column_bytes(stmt_, column));
        if (last.text.isNull() || read != last.raw) {
            last.raw = read.toByteArray();
            last.text = QString::fromUtf8(read);
        }
        return last.text;
    }
    std::optional<QString> optionalText(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional<QString>(text(column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(db_, "bind");
    }

    sqlite3 *db_;
    sqlite3_stmt *stmt_;
};

// A statement prepared for one use (opening and migration run once).
class OneShot
{
public:
    OneShot(sqlite3 *db, const char *sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            fail(db, sql);
    }
    ~OneShot() { sqlite3_finalize(stmt_); }
    OneShot(const OneShot &) = delete;
    OneShot &operator=(const OneShot &) = delete;
    Query query() { return Query(db_, stmt_); }
    sqlite3_stmt *stmt() const { return stmt_; }

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// For a transaction that only redoes what durable rows already hold (kept
// writes applied to their tables) or that counts for nothing until a later
// durable commit (a staged part): its commit need not wait for the disk. A
// crash may lose it whole, never half (the log keeps it atomic), and the
// next commit of FULL, or a checkpoint, makes it durable with everything
// before it. Waiting for the disk at each slice made each a long step of
// the event loop when the disk was busy.
class RelaxedSync
{
public:
    explicit RelaxedSync(sqlite3 *db) : db_(sqlite3_get_autocommit(db) != 0 ? db : nullptr)
    {
        if (db_)
            sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    }
    ~RelaxedSync()
    {
        if (db_)
            sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    }
    RelaxedSync(const RelaxedSync &) = delete;
    RelaxedSync &operator=(const RelaxedSync &) = delete;

private:
    sqlite3 *db_; // none inside a transaction, whose own commit decides
};

// All or nothing: rolls back unless commit() ran. Inside an operation's
// transaction it is a savepoint, so the step is all or nothing and the
// operation still commits (or rolls back) as a whole.
class Transaction
{
public:
    // The statements that begin and end the step, prepared once by the
    // database's statement cache; none for a one-time step (schema steps).
    using Prepared = std::function<sqlite3_stmt *(const char *)>;

    // Inside a store operation a step needs no savepoint of its own: the
    // operation is all or nothing, and a failed step fails the operation.
    explicit Transaction(sqlite3 *db, Prepared prepared = {}, bool insideOperation = false)
        : db_(db), nested_(sqlite3_get_autocommit(db) == 0), prepared_(std::move(prepared)),
          done_(insideOperation && nested_)
    {
        if (!done_)
            run(nested_ ? kSavepoint : kBegin);
    }
    ~Transaction()
    {
        if (done_)
            return;
        if (nested_) {
            sqlite3_exec(db_, kRollbackToSavepoint, nullptr, nullptr, nullptr);
            sqlite3_exec(db_, kRelease, nullptr, nullptr, nullptr);
        } else {
            sqlite3_exec(db_, kRollback, nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit()
    {
        if (done_)
            return;
        run(nested_ ? kRelease : kCommit);
        done_ = true;
    }

private:
    // A store operation opens and releases a savepoint per collection it
    // writes: prepared once, not parsed again each time.
    void run(const char *sql)
    {
        if (prepared_)
            Query(db_, prepared_(sql)).run();
        else
            exec(db_, sql);
    }

    sqlite3 *db_;
    bool nested_;
    Prepared prepared_;
    bool done_ = false;
};

int userVersion(sqlite3 *db)
{
    OneShot stmt(db, "PRAGMA user_version");
    Query q = stmt.query();
    return q.next() ? int(q.integer(0)) : 0;
}

void runStep(sqlite3 *db, const Migration &step)
{
    Transaction tx(db);
    for (const char *sql : step.statements)
        exec(db, sql);
    // user_version is part of the transaction: a crash leaves the old
    // version with the old schema, and the step runs again.
    exec(db, QByteArrayLiteral("PRAGMA user_version = ").append(QByteArray::number(step.version)).constData());
    tx.commit();
}

void runSteps(sqlite3 *db, int from, int to, const std::function<void()> &rewriting)
{
    for (const Migration &step : migrations()) {
        if (step.version <= from || step.version > to)
            continue;
        if (step.beforeStep && !step.beforeStep(db, rewriting))
            return;
        runStep(db, step);
    }
}

int pageSize(sqlite3 *db)
{
    OneShot stmt(db, "PRAGMA page_size");
    Query q = stmt.query();
    return q.next() ? int(q.integer(0)) : 0;
}

// Rewrites the whole file in pages of kPageSize. The page size of a file in
// WAL mode cannot change: VACUUM runs in the rollback journal's mode, where
// a crash part-way leaves a journal that the next open rolls back, so the
// file is the old one or the new one, whole. A failure (most likely a disk
// without room for the copy) leaves the file as it was, in WAL mode: the
// books open as before and the next open tries again.
bool repage(sqlite3 *db, const std::function<void()> &rewriting)
{
    if (pageSize(db) >= kPageSize)
        return true;
    const QString path = QString::fromUtf8(sqlite3_db_filename(db, "main"));
    if (rewriting)
        rewriting();
    try {
        exec(db, "PRAGMA journal_mode = DELETE");
        exec(db, QByteArrayLiteral("PRAGMA page_size = ").append(QByteArray::number(kPageSize)).constData());
        exec(db, "VACUUM");
    } catch (const DbError &error) {
        qCWarning(lcDb).noquote() << "local database: could not rewrite" << path << "in larger pages:" << error.what();
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        return false;
    }
    exec(db, "PRAGMA journal_mode = WAL");
    return true;
}

QByteArray jsonText(const Value &value)
{
    return js::toJson(value.isUndefined() ? Value(nullptr) : value);
}

bool hasTable(sqlite3 *db, const char *name)
{
    OneShot stmt(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    Query q = stmt.query();
    q.bind(1, QString::fromLatin1(name));
    return q.next();
}

// What an opened file holds, read before anything is written to it. The
// last operation committed is the newer of the one the applied writes
// reached and the last one whose writes are still kept.
BooksMarker inspect(sqlite3 *db)
{
    BooksMarker found;
    if (hasTable(db, "local_meta")) {
        OneShot stmt(db, "SELECT value FROM local_meta WHERE key = 'db_id'");
        Query q = stmt.query();
        if (q.next())
            found.dbId = q.text(0);
        OneShot last(db, kLastOperationRead);
        Query l = last.query();
        if (l.next())
            found.lastOperation = l.integer(0);
    }
    if (hasTable(db, "local_records")) {
        OneShot stmt(db, "SELECT EXISTS (SELECT 1 FROM local_records)");
        Query q = stmt.query();
        found.hasBooks = q.next() && q.integer(0) != 0;
    }
    if (hasTable(db, "pending_writes")) {
        OneShot stmt(db, kLastPending);
        Query q = stmt.query();
        if (q.next() && !q.isNull(0)) {
            found.hasBooks = true;
            found.lastOperation = std::max(found.lastOperation, q.integer(0));
        }
    }
    return found;
}

LocalDb::Connection openFile(const QString &path, bool create)
{
    sqlite3 *raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    LocalDb::Connection db(raw);
    if (rc != SQLITE_OK)
        fail(raw, "cannot open " + QFile::encodeName(path).toStdString());
    return db;
}

// Books found short of the last operation the marker names: the database
// and its damaged log are moved aside together, as they are, so that
// nothing opens them again and checkpoints what is left of the log over
// the part a person may still recover. The error names where they went.
BooksUnavailable keepIncompleteAside(LocalDb::Connection opened, const QString &path, qint64 reached,
                                     qint64 expected)
{
    // Closing the last connection would copy what SQLite read of the log into
    // the file and delete the log.
    sqlite3_db_config(opened.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    opened.reset();
    const std::string what = "local database: " + QFile::encodeName(path).toStdString() + " holds the books up to " +
                             "operation " + std::to_string(reached) + " but operation " + std::to_string(expected) +
                             " was confirmed: its write-ahead log is damaged or cut";
    const QString kept = platform::SetAsideFile::move(
        path, {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")});
    if (kept.isEmpty()) {
        qCWarning(lcDb).noquote() << "local database: the incomplete books could not be moved aside; left as they are";
        return BooksUnavailable(BooksUnavailable::Kind::Incomplete, what + "; left in place", path);
    }
    qCWarning(lcDb).noquote() << "local database: the incomplete books and their log are kept as" << kept;
    return BooksUnavailable(BooksUnavailable::Kind::Incomplete,
                            what + "; kept as " + QFile::encodeName(kept).toStdString(), kept);
}

} // namespace

void LocalDb::Closer::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

LocalDb::LocalDb() = default;

LocalDb::~LocalDb()
{
    // An open under way works on the file: it ends before the file is let go.
    dropOpening();
    waitForCheckpoint();
    for (sqlite3_stmt *stmt : std::as_const(statements_))
        sqlite3_finalize(stmt);
}

LocalDb &LocalDb::instance()
{
    return g_localDbOverride ? *g_localDbOverride : *defaultDb();
}

void LocalDb::setInstance(LocalDb *db)
{
    g_localDbOverride = db;
}

void LocalDb::resetForTests()
{
    defaultDb() = std::make_unique<LocalDb>();
}

// What opening a file found and left, made on any thread and taken on by
// the connection's own (adopt).
struct LocalDb::Opened
{
    Connection connection;
    std::optional<BooksMarker> marker; // the marker as it was found
    BooksMarker now;                   // what the opened file holds
    QString markerPath;
    QString recordPath;
};

sqlite3 *LocalDb::db()
{
    if (db_)
        return db_.get();
    if (opening_.isValid()) {
        // An open under way elsewhere: two would each run the schema steps.
        finishOpening();
        return db_.get();
    }
    adopt(openChecked(where(), {}));
    return db_.get();
}

LocalDb::Where LocalDb::where()
{
    if (sqlite3_initialize() != SQLITE_OK)
        throw DbError("local database: SQLite could not be initialised");
    const QDir folder(platform::DataFolder::path());
    return Where{folder.filePath(kFileName), folder.filePath(kBooksMarker), folder.filePath(kLastOperation)};
}

LocalDb::Opened LocalDb::openChecked(const Where &where, const std::function<void()> &rewriting)
{
    const QString &path = where.path;
    std::optional<BooksMarker> marker = BooksMarkerFile::read(where.markerPath);
    // Each commit names its operation beside the marker, which itself
    // changes only now and then.
    if (marker)
        marker->lastOperation =
            std::max(marker->lastOperation, LastOperationRecord::read(where.recordPath, marker->dbId));
    const bool hadBooks = marker && marker->hasBooks;
    const auto missing = [&](const char *what) {
        return BooksUnavailable(BooksUnavailable::Kind::Missing,
                                "local database: " + QFile::encodeName(path).toStdString() + " " + what +
                                    ", although this computer had books",
                                path);
    };
    // Where this computer had books, a missing file is not a first start:
    // create nothing in its place.
    if (hadBooks && !QFileInfo::exists(path))
        throw missing("is missing");

    // A log beside the file: what SQLite reads of it is part of the books.
    const bool logFound = QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    Connection opened;
    try {
        opened = openFile(path, !hadBooks);
        // Read before any write: a file emptied to 0 bytes or replaced opens
        // as a new database, and the schema steps would make it look like
        // ours. The same database emptied by our own purge keeps its identity.
        const BooksMarker found = inspect(opened.get());
        // The same database without its last operations: its log was
        // damaged or cut, and SQLite read it only up to the damage. A
        // database still young may have its very identity only in the log.
        const bool sameBooks = marker && (found.dbId == marker->dbId || (found.dbId.isEmpty() && logFound));
        if (sameBooks && found.lastOperation < marker->lastOperation)
            throw keepIncompleteAside(std::move(opened), path, found.lastOperation, marker->lastOperation);
        if (hadBooks && !found.hasBooks && found.dbId != marker->dbId)
            throw missing("is empty");
        prepare(opened.get(), rewriting);
    } catch (const BooksUnavailable &unavailable) {
        // Books set aside are named by where they went; every other refusal
        // by the path looked for.
        if (unavailable.kind() == BooksUnavailable::Kind::Incomplete)
            throw;
        throw BooksUnavailable(unavailable.kind(), unavailable.what(), path, unavailable.code());
    } catch (const DbError &error) {
        throw BooksUnavailable(BooksUnavailable::Kind::CannotOpen, error.what(), path, error.code());
    }
    Opened result;
    result.now = inspect(opened.get());
    result.connection = std::move(opened);
    result.marker = marker;
    result.markerPath = where.markerPath;
    result.recordPath = where.recordPath;
    return result;
}

void LocalDb::adopt(Opened opened)
{
    if (!opened.marker || *opened.marker != opened.now)
        BooksMarkerFile::write(opened.markerPath, opened.now);
    markerHasBooks_ = opened.now.hasBooks;
    markerPath_ = opened.markerPath;
    recordPath_ = opened.recordPath;
    record_.open(recordPath_);
    dbId_ = opened.now.dbId;
    lastOperation_ = opened.now.lastOperation;
    waitForCheckpoint();
    db_ = std::move(opened.connection);
    {
        Query q(db_.get(), statement(kPendingAny));
        hasPending_ = q.next() && q.integer(0) != 0;
    }
    readThrough_ = hasPending_;
    keptAtOpen_.reset();
    ownRows_.clear();
    sqlite3_wal_hook(db_.get(), &LocalDb::walHook, this);
}

QFuture<void> LocalDb::openAside(std::function<void()> rewriting)
{
    if (db_)
        return QtFuture::makeReadyFuture();
    if (opening_.isValid()) {
        if (!opening_.isFinished())
            return QFuture<void>(opening_);
        // One that ended: taken on, or (failed) tried again.
        try {
            finishOpening();
            return QtFuture::makeReadyFuture();
        } catch (...) {
        }
    }
    // Told here, through the event loop, while the work goes on; not once
    // this connection has been closed or replaced.
    std::function<void()> tell;
    if (rewriting && QCoreApplication::instance()) {
        tell = [alive = std::weak_ptr<bool>(alive_), rewriting = std::move(rewriting)] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, rewriting] {
                    if (!alive.expired())
                        rewriting();
                },
                Qt::QueuedConnection);
        };
    }
    try {
        opening_ = async::offThread([where = where(), tell = std::move(tell)] {
            return std::make_shared<Opened>(openChecked(where, tell));
        });
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return QFuture<void>(opening_);
}

void LocalDb::dropOpening()
{
    if (!opening_.isValid())
        return;
    // Its failure was told to whoever waited for it.
    try {
        opening_.waitForFinished();
    } catch (...) {
    }
    opening_ = {};
}

void LocalDb::finishOpening()
{
    if (!opening_.isValid())
        return;
    QFuture<std::shared_ptr<Opened>> opening = std::exchange(opening_, {});
    opening.waitForFinished();
    // A failed open throws here, and the next call tries again.
    const std::shared_ptr<Opened> opened = opening.result();
    if (!db_)
        adopt(std::move(*opened));
}

QString LocalDb::databasePath()
{
    return QDir(platform::DataFolder::path()).filePath(kFileName);
}

void LocalDb::close()
{
    dropOpening();
    waitForCheckpoint();
    for (sqlite3_stmt *stmt : std::as_const(statements_))
        sqlite3_finalize(stmt);
    statements_.clear();
    bounds_.clear();
    opWrites_.clear();
    hasPending_ = false;
    keptSinceApplied_ = 0;
    openStages_.clear();
    partsByStage_.clear();
    partRows_.clear();
    partRowsFound_ = false;
    ownRows_.clear();
    applying_.reset();
    legacyOutboxGone_ = false;
    endReadThrough();
    record_.close();
    db_.reset();
}

QString LocalDb::setAsideDatabase()
{
    close();
    const QString path = databasePath();
    QString kept;
    if (QFileInfo::exists(path)) {
        kept = platform::SetAsideFile::move(
            path, {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")});
        if (kept.isEmpty())
            throw DbError("local database: cannot move " + QFile::encodeName(path).toStdString() + " aside");
        qCWarning(lcDb).noquote() << "local database: the old file is kept as" << kept;
    }
    // The books this computer had are in the kept file (or gone): the next
    // open starts new books rather than asking for them again.
    QFile::remove(QDir(platform::DataFolder::path()).filePath(kBooksMarker));
    QFile::remove(QDir(platform::DataFolder::path()).filePath(kLastOperation));
    return kept;
}

QList<LocalDb::SetAsideRow> LocalDb::takeSetAsideReport()
{
    return std::exchange(setAside_, {});
}

LocalDb::Connection LocalDb::openAt(const QString &path)
{
    Connection db = openFile(path, true);
    prepare(db.get(), {});
    return db;
}

void LocalDb::prepare(sqlite3 *db, const std::function<void()> &rewriting)
{
    // A newer program may have changed what the tables mean: this one would
    // read them wrongly and write over them. Checked before anything is
    // written, so the file stays as that program left it.
    const int version = userVersion(db);
    if (version > kSchemaVersion)
        throw BooksUnavailable(BooksUnavailable::Kind::NewerSchema,
                               "local database: schema version " + std::to_string(version) +
                                   " is newer than this program's " + std::to_string(kSchemaVersion),
                               QString::fromUtf8(sqlite3_db_filename(db, "main")));

    // A new file takes its page size at its first write, which the switch
    // to the write-ahead log is.
    if (version == 0)
        exec(db, QByteArrayLiteral("PRAGMA page_size = ").append(QByteArray::number(kPageSize)).constData());
    // One process writes this file. The write-ahead log makes a commit one
    // flush to the disk, and FULL keeps every commit through a power cut.
    exec(db, "PRAGMA journal_mode = WAL");
    exec(db, "PRAGMA synchronous = FULL");
    sqlite3_busy_timeout(db, 5000);

    if (version == 0)
        onCreate(db);
    else if (version < kSchemaVersion)
        onUpgrade(db, version, kSchemaVersion, rewriting);
}

void LocalDb::onCreate(sqlite3 *db)
{
    runStep(db, currentSchema());
}

void LocalDb::onUpgrade(sqlite3 *db, int oldVersion, int newVersion, const std::function<void()> &rewriting)
{
    runSteps(db, oldVersion, newVersion, rewriting);
}

std::vector<LocalDb::LegacyOutboxRow> LocalDb::legacyOutboxRows()
{
    std::vector<LegacyOutboxRow> rows;
    if (legacyOutboxGone_)
        return rows;
    OneShot select(db(), "SELECT rowid, id, method, path, body, token, description, queued_at, pharmacy_id,"
                         " auth_failed FROM sync_outbox ORDER BY queued_at ASC, rowid ASC");
    Query q = select.query();
    while (q.next()) {
        LegacyOutboxRow row;
        row.rowid = q.integer(0);
        row.id = q.optionalText(1);
        row.method = q.text(2);
        row.path = q.text(3);
        if (q.type(4) == SQLITE_TEXT)
            row.body = q.bytes(4);
        row.token = q.optionalText(5);
        row.description = q.optionalText(6);
        row.queuedAt = q.integer(7);
        row.pharmacyId = q.optionalText(8);
        row.authFailed = q.integer(9) == 1;
        rows.push_back(std::move(row));
    }
    legacyOutboxGone_ = rows.empty();
    return rows;
}

void LocalDb::removeLegacyOutboxRow(qint64 rowid)
{
    OneShot remove(db(), "DELETE FROM sync_outbox WHERE rowid = ?1");
    remove.query().bind(1, rowid).run();
}

sqlite3_stmt *LocalDb::statement(const char *sql)
{
    sqlite3 *handle = db();
    if (sqlite3_stmt *cached = statements_.value(static_cast<const void *>(sql)))
        return cached;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        fail(handle, sql);
    statements_.insert(static_cast<const void *>(sql), stmt);
    return stmt;
}

void LocalDb::cacheGet(const QString &key, const Value &value)
{
    PendingWrite w;
    w.kind = PendingWrite::Kind::CachePut;
    w.entity = key;
    w.data = jsonText(value);
    w.number = platform::Clock::instance().nowMs();
    if (deferring()) {
        opWrites_.push_back(std::move(w));
        return;
    }
    checkOperation();
    settleBefore([&key](const PendingWrite &k) { return k.kind == PendingWrite::Kind::CachePut && k.entity == key; });
    applyWrite(w);
}

std::optional<QByteArray> LocalDb::cachedText(const QString &key)
{
    if (const KeptWrites kept = settleForRead()) {
        for (auto w = kept->crbegin(); w != kept->crend(); ++w)
            if (w->kind == PendingWrite::Kind::CachePut && w->entity == key)
                return w->data.value_or(QByteArray());
    }
    Query q(db(), statement(kCacheRead));
    q.bind(1, key);
    if (!q.next())
        return std::nullopt;
    return q.bytes(0);
}

std::optional<Value> LocalDb::readCachedGet(const QString &key)
{
    const std::optional<QByteArray> text = cachedText(key);
    if (!text)
        return std::nullopt;
    const js::JsonParseResult parsed = js::parseJson(*text);
    if (!parsed.ok())
        throw DbError("local database: the cached value of " + key.toStdString() +
                      " is not valid JSON: " + parsed.error.toStdString());
    return parsed.value;
}

void LocalDb::purgeCachePrefix(const QString &prefix)
{
    settleBefore([&prefix](const PendingWrite &k) {
        return k.kind == PendingWrite::Kind::CachePut && k.entity.startsWith(prefix);
    });
    // SQLite counts characters, not UTF-16 units.
    Query(db(), statement(kCachePurge)).bind(1, qint64(prefix.toUcs4().size())).bind(2, prefix).run();
}

std::optional<QString> LocalDb::recordIdOf(const Record &record)
{
    const Value id = record.value(QLatin1StringView("id"));
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    return js::jsStr(id);
}

namespace {

std::optional<QString> pharmacyIdOf(const Record &record)
{
    const Value id = record.value(QLatin1StringView("pharmacyId"));
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    return js::jsStr(id);
}

} // namespace

void LocalDb::replaceEntity(const QString &entity, const List &records, Repeats repeats)
{
    checkOperation();
    settle();
    // A repeated id would fail the whole write and, since the collection is
    // written the same way next time, keep it from ever being saved again.
    const qsizetype count = records.size();
    std::vector<std::optional<QString>> ids(static_cast<size_t>(count));
    QHash<QString, qsizetype> lastIndex;
    lastIndex.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        ids[size_t(i)] = recordIdOf(records.at(i).toMap());
        if (ids[size_t(i)])
            lastIndex.insert(*ids[size_t(i)], i);
    }

    // The row keys first, then the rows in the order of their keys: a list
    // kept newest first holds its keys (made from the time) in falling
    // order, and rows written that way, each at the front of the table,
    // left its pages half empty. Each row's position goes with it.
    std::vector<std::pair<QString, qsizetype>> rows;
    rows.reserve(size_t(count));
    QSet<QString> stored;
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<QString> &id = ids[size_t(i)];
        QString rowKey;
        if (repeats == Repeats::KeepEvery) {
            // The first copy of an id keeps the id as its key, so row writes
            // by id find it once the repeats are gone.
            if (id && !stored.contains(*id)) {
                rowKey = *id;
                stored.insert(*id);
            } else {
                rowKey = id.value_or(QString()) + QChar(0x1F) + QString::number(i);
            }
        } else {
            if (!id)
                continue;
            if (lastIndex.value(*id) != i) {
                qCWarning(lcDb).noquote() << "local database:" << entity << "holds the id" << *id
                                          << "more than once; the last copy is stored";
                continue;
            }
            rowKey = *id;
        }
        rows.emplace_back(std::move(rowKey), i);
    }
    std::sort(rows.begin(), rows.end());

    sqlite3 *handle = db();
    Transaction tx(handle, [this](const char *sql) { return statement(sql); }, inOperation_);
    Query(handle, statement(kDeleteEntity)).bind(1, entity).run();
    sqlite3_stmt *insert = statement(kInsertRecord);
    for (const auto &[rowKey, i] : rows) {
        const Record record = records.at(i).toMap();
        Query(handle, insert)
            .bind(1, entity)
            .bind(2, rowKey)
            .bind(3, pharmacyIdOf(record))
            .bind(4, js::toJson(record))
            .bind(5, qint64(i))
            .run();
    }
    tx.commit();
    // Positions are list indexes: the rows kept span the first and the last.
    const auto [lowest, highest] = std::minmax_element(rows.cbegin(), rows.cend(), [](const auto &a, const auto &b) {
        return a.second < b.second;
    });
    bounds_.insert(entity, rows.empty() ? std::pair<qint64, qint64>{0, -1}
                                        : std::pair<qint64, qint64>{lowest->second, highest->second});
}

std::pair<qint64, qint64> &LocalDb::boundsOf(const QString &entity)
{
    auto it = bounds_.find(entity);
    if (it != bounds_.end())
        return *it;
    // The table must hold every position handed out before it is asked.
    if (hasPending_)
        settle();
    Query q(db(), statement(kEntityBounds));
    q.bind(1, entity);
    std::pair<qint64, qint64> bounds{0, -1};
    if (q.next() && !q.isNull(0))
        bounds = {q.integer(0), q.integer(1)};
    return *bounds_.insert(entity, bounds);
}

void LocalDb::upsertRecords(const QString &entity, const List &records, NewRecords placement)
{
    if (records.isEmpty())
        return;
    if (deferring()) {
        std::pair<qint64, qint64> &bounds = boundsOf(entity);
        if (deferring()) {
            std::vector<PendingWrite> writes = upsertWrites(entity, records, placement, bounds);
            opWrites_.insert(opWrites_.end(), std::make_move_iterator(writes.begin()),
                             std::make_move_iterator(writes.end()));
            return;
        }
    }
    checkOperation();
    settle();
    // Work on a copy of the bounds so that a rolled-back write leaves them as
    // they were. An empty entity reads (0, -1): appending then starts at 0
    // and prepending ends at -1.
    std::pair<qint64, qint64> bounds = boundsOf(entity);
    const std::vector<PendingWrite> writes = upsertWrites(entity, records, placement, bounds);
    Transaction tx(db(), [this](const char *sql) { return statement(sql); }, inOperation_);
    for (const PendingWrite &w : writes)
        applyWrite(w);
    tx.commit();
    bounds_.insert(entity, bounds);
}

void LocalDb::deleteRecords(const QString &entity, const QStringList &recordIds)
{
    if (recordIds.isEmpty())
        return;
    if (deferring()) {
        for (const QString &id : recordIds) {
            PendingWrite w;
            w.kind = PendingWrite::Kind::Delete;
            w.entity = entity;
            w.recordId = id;
            opWrites_.push_back(std::move(w));
        }
        return;
    }
    checkOperation();
    settle();
    sqlite3 *handle = db();
    sqlite3_stmt *remove = statement(kDeleteRecord);
    Transaction tx(handle, [this](const char *sql) { return statement(sql); }, inOperation_);
    for (const QString &id : recordIds)
        Query(handle, remove).bind(1, entity).bind(2, id).run();
    tx.commit();
    // The bounds may now reach past the first or last row; positions only
    // need to keep their order, so gaps are harmless.
}

namespace {

// Start-up reads the whole books and parsing is most of that time. The same
// threads parse every batch: threads started per batch would each take an
// allocator arena of their own and leave the books spread over many. They
// help the reading thread, as many as may (async::helperThreads): sized by
// every processor of the machine, they took the one the interface types on
// while the books loaded.
QThreadPool &parsePool()
{
    static QThreadPool *const pool = async::newWorkerPool(QStringLiteral("vamlor parse"), async::helperThreads());
    return *pool;
}

// A batch of rows read and being parsed on the pool. Their texts lie one
// after another in one buffer: a row read costs no allocation of its own,
// and the threads that parse free nothing the reading thread allocates.
template <class Row>
struct ParseBatch
{
    std::string texts;
    std::vector<size_t> ends; // where each row's text ends in `texts`
    std::vector<std::optional<Row>> rows; // none: the text is no JSON object
    std::unique_ptr<std::latch> done;

    QByteArrayView textAt(size_t i) const
    {
        const size_t from = i == 0 ? 0 : ends[i - 1];
        return QByteArrayView(texts.data() + from, qsizetype(ends[i] - from));
    }
    // Parses rows [from, to).
    template <class Parse>
    void parseRange(size_t from, size_t to, const Parse &parse)
    {
        for (size_t i = from; i < to; ++i)
            rows[i] = parse(textAt(i));
    }
    // Once parsed, the texts are no longer needed: their buffer is handed
    // on to the batch read next, whose pages are then already in place.
    std::string takeTexts()
    {
        std::string out = std::move(texts);
        out.clear();
        ends = std::vector<size_t>();
        return out;
    }
};


// The rows of an entity in stored order with the kept writes laid over
// them, read through `statement` of `handle`; touches no connection state
// beyond those statements, so a connection of another thread may run it.
template <class Row, class Parse, class Statement>
LocalDb::RowsRead<Row> readRows(sqlite3 *handle, const Statement &statement, const QString &entity,
                       const std::vector<PendingWrite> *kept, Parse parse)
{
    struct LoadedRow
    {
        qint64 position;
        qint64 ordinal; // place in the table's order; -1: a kept write not in the table yet
    };
    std::vector<LoadedRow> loaded;
    // The rows parsed a batch at a time, then those the kept writes add.
    static constexpr size_t kBatchRows = 16384;
    static constexpr size_t kRowsPerTask = 2048;
    std::deque<ParseBatch<Row>> batches;
    // However reading ends, a batch still being parsed is waited for: its
    // tasks write into it.
    const auto waitForParsing = qScopeGuard([&batches] {
        if (!batches.empty() && batches.back().done)
            batches.back().done->wait();
    });
    std::vector<std::optional<Row>> added;
    size_t tableRows = 0;
    const auto parsedAt = [&](size_t i) -> std::optional<Row> & {
        return i < tableRows ? batches[i / kBatchRows].rows[i % kBatchRows] : added[i - tableRows];
    };
    {
        // Texts are parsed as they are read, one batch while the next is
        // read: the books' text never sits in memory whole beside what it
        // becomes.
        ParseBatch<Row> reading;
        std::string spare;
        const auto parseBatch = [&] {
            if (!batches.empty()) {
                if (batches.back().done)
                    batches.back().done->wait();
                spare = batches.back().takeTexts();
            }
            ParseBatch<Row> &batch = batches.emplace_back(std::exchange(reading, {}));
            reading.texts = std::move(spare);
            reading.texts.reserve(batch.texts.size());
            reading.ends.reserve(kBatchRows);
            const size_t count = batch.ends.size();
            batch.rows.resize(count);
            const size_t tasks = (count + kRowsPerTask - 1) / kRowsPerTask;
            if (tasks <= 1 || async::helperThreads() == 0) {
                batch.parseRange(0, count, parse);
                return;
            }
            batch.done = std::make_unique<std::latch>(std::ptrdiff_t(tasks));
            for (size_t t = 0; t < tasks; ++t) {
                async::startBelowInterface(parsePool(), [&batch, &parse, t, count] {
                    batch.parseRange(t * kRowsPerTask, std::min(count, (t + 1) * kRowsPerTask), parse);
                    batch.done->count_down();
                });
            }
        };
        Query q(handle, statement(kLoadEntity));
        q.bind(1, entity);
        while (q.next()) {
            loaded.push_back(LoadedRow{q.integer(0), qint64(loaded.size())});
            const QByteArrayView text = q.view(1);
            reading.texts.append(text.data(), size_t(text.size()));
            reading.ends.push_back(reading.texts.size());
            if (reading.ends.size() == kBatchRows)
                parseBatch();
        }
        if (!reading.ends.empty())
            parseBatch();
        if (!batches.empty() && batches.back().done)
            batches.back().done->wait();
        if (!batches.empty())
            batches.back().takeTexts();
        tableRows = loaded.size();
    }
    std::vector<char> gone(loaded.size(), 0);
    const auto touchesEntity = [&entity](const PendingWrite &w) {
        return w.entity == entity && (w.kind == PendingWrite::Kind::ClearEntity ||
                                      w.kind == PendingWrite::Kind::Upsert || w.kind == PendingWrite::Kind::Delete);
    };
    if (kept && std::any_of(kept->cbegin(), kept->cend(), touchesEntity)) {
        // The table as the kept writes will leave it.
        QHash<QString, size_t> at;
        {
            Query ids(handle, statement(kLoadEntityIds));
            ids.bind(1, entity);
            for (size_t i = 0; ids.next() && i < loaded.size(); ++i)
                at.insert(ids.text(0), i);
        }
        for (const PendingWrite &w : *kept) {
            if (w.entity == entity && w.kind == PendingWrite::Kind::ClearEntity) {
                std::fill(gone.begin(), gone.end(), 1);
                at.clear();
                continue;
            }
            if (w.entity != entity || (w.kind != PendingWrite::Kind::Upsert && w.kind != PendingWrite::Kind::Delete))
                continue;
            const auto it = at.constFind(w.recordId);
            const bool held = it != at.cend() && !gone[*it];
            if (w.kind == PendingWrite::Kind::Delete) {
                if (held)
                    gone[*it] = 1;
                continue;
            }
            std::optional<Row> one = parse(QByteArrayView(w.data.value_or(QByteArray())));
            if (held) {
                parsedAt(*it) = std::move(one);
            } else {
                at.insert(w.recordId, loaded.size());
                loaded.push_back(LoadedRow{w.number, -1});
                added.push_back(std::move(one));
                gone.push_back(0);
            }
        }
    }
    // Stable: rows that share a position keep the table's order.
    std::vector<size_t> order;
    order.reserve(loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i)
        if (!gone[i])
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&loaded](size_t a, size_t b) { return loaded[a].position < loaded[b].position; });
    LocalDb::RowsRead<Row> out;
    // The first and last positions come with the rows; the first write to
    // the entity then needs no scan of its rows to find them.
    if (!order.empty())
        out.bounds = {loaded[order.front()].position, loaded[order.back()].position};
    out.rows.reserve(qsizetype(order.size()));
    QSet<qint64> damaged;
    for (const size_t i : order) {
        if (std::optional<Row> &row = parsedAt(i))
            out.rows.append(std::move(*row));
        else
            damaged.insert(loaded[i].ordinal);
    }
    if (!damaged.isEmpty()) {
        Query q(handle, statement(kLoadEntityIds));
        q.bind(1, entity);
        for (qint64 ordinal = 0; q.next(); ++ordinal)
            if (damaged.contains(ordinal))
                out.damagedIds.append(q.text(0));
    }
    return out;
}

} // namespace

template <class Row>
QList<Row> LocalDb::keepRead(const QString &entity, RowsRead<Row> read)
{
    bounds_.insert(entity, read.bounds);
    for (const QString &id : std::as_const(read.damagedIds))
        setAsideRecordRow(entity, id);
    if (!read.damagedIds.isEmpty())
        qCWarning(lcDb).noquote() << QStringLiteral("local database: %1 stored record(s) of %2 are not JSON objects;"
                                                    " moved to damaged_rows, the rest loaded")
                                         .arg(read.damagedIds.size())
                                         .arg(entity);
    return std::move(read.rows);
}

template <class Row, class Parse>
QList<Row> LocalDb::loadRows(const QString &entity, Parse parse)
{
    const KeptWrites kept = settleForRead();
    return keepRead(entity, readRows<Row>(db(), [this](const char *sql) { return statement(sql); }, entity,
                                          kept.get(), parse));
}

List LocalDb::loadEntityOrdered(const QString &entity)
{
    const QList<Value> rows = loadRows<Value>(entity, [](QByteArrayView text) -> std::optional<Value> {
        js::JsonParseResult r = js::parseJson(text);
        if (r.ok() && r.value.isMap())
            return std::move(r.value);
        return std::nullopt;
    });
    List out;
    for (const Value &v : rows)
        out.append(v);
    return out;
}

QList<js::PackedRecord> LocalDb::loadEntityPacked(const QString &entity)
{
    // Packed on the worker that reads the row, straight from its text: the
    // maps of a large entity are never built.
    return loadRows<js::PackedRecord>(entity, [](QByteArrayView text) { return js::packedOfJson(text); });
}

QFuture<LocalDb::PackedRead> LocalDb::loadEntityPackedAside(const QString &entity)
{
    const KeptWrites kept = settleForRead();
    const auto parse = [](QByteArrayView text) { return js::packedOfJson(text); };
    const char *file = sqlite3_db_filename(db(), "main");
    if (!file || !*file)
        return QtFuture::makeReadyFuture(readRows<js::PackedRecord>(
            db(), [this](const char *sql) { return statement(sql); }, entity, kept.get(), parse));
    return async::offThread([path = std::string(file), kept, entity, parse]() -> PackedRead {
        sqlite3 *aside = nullptr;
        const auto closeAside = qScopeGuard([&aside] { sqlite3_close_v2(aside); });
        if (sqlite3_open_v2(path.c_str(), &aside, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            fail(aside, "open");
        // The rows and their ids are read in one snapshot.
        if (sqlite3_exec(aside, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(aside, "BEGIN");
        std::map<const char *, std::unique_ptr<OneShot>> prepared;
        const auto statement = [&](const char *sql) {
            std::unique_ptr<OneShot> &one = prepared[sql];
            if (!one)
                one = std::make_unique<OneShot>(aside, sql);
            return one->stmt();
        };
        PackedRead read = readRows<js::PackedRecord>(aside, statement, entity, kept.get(), parse);
        prepared.clear();
        sqlite3_exec(aside, "COMMIT", nullptr, nullptr, nullptr);
        return read;
    });
}

QList<js::PackedRecord> LocalDb::keepPackedRead(const QString &entity, PackedRead read)
{
    return keepRead(entity, std::move(read));
}

void LocalDb::setAsideRecordRow(const QString &entity, const QString &recordId)
{
    sqlite3 *handle = db();
    SetAsideRow row{entity, recordId, std::nullopt};
    {
        Query q(handle, statement(kRecordPosition));
        q.bind(1, entity).bind(2, recordId);
        if (q.next())
            row.position = q.integer(0);
    }
    // The raw text moves as SQLite holds it; the row is gone from the books
    // only together with its copy being kept.
    Transaction tx(handle);
    Query(handle, statement(kSetAsideRecord))
        .bind(1, entity)
        .bind(2, recordId)
        .bind(3, platform::Clock::instance().nowMs())
        .run();
    Query(handle, statement(kDeleteRecord)).bind(1, entity).bind(2, recordId).run();
    tx.commit();
    setAside_.append(row);
}

void LocalDb::setAsideCacheRow(const QString &key)
{
    sqlite3 *handle = db();
    Transaction tx(handle);
    Query(handle, statement(kSetAsideCache)).bind(1, key).bind(2, platform::Clock::instance().nowMs()).run();
    Query(handle, statement(kDeleteCache)).bind(1, key).run();
    tx.commit();
    setAside_.append(SetAsideRow{key, std::nullopt, std::nullopt});
    qCWarning(lcDb).noquote() << "local database: the stored value of" << key
                              << "is not a JSON object; moved to damaged_rows, defaults loaded";
}

std::optional<Record> LocalDb::readCachedMap(const QString &key)
{
    js::JsonParseResult parsed;
    {
        const std::optional<QByteArray> text = cachedText(key);
        if (!text)
            return std::nullopt;
        parsed = js::parseJson(*text);
    }
    if (parsed.ok() && parsed.value.isMap())
        return parsed.value.toMap();
    setAsideCacheRow(key);
    return std::nullopt;
}

void LocalDb::deletePharmacyRecords(const QString &pharmacyId)
{
    settle();
    Transaction tx(db(), [this](const char *sql) { return statement(sql); }, inOperation_);
    Query(db(), statement(kDeletePharmacy)).bind(1, pharmacyId).run();
    Query(db(), statement(kMarkDeletePharmacy)).bind(1, pharmacyId).run();
    tx.commit();
}

// ---- operations -------------------------------------------------------------------

void LocalDb::checkOperation()
{
    // SQLite may end a transaction by itself after an error (a full disk,
    // an I/O error): later writes of the operation would then each commit
    // alone. They fail instead, and so does the operation.
    if (inOperation_ && db_ && sqlite3_get_autocommit(db_.get()) != 0)
        throw DbError("local database: the operation's transaction was ended by an earlier failure");
}

void LocalDb::beginOperation()
{
    if (inOperation_)
        throw DbError("local database: an operation is already open");
    sqlite3 *handle = db();
    opWaitsForDisk_ = std::exchange(nextOperationWaitsForDisk_, true);
    if (!opWaitsForDisk_)
        exec(handle, "PRAGMA synchronous = NORMAL");
    if (sqlite3_exec(handle, kBegin, nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(handle);
        const std::string detail = sqlite3_errmsg(handle);
        waitForDiskAgain();
        throw DbError(std::string("local database: ") + kBegin + ": " + detail, code);
    }
    endReadThrough();
    changesAtBegin_ = sqlite3_total_changes64(db_.get());
    inOperation_ = true;
    opDeferred_ = true;
    opWrites_.clear();
    opBounds_ = bounds_;
    opHadPending_ = hasPending_;
}

void LocalDb::commitOperation()
{
    if (!inOperation_)
        return;
    sqlite3 *handle = db();
    // Every operation that writes takes the next number, kept in the same
    // commit: with its kept writes, or in local_meta when it wrote the
    // tables directly. The books marker then names it.
    qint64 number = lastOperation_ + 1;
    const bool keptPending = opDeferred_ && !opWrites_.empty();
    const bool wroteTables = !opDeferred_ && sqlite3_total_changes64(handle) != changesAtBegin_;
    int rc = SQLITE_OK;
    try {
        if (keptPending) {
            Query(handle, statement(kPendingPut)).bind(1, number).bindBlob(2, encodePendingWrites(opWrites_)).run();
            number = sqlite3_last_insert_rowid(handle);
        } else if (wroteTables) {
            Query(handle, statement(kLastOperationPut)).bind(1, QString::number(number)).run();
        }
    } catch (const DbError &) {
        rc = SQLITE_ERROR;
    }
    if (rc != SQLITE_OK || sqlite3_exec(handle, kCommit, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // A failed COMMIT may leave the transaction open (SQLITE_BUSY, a full
        // disk): end it, so nothing of the operation stays half-written.
        const int code = sqlite3_extended_errcode(handle);
        const std::string detail = sqlite3_errmsg(handle);
        rollbackOperation();
        throw DbError("local database: commit failed: " + detail, code);
    }
    inOperation_ = false;
    // A committed stage is large, and every read would lay it over the
    // tables: it goes in at once.
    const bool committedStage = std::any_of(opWrites_.cbegin(), opWrites_.cend(), [](const PendingWrite &w) {
        return w.kind == PendingWrite::Kind::ApplyStage;
    });
    if (keptPending && ownRows_.size() < kOwnRowsHeld)
        ownRows_.insert_or_assign(number, std::move(opWrites_));
    opWrites_.clear();
    waitForDiskAgain();
    if (keptPending) {
        hasPending_ = true;
        if (++keptSinceApplied_ >= kApplyBatch || committedStage)
            scheduleSettle();
    }
    if (!keptPending && !wroteTables)
        return;
    lastOperation_ = number;
    // An operation not yet on the disk is not named: a power cut may take
    // it back, and the books would then look cut short. The next operation
    // that waits for the disk takes it there and names both.
    if (!opWaitedForDisk_)
        return;
    // The first books this computer keeps: from now on an emptied or missing
    // file is a loss to report, not a first start.
    if (!markerHasBooks_ && inspect(handle).hasBooks) {
        markerHasBooks_ = true;
        BooksMarkerFile::write(markerPath_, BooksMarker{dbId_, true, lastOperation_});
    }
    // Named before the operation returns: every operation reported saved is
    // known to the next start, whatever kills the process now.
    record_.put(dbId_, lastOperation_);
}

void LocalDb::waitForDiskAgain()
{
    opWaitedForDisk_ = opWaitsForDisk_;
    if (opWaitsForDisk_)
        return;
    opWaitsForDisk_ = true;
    if (db_)
        sqlite3_exec(db_.get(), "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
}

void LocalDb::rollbackOperation()
{
    if (!inOperation_)
        return;
    inOperation_ = false;
    if (db_ && sqlite3_get_autocommit(db_.get()) == 0)
        sqlite3_exec(db_.get(), kRollback, nullptr, nullptr, nullptr);
    waitForDiskAgain();
    // Positions handed out by the operation are gone with it, and so is
    // the applying of earlier rows it did.
    opWrites_.clear();
    bounds_ = opBounds_;
    hasPending_ = opHadPending_;
}

// ---- pending writes ----------------------------------------------------------------

bool LocalDb::deferring() const
{
    return inOperation_ && opDeferred_;
}

std::vector<PendingWrite> LocalDb::upsertWrites(const QString &entity, const List &records, NewRecords placement,
                                                std::pair<qint64, qint64> &bounds)
{
    // Every record takes a position, as if it were new; one the entity holds
    // keeps its own, and a record given twice keeps its first copy's place
    // with the later copy's data. Positions only need to keep their order.
    std::vector<PendingWrite> writes = recordWrites(entity, records);
    std::erase_if(writes, [](const PendingWrite &w) { return w.recordId.isEmpty(); });
    qint64 front = bounds.first - qint64(writes.size());
    if (placement == NewRecords::Prepend)
        bounds.first = front;
    for (PendingWrite &w : writes)
        w.number = placement == NewRecords::Append ? ++bounds.second : front++;
    return writes;
}

void LocalDb::applyWrite(const PendingWrite &w)
{
    sqlite3 *handle = db();
    switch (w.kind) {
    case PendingWrite::Kind::Upsert:
        Query(handle, statement(kUpsertRecord))
            .bind(1, w.entity)
            .bind(2, w.recordId)
            .bind(3, w.pharmacyId)
            .bind(4, w.data.value_or(QByteArray()))
            .bind(5, w.number)
            .run();
        break;
    case PendingWrite::Kind::Delete:
        Query(handle, statement(kDeleteRecord)).bind(1, w.entity).bind(2, w.recordId).run();
        break;
    case PendingWrite::Kind::PutMark: {
        if (w.replacedMade != 0 && w.replacedMade != w.number)
            Query(handle, statement(kMarkDelete)).bind(1, w.replacedMade).run();
        // The base is JSON text as the store made it: bound as it is, not
        // decoded and encoded again.
        Query put(handle, statement(kMarkPut));
        put.bind(1, w.number).bind(2, w.entity).bind(3, w.recordId).bind(4, w.pharmacyId);
        if (w.data)
            put.bind(5, *w.data);
        else
            put.bindNull(5);
        put.bind(6, qint64(w.deleted ? 1 : 0)).bind(7, qint64(w.held ? 1 : 0)).run();
        break;
    }
    case PendingWrite::Kind::RemoveMark:
        Query(handle, statement(kMarkDelete)).bind(1, w.number).run();
        break;
    case PendingWrite::Kind::CachePut:
        Query(handle, statement(kCachePut))
            .bind(1, w.entity)
            .bind(2, w.data.value_or(QByteArray()))
            .bind(3, w.number)
            .run();
        break;
    case PendingWrite::Kind::ClearEntity:
        Query(handle, statement(kDeleteEntity)).bind(1, w.entity).run();
        break;
    case PendingWrite::Kind::ApplyStage:
        applyStageNow(w.number);
        break;
    case PendingWrite::Kind::StagePart:
        break; // a marker: its part is applied where its stage is
    }
}

bool LocalDb::applyWriteStep(const PendingWrite &w)
{
    if (w.kind != PendingWrite::Kind::ClearEntity) {
        applyWrite(w);
        return true;
    }
    sqlite3 *handle = db();
    Query(handle, statement(kDeleteEntityBatchSql)).bind(1, w.entity).run();
    return sqlite3_changes(handle) < kDeleteEntityBatch;
}

void LocalDb::settle()
{
    db(); // opening learns whether rows are kept
    endReadThrough();
    applyPending();
    // An operation that must read or write past its kept rows writes them
    // now, after the earlier ones, and goes on writing directly.
    if (deferring()) {
        opDeferred_ = false;
        const std::vector<PendingWrite> writes = std::move(opWrites_);
        opWrites_.clear();
        checkOperation();
        for (const PendingWrite &w : writes)
            applyWrite(w);
    }
}

LocalDb::KeptWrites LocalDb::settleForRead()
{
    if (inOperation_) {
        settle();
        return nullptr;
    }
    db(); // opening learns whether rows are kept
    if (readThrough_ && hasPending_) {
        // Re-laying rows a slice has applied meanwhile leaves the same
        // books: the rows decoded at the first read serve until a write.
        if (!keptAtOpen_) {
            keptAtOpen_ = std::make_shared<const std::vector<PendingWrite>>(keptWrites(true));
            // They reach the tables when the event loop has time for them,
            // after a timer: posted work of the start-up goes first.
            if (QCoreApplication *app = QCoreApplication::instance()) {
                QTimer::singleShot(kApplyPauseMs, app, [alive = std::weak_ptr<bool>(alive_), this] {
                    if (!alive.expired())
                        scheduleSettle();
                });
            }
        }
        return keptAtOpen_;
    }
    try {
        settle();
        return nullptr;
    } catch (const DbError &e) {
        // Applying needs room (a full disk): the kept writes are read as
        // they are, laid over the tables, and applied when room returns.
        if (!applyFailing_)
            qCWarning(lcDb).noquote() << "local database: kept writes read without applying them:" << e.what();
        applyFailing_ = true;
        return std::make_shared<const std::vector<PendingWrite>>(keptWrites());
    }
}

void LocalDb::endReadThrough()
{
    readThrough_ = false;
    keptAtOpen_.reset();
}

void LocalDb::settleBefore(const std::function<bool(const PendingWrite &)> &touches)
{
    try {
        settle();
    } catch (const DbError &) {
        // A write that no kept write touches may go first; it fails by
        // itself when the disk has no room for it either.
        if (inOperation_)
            throw;
        const std::vector<PendingWrite> kept = keptWrites();
        if (std::any_of(kept.cbegin(), kept.cend(), touches))
            throw;
    }
}

std::vector<PendingWrite> LocalDb::keptWrites(bool setAsideDamaged)
{
    // The kept rows in their order, a stage's parts where it is applied.
    std::vector<std::vector<PendingWrite>> rows;
    QHash<qint64, std::vector<PendingWrite>> staged;
    std::vector<std::pair<qint64, QByteArray>> damaged;
    {
        Query q(db(), statement(kPendingRead));
        while (q.next()) {
            const QByteArray bytes = q.blob(1);
            std::optional<std::vector<PendingWrite>> writes = decodePendingWrites(bytes);
            if (!writes)
                damaged.emplace_back(q.integer(0), bytes);
            if (!writes || writes->empty())
                continue;
            if (writes->front().kind == PendingWrite::Kind::StagePart) {
                std::vector<PendingWrite> &part = staged[writes->front().number];
                part.insert(part.end(), std::make_move_iterator(writes->begin() + 1),
                            std::make_move_iterator(writes->end()));
            } else {
                rows.push_back(std::move(*writes));
            }
        }
    }
    // Read through at start-up, a damaged row is set aside at once, as
    // applying it would, so that start-up reports it.
    if (setAsideDamaged && !damaged.empty()) {
        Transaction tx(db(), [this](const char *sql) { return statement(sql); });
        for (const auto &[seq, bytes] : damaged)
            setAsidePendingRow(seq, bytes);
        tx.commit();
    }
    std::vector<PendingWrite> all;
    for (std::vector<PendingWrite> &row : rows) {
        for (PendingWrite &w : row) {
            if (w.kind == PendingWrite::Kind::ApplyStage) {
                const std::vector<PendingWrite> part = staged.take(w.number);
                all.insert(all.end(), part.begin(), part.end());
            } else {
                all.push_back(std::move(w));
            }
        }
    }
    return all;
}

void LocalDb::applyPending()
{
    applyPendingUntil(QDeadlineTimer(QDeadlineTimer::Forever));
}

void LocalDb::setAsidePendingRow(qint64 seq, const QByteArray &writes)
{
    // Damaged in the file: kept whole beside the books, reported.
    Query(db(), statement(kSetAsidePending))
        .bind(1, seq)
        .bindBlob(2, writes)
        .bind(3, platform::Clock::instance().nowMs())
        .run();
    Query(db(), statement(kPendingDelete)).bind(1, seq).run();
    partRows_.remove(seq);
    setAside_.append(SetAsideRow{QStringLiteral("pending_writes"), std::nullopt, seq});
    qCWarning(lcDb) << "local database: the kept writes of an operation cannot be read;"
                       " moved to damaged_rows";
}

std::optional<std::vector<PendingWrite>> LocalDb::pendingRow(qint64 seq)
{
    QByteArray bytes;
    {
        Query q(db(), statement(kPendingOne));
        q.bind(1, seq);
        if (!q.next())
            return std::vector<PendingWrite>();
        bytes = q.blob(0);
    }
    std::optional<std::vector<PendingWrite>> writes = decodePendingWrites(bytes);
    if (!writes)
        setAsidePendingRow(seq, bytes);
    return writes;
}

void LocalDb::findPartRows()
{
    if (partRowsFound_)
        return;
    partRowsFound_ = true;
    // The numbers first: a row's writes are read (a part of a download is
    // half a megabyte) only when this run did not write it itself.
    QList<qint64> unknown;
    {
        Query q(db(), statement(kPendingSeqs));
        while (q.next())
            if (!partRows_.contains(q.integer(0)))
                unknown.append(q.integer(0));
    }
    for (const qint64 seq : std::as_const(unknown)) {
        Query q(db(), statement(kPendingOne));
        q.bind(1, seq);
        if (!q.next())
            continue;
        if (const std::optional<qint64> stage = stageOfPart(q.blob(0))) {
            partRows_.insert(seq);
            partsByStage_[*stage].push_back(seq);
        }
    }
}

bool LocalDb::startNextRow()
{
    for (;;) {
        std::optional<qint64> next;
        {
            Query q(db(), statement(kPendingSeqs));
            while (!next && q.next())
                if (!partRows_.contains(q.integer(0)))
                    next = q.integer(0);
        }
        if (!next)
            return false;
        std::optional<std::vector<PendingWrite>> writes;
        if (const auto own = ownRows_.find(*next); own != ownRows_.end()) {
            writes = std::move(own->second);
            ownRows_.erase(own);
        } else {
            writes = pendingRow(*next);
        }
        if (!writes)
            continue; // set aside
        if (!writes->empty() && writes->front().kind == PendingWrite::Kind::StagePart) {
            // A part this run did not write: it waits for its stage.
            partRows_.insert(*next);
            partsByStage_[writes->front().number].push_back(*next);
            continue;
        }
        applying_ = Applying();
        applying_->seq = *next;
        applying_->writes = std::move(*writes);
        return true;
    }
}

bool LocalDb::applyNextWrite()
{
    Applying &a = *applying_;
    for (;;) {
        if (a.inStage) {
            if (a.partWriteAt < a.partWrites.size()) {
                if (applyWriteStep(a.partWrites[a.partWriteAt]))
                    ++a.partWriteAt;
                return true;
            }
            // A part applied goes in the transaction that applied its last
            // writes: a run stopped after it starts again from the parts
            // left, which leave the same tables (the clearing of the
            // entity is in the first part). Dropping every part at the end
            // at once would be one long step.
            if (a.partAt > 0 && a.partDropped < a.partAt) {
                const qint64 seq = a.parts[a.partAt - 1];
                Query(db(), statement(kPendingDelete)).bind(1, seq).run();
                droppedParts_.push_back({a.stagesDone.last(), seq});
                a.partDropped = a.partAt;
                return true;
            }
            if (a.partAt < a.parts.size()) {
                a.partWrites = pendingRow(a.parts[a.partAt++]).value_or(std::vector<PendingWrite>());
                a.partWriteAt = 1; // past the part's marker
                continue;
            }
            a.inStage = false;
        }
        if (a.at >= a.writes.size())
            return false;
        const PendingWrite &w = a.writes[a.at];
        if (w.kind != PendingWrite::Kind::ApplyStage) {
            if (applyWriteStep(w))
                ++a.at;
            return true;
        }
        ++a.at;
        a.parts = partsByStage_.value(w.number);
        a.partAt = 0;
        a.partDropped = 0;
        a.partWrites.clear();
        a.partWriteAt = 0;
        a.inStage = true;
        a.stagesDone.append(w.number);
    }
}

void LocalDb::deletePartRows(qint64 stage)
{
    for (const qint64 seq : partsByStage_.take(stage)) {
        Query(db(), statement(kPendingDelete)).bind(1, seq).run();
        partRows_.remove(seq);
    }
}

void LocalDb::forgetPartRows(const std::vector<std::pair<qint64, qint64>> &dropped)
{
    for (const auto &[stage, seq] : dropped) {
        partRows_.remove(seq);
        const auto it = partsByStage_.find(stage);
        if (it == partsByStage_.end())
            continue;
        std::erase(*it, seq);
        if (it->empty())
            partsByStage_.erase(it);
    }
}

bool LocalDb::applyPendingUntil(const QDeadlineTimer &deadline)
{
    if (!hasPending_)
        return true;
    sqlite3 *handle = db();
    checkOperation();
    findPartRows();
    const RelaxedSync relaxed(handle);
    Transaction tx(handle, [this](const char *sql) { return statement(sql); }, inOperation_);
    bool through = false;
    // Part rows deleted in this transaction, and stages it finished: what
    // is known of them changes once it is committed, not before (a
    // transaction rolled back keeps them).
    droppedParts_.clear();
    QList<qint64> stagesFinished;
    const auto dropParts = [&](qint64 stage) {
        for (const qint64 seq : partsByStage_.value(stage)) {
            Query(handle, statement(kPendingDelete)).bind(1, seq).run();
            droppedParts_.push_back({stage, seq});
        }
    };
    try {
        for (int n = 0;; ++n) {
            // A write takes from microseconds (a small record) to
            // milliseconds (a batch of a clearing on a busy disk): the
            // clock is read at every one.
            if (n > 0 && deadline.hasExpired())
                break;
            if (!applying_ && !startNextRow()) {
                through = true;
                break;
            }
            if (applyNextWrite())
                continue;
            Query(handle, statement(kPendingDelete)).bind(1, applying_->seq).run();
            for (const qint64 stage : std::as_const(applying_->stagesDone)) {
                dropParts(stage);
                stagesFinished.append(stage);
            }
            applying_.reset();
        }
        // What no kept row will apply: parts of stages this run is not
        // writing (an earlier run stopped before their operation).
        if (through) {
            for (const qint64 stage : partsByStage_.keys())
                if (!openStages_.contains(stage) && !stagesFinished.contains(stage))
                    dropParts(stage);
        }
        keepLastOperation();
        tx.commit();
    } catch (...) {
        // The row under way starts again from its first write next time.
        applying_.reset();
        droppedParts_.clear();
        throw;
    }
    forgetPartRows(std::exchange(droppedParts_, {}));
    for (const qint64 stage : std::as_const(stagesFinished))
        openStages_.remove(stage);
    if (through) {
        hasPending_ = false;
        applyFailing_ = false;
        keptSinceApplied_ = 0;
    }
    if (!inOperation_)
        flushAppliedAside();
    return through;
}

void LocalDb::flushAppliedAside()
{
    // The applied writes went into the log without waiting for the disk;
    // left there, the next operation's commit would flush them with its own
    // and the cashier would wait for both. A flush under way may have begun
    // before them: the next applying asks again.
    if (logFlush_.isValid() && !logFlush_.isFinished())
        return;
    logFlush_ = flushLogAside();
}

// ---- staged writes --------------------------------------------------------------------

std::vector<PendingWrite> LocalDb::recordWrites(const QString &entity, const List &records)
{
    std::vector<PendingWrite> writes;
    writes.reserve(size_t(records.size()));
    for (const Value &element : records) {
        const Record record = element.toMap();
        PendingWrite w;
        w.kind = PendingWrite::Kind::Upsert;
        w.entity = entity;
        w.recordId = recordIdOf(record).value_or(QString());
        w.pharmacyId = pharmacyIdOf(record);
        w.data = js::toJson(record);
        writes.push_back(std::move(w));
    }
    return writes;
}

qint64 LocalDb::beginStage(const QString &entity, bool whole, NewRecords placement, qsizetype upserts)
{
    if (inOperation_)
        throw DbError("local database: a stage is written outside operations");
    OpenStage stage;
    stage.entity = entity;
    stage.whole = whole;
    if (whole) {
        stage.bounds = {0, qint64(upserts) - 1};
    } else {
        // As upsertRecords places them: every record takes a position, one
        // the entity holds keeps its own.
        stage.bounds = boundsOf(entity);
        if (placement == NewRecords::Prepend) {
            stage.bounds.first -= upserts;
            stage.nextNumber = stage.bounds.first;
        } else {
            stage.nextNumber = stage.bounds.second + 1;
            stage.bounds.second += upserts;
        }
    }
    qint64 id = 0;
    while (id == 0 || openStages_.contains(id) || partsByStage_.contains(id))
        id = qint64(QRandomGenerator::global()->generate64() >> 2);
    openStages_.insert(id, stage);
    return id;
}

void LocalDb::stagePart(qint64 stage, std::vector<PendingWrite> writes)
{
    const auto it = openStages_.find(stage);
    if (it == openStages_.end())
        throw DbError("local database: no such stage");
    if (inOperation_)
        throw DbError("local database: a stage is written outside operations");
    std::vector<PendingWrite> part;
    part.reserve(writes.size() + 2);
    PendingWrite marker;
    marker.kind = PendingWrite::Kind::StagePart;
    marker.number = stage;
    part.push_back(std::move(marker));
    if (it->whole && !partsByStage_.contains(stage)) {
        PendingWrite clear;
        clear.kind = PendingWrite::Kind::ClearEntity;
        clear.entity = it->entity;
        part.push_back(std::move(clear));
    }
    for (PendingWrite &w : writes) {
        if (w.kind == PendingWrite::Kind::Upsert) {
            w.number = it->nextNumber++;
            // As replaceEntity keeps every record: a record without an id, or
            // a later copy of one, under a key no record id holds.
            if (it->whole) {
                if (w.recordId.isEmpty() || it->keys.contains(w.recordId))
                    w.recordId += QChar(0x1F) + QString::number(w.number);
                else
                    it->keys.insert(w.recordId);
            }
        }
        part.push_back(std::move(w));
    }
    sqlite3 *handle = db();
    const RelaxedSync relaxed(handle);
    Transaction tx(handle, [this](const char *sql) { return statement(sql); });
    // A part is a commit of its own and takes the next operation number; it
    // is not named (its commit does not wait for the disk): the operation
    // that commits its stage names a later number, and books opened
    // without the part (a damaged log, read up to the damage) lack that
    // operation too.
    Query(handle, statement(kPendingPut)).bind(1, lastOperation_ + 1).bindBlob(2, encodePendingWrites(part)).run();
    const qint64 seq = sqlite3_last_insert_rowid(handle);
    tx.commit();
    partsByStage_[stage].push_back(seq);
    partRows_.insert(seq);
    lastOperation_ = seq;
}

void LocalDb::commitStage(qint64 stage)
{
    const auto it = openStages_.constFind(stage);
    if (it == openStages_.cend())
        throw DbError("local database: no such stage");
    if (!inOperation_)
        throw DbError("local database: a stage is committed inside an operation");
    PendingWrite w;
    w.kind = PendingWrite::Kind::ApplyStage;
    w.entity = it->entity;
    w.number = stage;
    const std::pair<qint64, qint64> bounds = it->bounds;
    const QString entity = it->entity;
    if (deferring()) {
        opWrites_.push_back(std::move(w));
    } else {
        checkOperation();
        settle();
        applyWrite(w);
    }
    bounds_.insert(entity, bounds);
}

QFuture<void> LocalDb::flushLogAside()
{
    const char *file = db_ ? sqlite3_db_filename(db_.get(), "main") : nullptr;
    if (!file || !*file)
        return QtFuture::makeReadyFuture();
    const QString log = QString::fromUtf8(file) + QStringLiteral("-wal");
    return async::offThread([log] {
        // Another handle of the same file: the system writes out the
        // file's pages, whichever handle wrote them.
        QFile f(log);
        if (f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            platform::AtomicFile::syncFile(f.handle());
    });
}

void LocalDb::applyStageNow(qint64 stage)
{
    for (const qint64 seq : partsByStage_.value(stage)) {
        const std::vector<PendingWrite> writes = pendingRow(seq).value_or(std::vector<PendingWrite>());
        for (size_t i = 1; i < writes.size(); ++i)
            applyWrite(writes[i]);
    }
    deletePartRows(stage);
    openStages_.remove(stage);
}

void LocalDb::dropStage(qint64 stage)
{
    openStages_.remove(stage);
    if (!partsByStage_.contains(stage) || !db_)
        return;
    Transaction tx(db(), [this](const char *sql) { return statement(sql); }, inOperation_);
    deletePartRows(stage);
    keepLastOperation();
    tx.commit();
}

void LocalDb::keepLastOperation()
{
    // The rows' numbers go with them: the books still show how far they reach.
    Query(db(), statement(kLastOperationPut)).bind(1, QString::number(lastOperation_)).run();
}

void LocalDb::scheduleSettle()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || settleScheduled_)
        return;
    settleScheduled_ = true;
    // The database may be replaced (tests) or closed before the event loop
    // comes back to it.
    QMetaObject::invokeMethod(
        app,
        [alive = std::weak_ptr<bool>(alive_), this] {
            if (alive.expired())
                return;
            settleScheduled_ = false;
            if (!db_ || inOperation_)
                return;
            // One step at a time, each short: a slice of the kept writes,
            // then the event loop again.
            try {
                if (applyPendingUntil(QDeadlineTimer(kApplySliceMs)))
                    return;
                // The next slice follows a timer, not a posted event: while
                // posted events keep coming, timers (the interface's own,
                // its animations) wait for them all, so a chain of slices
                // would hold them up until everything is applied.
                settleScheduled_ = true;
                QTimer::singleShot(kApplyPauseMs, QCoreApplication::instance(), [alive, this] {
                    if (alive.expired())
                        return;
                    settleScheduled_ = false;
                    scheduleSettle();
                });
            } catch (const std::exception &e) {
                // The rows stay kept; the next read or operation applies them.
                qCWarning(lcDb).noquote() << "local database: could not apply kept writes yet:" << e.what();
            }
        },
        Qt::QueuedConnection);
}

namespace {

// The log starts over from its beginning only when a write begins with all
// of it already copied into the file, which a copy running beside steady
// writes never sees: the next sale's frames came before the copy was
// through. The log then grew with every write for as long as writes kept
// coming (87 MB over a thousand sales in a row), each landing past the end
// of the file, where the system finds room and pages for it and records the
// new length at every flush. So once the copy is through it starts the log
// over itself. That needs
// the writer's lock for a moment; this connection has no busy handler, so
// when the interface thread holds the lock it takes nothing and waits for
// nothing (the next copy tries again), and when it takes it there is
// nothing left to copy but what came in the last instant.
void copyLogIntoFile(sqlite3 *aside)
{
    // A few passes for what came in while the last one copied.
    for (int pass = 0; pass < 3; ++pass) {
        int logged = 0;
        int copied = 0;
        if (sqlite3_wal_checkpoint_v2(aside, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) != SQLITE_OK)
            return;
        if (logged == copied) {
            sqlite3_wal_checkpoint_v2(aside, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
            return;
        }
    }
}

} // namespace

void LocalDb::checkpointAside()
{
    // Copying the log into the file waits for the disk: it is done on a
    // connection of its own, off the interface thread, while this one goes
    // on writing (the log allows it). It never waits for a writer and never
    // fails one (copyLogIntoFile); what it cannot copy now waits for the
    // next time.
    if (checkpoint_.isValid() && !checkpoint_.isFinished())
        return; // the next commit over the threshold asks again
    if (!db_)
        return;
    const std::string path = sqlite3_db_filename(db_.get(), "main");
    checkpoint_ = async::offThread([path, record = recordPath_] {
        sqlite3 *aside = nullptr;
        if (sqlite3_open_v2(path.c_str(), &aside, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
        {
            // A connection finds the log once it has read the file.
            sqlite3_exec(aside, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
            copyLogIntoFile(aside);
        }
        sqlite3_close_v2(aside);
        // The last operation named reaches the disk now and then, with the
        // copies of the log: after a power cut it may lag, which costs only
        // the notice of a log damaged later.
        LastOperationRecord::sync(record);
    });
}

void LocalDb::waitForCheckpoint()
{
    // The file is closed, replaced or reopened only once no other
    // connection of ours writes it.
    if (checkpoint_.isValid())
        checkpoint_.waitForFinished();
    if (logFlush_.isValid())
        logFlush_.waitForFinished();
}

int LocalDb::walHook(void *self, sqlite3 *, const char *, int frames)
{
    // The log is copied into the file aside (checkpointAside), never by the
    // commit that happens to fill it: while one copy goes on, the next
    // commit past the threshold after it asks for another. A copy here, on
    // the interface thread, of a log a large download grew would be one
    // long step (and would take the copy's lock from the one aside).
    // About 16 MB of log, whatever the page size: a page written again and
    // again (a stock item's, the end of the sales) is copied once per copy,
    // and each copy writes the file a second time (a sale wrote 73 KB with
    // copies every 4 MB, 63 KB every 16 MB).
    // The threshold counts from where the last copy was asked: a log that
    // could not start over after it (a reader was still on it) stayed over
    // 16 MB, and copying it again at every commit wrote each sale's pages
    // into the file apart, 65-67 KB a sale instead of 62 on a fast disk.
    constexpr int kAsideFrames = 16 * 1024 * 1024 / kPageSize;
    auto *local = static_cast<LocalDb *>(self);
    if (frames < local->framesAtCopy_)
        local->framesAtCopy_ = 0; // the log started over
    if (frames - local->framesAtCopy_ >= kAsideFrames &&
        (!local->checkpoint_.isValid() || local->checkpoint_.isFinished())) {
        local->framesAtCopy_ = frames;
        local->checkpointAside();
    }
    return SQLITE_OK;
}

void LocalDb::primeWrites(const QStringList &entities)
{
    if (inOperation_)
        return;
    try {
        sqlite3 *handle = db();
        for (const char *sql : {kInsertRecord, kDeleteRecord, kMarkPut, kMarkDelete,
                                kCachePut, kBegin, kCommit, kRollback, kSavepoint, kRelease, kRollbackToSavepoint})
            (void)statement(sql);
        for (const QString &entity : entities) {
            for (const char *sql : {kLastOfEntity, kFirstOfEntity}) {
                Query q(handle, statement(sql));
                q.bind(1, entity);
                q.run();
            }
        }
        Query(handle, statement(kLastMark)).run();
        Query(handle, statement(kLastPending)).run();
        for (const char *sql : {kPendingPut, kPendingSeqs, kPendingOne, kPendingDelete, kUpsertRecord, kLastOperationPut})
            (void)statement(sql);
        // Setting the schema version to what it is writes the file's first
        // page as it is: a commit that changes nothing.
        Transaction tx(handle, [this](const char *sql) { return statement(sql); });
        const QByteArray same = QByteArray::number(userVersion(handle));
        exec(handle, QByteArrayLiteral("PRAGMA user_version = ").append(same).constData());
        tx.commit();
    } catch (const std::exception &e) {
        qCWarning(lcDb).noquote() << "local database: could not ready the file for writing:" << e.what();
    }
}

// ---- upload marks -----------------------------------------------------------------

void LocalDb::putUploadMark(const UploadMark &mark, qint64 replacedMade)
{
    PendingWrite w;
    w.kind = PendingWrite::Kind::PutMark;
    w.entity = mark.entity;
    w.recordId = mark.recordId;
    w.pharmacyId = mark.pharmacyId;
    w.data = mark.base;
    w.number = mark.made;
    w.replacedMade = replacedMade;
    w.deleted = mark.deleted;
    w.held = mark.held;
    if (deferring()) {
        opWrites_.push_back(std::move(w));
        return;
    }
    checkOperation();
    settle();
    Transaction tx(db(), [this](const char *sql) { return statement(sql); }, inOperation_);
    applyWrite(w);
    tx.commit();
}

void LocalDb::removeUploadMark(qint64 made)
{
    PendingWrite w;
    w.kind = PendingWrite::Kind::RemoveMark;
    w.number = made;
    if (deferring()) {
        opWrites_.push_back(std::move(w));
        return;
    }
    checkOperation();
    settle();
    applyWrite(w);
}

namespace {

// The marks in `made` order, with the kept writes not applied yet laid over
// them. A day offline leaves tens of thousands, read at every start: the
// entity and pharmacy texts they repeat are shared rather than made per row.
QList<LocalDb::UploadMark> readUploadMarks(sqlite3 *db, Query q, const std::vector<PendingWrite> *kept)
{
    QList<LocalDb::UploadMark> out;
    {
        // Sized once: growing a list of that many marks copies it over and
        // over into memory the process must first be given.
        OneShot count(db, kMarkCount);
        Query c = count.query();
        if (c.next())
            out.reserve(qsizetype(c.integer(0)));
    }
    Query::Repeated entity, pharmacy;
    while (q.next()) {
        LocalDb::UploadMark &m = out.emplace_back();
        m.entity = q.repeatedText(0, entity);
        m.recordId = q.text(1);
        if (!q.isNull(2))
            m.pharmacyId = q.repeatedText(2, pharmacy);
        if (!q.isNull(3))
            m.base = q.bytes(3);
        m.deleted = q.integer(4) != 0;
        m.held = q.integer(5) != 0;
        m.made = q.integer(6);
    }
    if (!kept || kept->empty())
        return out;
    std::map<qint64, LocalDb::UploadMark> byMade;
    for (LocalDb::UploadMark &m : out)
        byMade.emplace(m.made, std::move(m));
    for (const PendingWrite &w : *kept) {
        if (w.kind == PendingWrite::Kind::RemoveMark) {
            byMade.erase(w.number);
        } else if (w.kind == PendingWrite::Kind::PutMark) {
            if (w.replacedMade != 0)
                byMade.erase(w.replacedMade);
            byMade[w.number] =
                LocalDb::UploadMark{w.entity, w.recordId, w.pharmacyId, w.data, w.deleted, w.held, w.number};
        }
    }
    out.clear();
    out.reserve(qsizetype(byMade.size()));
    for (auto &[made, mark] : byMade)
        out.append(std::move(mark));
    return out;
}

} // namespace

QList<LocalDb::UploadMark> LocalDb::loadUploadMarks()
{
    const KeptWrites kept = settleForRead();
    return readUploadMarks(db(), Query(db(), statement(kMarkLoad)), kept.get());
}

QFuture<QList<LocalDb::UploadMark>> LocalDb::loadUploadMarksAside()
{
    // Read on a connection of its own, beside the books this one reads at
    // start-up: the kept writes are laid over the tables (or applied first),
    // so both see the same state, whatever a slice applies meanwhile.
    const KeptWrites kept = settleForRead();
    const char *file = sqlite3_db_filename(db(), "main");
    if (!file || !*file)
        return QtFuture::makeReadyFuture(readUploadMarks(db(), Query(db(), statement(kMarkLoad)), kept.get()));
    return async::offThread([path = std::string(file), kept]() -> QList<UploadMark> {
        sqlite3 *aside = nullptr;
        const auto closeAside = qScopeGuard([&aside] { sqlite3_close_v2(aside); });
        if (sqlite3_open_v2(path.c_str(), &aside, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            fail(aside, "open");
        OneShot load(aside, kMarkLoad);
        return readUploadMarks(aside, load.query(), kept.get());
    });
}

} // namespace vamlor::db
