// Opening the database: a first start, an upgrade from the first schema, and a
// plain reopen must all end at the current schema with every row readable.

#include "local_db_fixture.h"
#include "sqlite_fixture.h"
#include "support/version5_books.h"

#include "core/db/db_error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QThread>

using namespace vamlor;
using namespace vamlor::test;

namespace {

// Opens the local database over files left by several schema versions and checks the schema, page
// size and rows it ends with. The first parameterized test builds a file, opens it, lets the
// outbox take the rows of its old table, then reads the result through plain SQL and through the
// loaders. The later tests cover the rewrite from 4096-byte to 16384-byte pages, a reopen, a
// failed open, and openAside(), whose finished work is taken on by db(). A test file has to be in
// place before localDb() is first used, because that use opens it; resetServices() plays the part
// of a program restart.
enum class Start { Nothing, Version1File, Version2File, Version4File };

// With seeded set, kSeed goes into the file before the open. Without it the test checks that the
// tables are empty and returns early.
struct SchemaCase
{
    const char *name;
    Start start;
    bool seeded;
};

// ctest and failure messages name the case, not its bytes.

// Rows any schema version can hold: the columns added later are left out.
const QStringList kSeed = {
    QStringLiteral("INSERT INTO local_records VALUES"
                   " ('sales', '2', NULL, '{\"id\":2,\"n\":\"second\"}', 1),"
                   " ('sales', '1', '7', '{\"id\":1,\"n\":\"first\"}', 0),"
                   " ('customers', 'c1', NULL, '{\"id\":\"c1\"}', 0)"),
    QStringLiteral("INSERT INTO api_cache VALUES ('zr_acc_settings', '{\"currency\":\"ل.س\"}', 5)"),
    QStringLiteral("INSERT INTO sync_outbox (id, method, path, body, token, description, queued_at) VALUES"
                   " ('b', 'POST', '/b', NULL, NULL, NULL, 20),"
                   " ('a', 'PATCH', '/pharmacy-data/sales', '{\"delta\":1}', 'tokA', 'مزامنة sales', 10),"
                   " ('c', 'DELETE', '/c', '[1,2]', NULL, NULL, 20)"),
};

class OpenAndMigrate : public LocalDbTest, public ::testing::WithParamInterface<SchemaCase>
{
};

TEST_P(OpenAndMigrate, EndsAtTheCurrentSchemaWithEveryRowReadable)
{
    const SchemaCase &c = GetParam();
    if (c.start == Start::Version1File)
        createVersion1Database(dbPath(), c.seeded ? kSeed : QStringList());
    // The statements run in order, tables before the rows they hold, and user_version last, once
    // the tables match the number it states.
    if (c.start == Start::Version4File) {
        // Version 4 kept both tables with row numbers, a second index and
        // upload marks already written.
        createVersion1Database(dbPath(), c.seeded ? kSeed : QStringList());
        for (const char *sql :
             {"ALTER TABLE sync_outbox ADD COLUMN pharmacy_id TEXT",
              "ALTER TABLE sync_outbox ADD COLUMN auth_failed INTEGER NOT NULL DEFAULT 0",
              "CREATE TABLE damaged_rows (source TEXT NOT NULL, entity TEXT NOT NULL, record_id TEXT,"
              " position INTEGER, data TEXT, set_aside_at INTEGER NOT NULL)",
              "CREATE TABLE local_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
              "INSERT INTO local_meta (key, value) VALUES ('db_id', lower(hex(randomblob(16))))",
              "CREATE TABLE upload_marks (entity TEXT NOT NULL, record_id TEXT NOT NULL, pharmacy_id TEXT,"
              " base TEXT, deleted INTEGER NOT NULL DEFAULT 0, held INTEGER NOT NULL DEFAULT 0,"
              " made INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (entity, record_id))",
              "INSERT INTO upload_marks VALUES ('zr_acc_sales', '1', '7', '{\"id\":\"1\"}', 0, 1, 3)",
              "PRAGMA user_version = 4"})
            execSql(dbPath(), QString::fromUtf8(sql));
    }
    if (c.start == Start::Version2File) {
        // The schema as version 2 left it: no set-aside rows, no identity, no
        // upload marks.
        db::LocalDb::openAt(dbPath());
        // openAt() has just left a file at the current schema. Dropping the later tables and
        // setting the number back turns it into an older one; pharmacy_id and auth_failed stay in
        // sync_outbox.
        execSql(dbPath(), QStringLiteral("DROP TABLE damaged_rows"));
        execSql(dbPath(), QStringLiteral("DROP TABLE local_meta"));
        execSql(dbPath(), QStringLiteral("DROP TABLE upload_marks"));
        execSql(dbPath(), QStringLiteral("DROP TABLE pending_writes"));
        execSql(dbPath(), QStringLiteral("PRAGMA user_version = 2"));
        // The seed goes in after the tables are cut back. Its sync_outbox insert names its
        // columns, so it fits with or without the two added ones, while the local_records insert
        // relies on exactly five columns in this order.
        if (c.seeded)
            for (const QString &sql : kSeed)
                execSql(dbPath(), sql);
    }

    // db() returns with the upgrade already done, so the plain SQL below reads the finished schema
    // on the same connection.
    sqlite3 *handle = localDb().db();
    outbox().open(); // beside the database; it takes the old table's rows

    EXPECT_EQ(queryColumn(handle, QStringLiteral("PRAGMA user_version")),
              QStringList{QString::number(db::LocalDb::kSchemaVersion)});
    // An exact list also catches leftovers: a named index or a helper table surviving from an old
    // file would show up here. The filter hides the indexes SQLite creates itself for primary
    // keys.
    EXPECT_EQ(
        queryColumn(handle, QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'index')"
                                           " AND name NOT LIKE 'sqlite_autoindex%' ORDER BY name")),
        QStringList({"api_cache", "damaged_rows", "local_meta", "local_records", "pending_writes", "sync_outbox",
                     "upload_marks"}));
    EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT name FROM pragma_table_info('damaged_rows')")),
              QStringList({"source", "entity", "record_id", "position", "data", "set_aside_at"}));
    // The database's own identity: written once, 128 random bits.
    const QStringList identity =
        queryColumn(handle, QStringLiteral("SELECT value FROM local_meta WHERE key = 'db_id'"));
    // Ends the test when the row is missing, since first() must not be called on an empty list.
    // The 32 characters expected next are 16 bytes written in hex.
    ASSERT_EQ(identity.size(), 1);
    EXPECT_EQ(identity.first().size(), 32);
    EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT name FROM pragma_table_info('sync_outbox')")),
              QStringList({"id", "method", "path", "body", "token", "description", "queued_at", "pharmacy_id",
                           "auth_failed"}));
    EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT name FROM pragma_table_info('local_records')")),
              QStringList({"entity", "record_id", "pharmacy_id", "data", "updated_at"}));
    // The version 4 table begins with entity and ends with made. SQLite's ALTER TABLE cannot move
    // a column, so this order holds only if the upgrade built the table anew.
    EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT name FROM pragma_table_info('upload_marks')")),
              QStringList({"made", "entity", "record_id", "pharmacy_id", "base", "deleted", "held"}));
    // The records are kept by their key alone, whichever way the file came here.
    EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT wr FROM pragma_table_list WHERE name = 'local_records'")),
              QStringList{"1"});
    EXPECT_TRUE(QFileInfo(outboxPath()).isDir());
    // The rows were moved, not copied, so a later open finds nothing here to take a second time.
    EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT count(*) FROM sync_outbox")), QStringList{"0"});

    if (!c.seeded) {
        EXPECT_TRUE(localDb().loadEntityOrdered(QStringLiteral("sales")).isEmpty());
        EXPECT_EQ(outbox().count(), 0);
        return;
    }
    // The last seed column decides the order, not insertion: record 2 went in first with 1, record
    // 1 after it with 0, and record 1 is read first.
    EXPECT_EQ(text(localDb().loadEntityOrdered(QStringLiteral("sales"))),
              QStringLiteral(R"([{"id":1,"n":"first"},{"id":2,"n":"second"}])"));
    EXPECT_EQ(text(localDb().loadEntityOrdered(QStringLiteral("customers"))),
              QStringLiteral(R"([{"id":"c1"}])"));
    EXPECT_EQ(localDb().readCachedGet(QStringLiteral("zr_acc_settings")), json(R"({"currency":"ل.س"})"));
    // The mark went in with deleted 0, held 1 and made 3, and comes out as 011: the flags are
    // kept, but made is numbered again from 1.
    if (c.start == Start::Version4File) {
        EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT entity || '|' || record_id || '|' || pharmacy_id || '|'"
                                                     " || base || '|' || deleted || held || made FROM upload_marks")),
                  QStringList{QStringLiteral(R"(zr_acc_sales|1|7|{"id":"1"}|011)")});
    }

    // The old outbox rows, oldest first and equal times in insertion order.
    const QList<js::Record> items = outbox().queue();
    // Fatal, because at(0) below needs an item to exist.
    ASSERT_EQ(items.size(), 3);
    QStringList summary;
    for (const js::Record &item : items)
        summary << item.value(QLatin1StringView("path")).toString() + QLatin1Char(' ') +
                       text(item.value(QLatin1StringView("body"))) + QLatin1Char(' ') +
                       text(item.value(QLatin1StringView("token"))) + QLatin1Char(' ') +
                       text(item.value(QLatin1StringView("pharmacy_id"))) + QLatin1Char(' ') +
                       text(item.value(QLatin1StringView("auth_failed")));
    // The op_id added to the delta's body must equal the id of its own item, so the expected text
    // takes the id from the item read back.
    const QString opId = items.at(0).value(QLatin1StringView("id")).toString();
    // text() writes JSON: a string shows its quotes and a missing value reads null. The body is
    // itself a string holding JSON, which is why its inner quotes are escaped.
    EXPECT_EQ(summary,
              QStringList({
                  QStringLiteral(R"(/pharmacy-data/sales "{\"delta\":1,\"op_id\":\"%1\"}" "tokA" null 0)")
                      .arg(opId),
                  QStringLiteral("/b null null null 0"),
                  QStringLiteral("/c null null null 0"), // a body that is not an object is not sent
              }));
}

// The two cases without rows take the early return; the three with rows go on to the record and
// outbox checks.
INSTANTIATE_TEST_SUITE_P(LocalDb, OpenAndMigrate,
                         ::testing::Values(SchemaCase{"first_start", Start::Nothing, false},
                                           SchemaCase{"empty_version_1_file", Start::Version1File, false},
                                           SchemaCase{"version_1_file_with_rows", Start::Version1File, true},
                                           SchemaCase{"version_2_file_with_rows", Start::Version2File, true},
                                           SchemaCase{"version_4_file_with_rows", Start::Version4File, true}),
                         vamlor::test::CaseName());

using LocalDbOpen = LocalDbTest;

// dbstat is SQLite's virtual table with a row per page. Overflow pages hold the part of a row that
// does not fit in its b-tree page, so zero means each row is read without following a chain.
const QString kOverflowPages = QStringLiteral("SELECT count(*) FROM dbstat WHERE pagetype = 'overflow'");

TEST_F(LocalDbOpen, AVersion5FileIsRewrittenInLargerPagesWithEveryRowAndItsIdentity)
{
    writeVersion5Books(dbPath(), 40);
    // A fatal assertion inside a helper leaves only that helper, so the test has to ask and stop
    // itself.
    ASSERT_FALSE(HasFatalFailure());
    QStringList expected;
    for (int i = 1; i <= 40; ++i)
        expected.append(version5SaleRow(i));
    // These two checks prove the starting point. If the old file had large pages or no overflow
    // already, the checks after the open would pass without a rewrite.
    ASSERT_EQ(queryColumn(dbPath(), QStringLiteral("PRAGMA page_size")), QStringList{"4096"});
    ASSERT_NE(queryColumn(dbPath(), kOverflowPages), QStringList{"0"});

    sqlite3 *handle = localDb().db();

    EXPECT_EQ(queryColumn(handle, QStringLiteral("PRAGMA page_size")), QStringList{"16384"});
    EXPECT_EQ(queryColumn(handle, kOverflowPages), QStringList{"0"});
    // SQLite cannot change the page size of a file while it is in WAL mode, so the mode is checked
    // after the rewrite too.
    EXPECT_EQ(queryColumn(handle, QStringLiteral("PRAGMA journal_mode")), QStringList{"wal"});
    EXPECT_EQ(queryColumn(handle, QStringLiteral("PRAGMA user_version")),
              QStringList{QString::number(db::LocalDb::kSchemaVersion)});
    EXPECT_EQ(queryColumn(handle, QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
    // The same books: the marker beside the file still names this database.
    EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT value FROM local_meta WHERE key = 'db_id'")),
              QStringList{"feedfacefeedfacefeedfacefeedface"});
    // Comparing the joined text covers the content and the order of the 40 rows at once.
    EXPECT_EQ(text(localDb().loadEntityOrdered(QStringLiteral("sales"))),
              QLatin1Char('[') + expected.join(QLatin1Char(',')) + QLatin1Char(']'));
    EXPECT_EQ(localDb().loadUploadMarks().size(), 1);
    EXPECT_EQ(localDb().readCachedGet(QStringLiteral("zr_acc_settings")), json(R"({"currency":"ل.س"})"));

    // Written to, closed and opened again, the file stays as it is now.
    localDb().upsertRecords(QStringLiteral("sales"), js::List{json(R"({"id":41})")});
    // Closes the database, so the next lines read from a second open: 40 rows plus the one just
    // added make 41, still in large pages.
    resetServices();
    EXPECT_EQ(localDb().loadEntityOrdered(QStringLiteral("sales")).size(), 41);
    EXPECT_EQ(queryColumn(localDb().db(), QStringLiteral("PRAGMA page_size")), QStringList{"16384"});
}

TEST_F(LocalDbOpen, ANewFileKeepsRowsOfSeveralKilobytesInTheirPages)
{
    js::List rows;
    for (int i = 1; i <= 40; ++i)
        rows.append(json(version5SaleRow(i).toUtf8().constData()));
    localDb().upsertRecords(QStringLiteral("sales"), rows);
    // Writes may still be waiting in pending_writes. With no time limit they are applied first, so
    // the overflow count below is about rows in their own table.
    localDb().settleWithin(QDeadlineTimer(QDeadlineTimer::Forever));
    sqlite3 *handle = localDb().db();
    EXPECT_EQ(queryColumn(handle, QStringLiteral("PRAGMA page_size")), QStringList{"16384"});
    EXPECT_EQ(queryColumn(handle, QStringLiteral("PRAGMA journal_mode")), QStringList{"wal"});
    EXPECT_EQ(queryColumn(handle, kOverflowPages), QStringList{"0"});
}

// An upgrade step run again on a current file could fail or empty a table; the record order and
// the queued item would show it.
TEST_F(LocalDbOpen, ReopeningRunsNoStepTwiceAndKeepsTheRows)
{
    localDb().replaceEntity(QStringLiteral("sales"), jsonList(R"([{"id":"a"},{"id":"b"}])"));
    outbox().enqueue(QStringLiteral("POST"), QStringLiteral("/x"), js::Value(nullptr), std::nullopt,
                     std::nullopt, std::nullopt);
    resetServices();

    EXPECT_EQ(text(localDb().loadEntityOrdered(QStringLiteral("sales"))),
              QStringLiteral(R"([{"id":"a"},{"id":"b"}])"));
    EXPECT_EQ(outbox().count(), 1);
}

TEST_F(LocalDbOpen, AFailedOpenThrowsAndTheNextCallTriesAgain)
{
    // A folder where the file should be: SQLite cannot open it.
    ASSERT_TRUE(QDir().mkpath(dbPath()));
    // The failure must leave no half-open state behind, which isOpen() confirms, or the retry
    // below would have nothing to start from.
    EXPECT_THROW(localDb().db(), db::DbError);
    EXPECT_FALSE(localDb().isOpen());

    ASSERT_TRUE(QDir(dbPath()).removeRecursively());
    // Nothing is reset in between: the same object has to try the open again once the folder is
    // gone, not repeat its earlier failure.
    EXPECT_NE(localDb().db(), nullptr);
    EXPECT_TRUE(localDb().isOpen());
}

// No call to db() or open() comes before enqueue(), so the open has to happen inside it. The
// returned id must be the one stored with the item.
TEST_F(LocalDbOpen, QueueingOpensTheDatabaseAndTheOutboxFirst)
{
    ASSERT_FALSE(localDb().isOpen());
    const QString id =
        outbox().enqueue(QStringLiteral("POST"), QStringLiteral("/customers"), json(R"({"name":"x"})"),
                         QStringLiteral("t"), std::nullopt, QStringLiteral("7"));
    EXPECT_TRUE(localDb().isOpen());
    EXPECT_TRUE(QFileInfo::exists(dbPath()));
    ASSERT_EQ(outbox().count(), 1);
    EXPECT_EQ(outbox().queue().at(0).value(QLatin1StringView("id")).toString(), id);
}

} // namespace

namespace {

enum class Found { Nothing, Version5File, CurrentFile };

// The two flags are independent: one chooses how the test waits for the open, the other states
// whether the rewrite callback is expected.
struct AsideCase
{
    const char *name;
    Found found;
    bool takenByDbAtOnce; // db() called while the open is still under way
    bool toldOfRewrite;
};

class OpenAside : public LocalDbTest, public ::testing::WithParamInterface<AsideCase>
{
};

TEST_P(OpenAside, OpensOffThisThreadAndSaysWhenTheFileIsRewritten)
{
    const AsideCase &c = GetParam();
    if (c.found == Found::Version5File) {
        writeVersion5Books(dbPath(), 40);
        ASSERT_FALSE(HasFatalFailure());
    } else if (c.found == Found::CurrentFile) {
        // Using the service once creates a current file with two rows; the reset closes it so that
        // openAside() has something to open.
        localDb().replaceEntity(QStringLiteral("sales"), jsonList(R"([{"id":1},{"id":2}])"));
        resetServices();
    }
    const Qt::HANDLE thisThread = QThread::currentThreadId();
    int told = 0;
    Qt::HANDLE toldOn = nullptr;
    // The callback writes to locals by reference, so it has to run before this test returns; the
    // event processing further down sees to that.
    QFuture<void> opening = localDb().openAside([&] {
        ++told;
        toldOn = QThread::currentThreadId();
    });
    // Pumping events instead of blocking lets a notice queued for this thread arrive while the
    // open is still running.
    if (!c.takenByDbAtOnce) {
        while (!opening.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_FALSE(localDb().isOpen()) << "taken on by the next call only";
    }
    // When the open is still under way, db() has to wait for it and take its result. A second open
    // of its own could rewrite the file or tell the caller twice.
    sqlite3 *handle = localDb().db();
    ASSERT_TRUE(localDb().isOpen());
    // In the case taken at once no events have run since openAside(), so a queued notice is
    // delivered only here, ahead of the count.
    QCoreApplication::processEvents();

    EXPECT_EQ(told, c.toldOfRewrite ? 1 : 0);
    if (told)
        EXPECT_EQ(toldOn, thisThread) << "told on the thread that asked";
    EXPECT_EQ(queryColumn(handle, QStringLiteral("PRAGMA page_size")), QStringList{"16384"});
    EXPECT_EQ(queryColumn(handle, QStringLiteral("PRAGMA user_version")),
              QStringList{QString::number(db::LocalDb::kSchemaVersion)});
    const qsizetype rows = c.found == Found::Version5File ? 40 : c.found == Found::CurrentFile ? 2 : 0;
    EXPECT_EQ(localDb().loadEntityOrdered(QStringLiteral("sales")).size(), rows);
    // Asked again once open: nothing more happens.
    EXPECT_TRUE(localDb().openAside({}).isFinished());
    // The same handle shows that the extra openAside() did not replace the connection.
    EXPECT_EQ(localDb().db(), handle);
}

// A new or current file needs no rewrite and stays silent. The version 5 file is opened both ways,
// since its notice must arrive once in either.
INSTANTIATE_TEST_SUITE_P(LocalDb, OpenAside,
                         ::testing::Values(AsideCase{"new_file", Found::Nothing, false, false},
                                           AsideCase{"current_file", Found::CurrentFile, false, false},
                                           AsideCase{"version_5_file", Found::Version5File, false, true},
                                           AsideCase{"version_5_file_taken_at_once", Found::Version5File, true,
                                                     true}),
                         vamlor::test::CaseName());

TEST_F(LocalDbOpen, AFailedOpenAsideThrowsAndTheNextOpenTriesAgain)
{
    ASSERT_TRUE(QDir().mkpath(dbPath()));
    QFuture<void> failing = localDb().openAside({});
    // waitForFinished() rethrows on this thread the exception the open ended with, so a failure
    // aside reaches the caller as DbError, as it does from db().
    EXPECT_THROW(failing.waitForFinished(), db::DbError);
    EXPECT_FALSE(localDb().isOpen());

    ASSERT_TRUE(QDir(dbPath()).removeRecursively());
    QFuture<void> again = localDb().openAside({});
    again.waitForFinished();
    // The finished future alone does not make the database open; this call takes the connection
    // on, and isOpen() turns true after it.
    EXPECT_NE(localDb().db(), nullptr);
    EXPECT_TRUE(localDb().isOpen());
}

} // namespace
