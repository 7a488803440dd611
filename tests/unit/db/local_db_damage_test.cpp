// Damage found when the books are opened and loaded: unreadable rows and maps
// are set aside with their raw text while the rest loads; a database that is
// missing, emptied or replaced where this computer had books, or that cannot
// be opened, is refused and left exactly as it was.

#include "local_db_fixture.h"
#include "sqlite_fixture.h"

#include "core/db/books_marker.h"
#include "core/db/books_unavailable.h"
#include "core/db/last_operation_record.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>

using namespace vamlor;
using namespace vamlor::test;

namespace {

const QString kSalesEntity = QStringLiteral("sales");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString ids(const js::List &records)
{
    QStringList out;
    for (const js::Value &r : records)
        out << r.toMap().value(QLatin1StringView("id")).toString();
    return out.join(QLatin1Char(','));
}

struct RowCase
{
    const char *name;
    const char *stored; // the text of the damaged row
};

class DamagedRow : public LocalDbTest, public ::testing::WithParamInterface<RowCase>
{
};

TEST_P(DamagedRow, IsSetAsideWithItsRawTextAndTheRestLoads)
{
    localDb().replaceEntity(kSalesEntity, jsonList(R"([{"id":"a"},{"id":"b"},{"id":"c"}])"));
    sqlite3 *handle = localDb().db();
    {
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(handle, "UPDATE local_records SET data = ?1 WHERE record_id = 'b'", -1, &stmt,
                                     nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(stmt, 1, GetParam().stored, -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }

    EXPECT_EQ(ids(localDb().loadEntityOrdered(kSalesEntity)), QStringLiteral("a,c"));

    EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT source || '|' || entity || '|' || record_id || '|' ||"
                                                 " position || '|' || set_aside_at FROM damaged_rows")),
              QStringList{QStringLiteral("local_records|sales|b|1|%1").arg(clock_.nowMs())});
    EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT data FROM damaged_rows")),
              QStringList{QString::fromUtf8(GetParam().stored)});
    const QList<db::LocalDb::SetAsideRow> report = localDb().takeSetAsideReport();
    ASSERT_EQ(report.size(), 1);
    EXPECT_EQ(report.first().entity, kSalesEntity);
    EXPECT_EQ(report.first().recordId, std::optional<QString>(QStringLiteral("b")));
    EXPECT_EQ(report.first().position, std::optional<qint64>(1));
    EXPECT_TRUE(localDb().takeSetAsideReport().isEmpty()) << "taking the report empties it";

    // After a restart the row is no longer in the books, and not set aside twice.
    resetServices();
    EXPECT_EQ(ids(localDb().loadEntityOrdered(kSalesEntity)), QStringLiteral("a,c"));
    EXPECT_TRUE(localDb().takeSetAsideReport().isEmpty());
    EXPECT_EQ(queryColumn(localDb().db(), QStringLiteral("SELECT count(*) FROM damaged_rows")),
              QStringList{QStringLiteral("1")});
}

INSTANTIATE_TEST_SUITE_P(LocalDb, DamagedRow,
                         ::testing::Values(RowCase{"not_json", "not json"}, RowCase{"cut_short", R"({"id":"b",)"},
                                           RowCase{"json_list", R"([{"id":"b"}])"},
                                           RowCase{"json_number", "12"}, RowCase{"empty", ""}),
                         vamlor::test::CaseName());

using CachedMap = LocalDbTest;

TEST_F(CachedMap, AnUnreadableMapIsSetAsideAndReadsAsNone)
{
    sqlite3 *handle = localDb().db();
    execSql(handle, QStringLiteral("INSERT INTO api_cache VALUES ('zr_acc_settings', '{broken', 1),"
                                   " ('zr_acc_counters', '{\"1_sale\":4}', 1), ('zr_list', '[1]', 1)"));

    EXPECT_EQ(localDb().readCachedMap(QStringLiteral("zr_acc_settings")), std::nullopt);
    EXPECT_EQ(localDb().readCachedMap(QStringLiteral("zr_acc_counters")), json(R"({"1_sale":4})").toMap());
    EXPECT_EQ(localDb().readCachedMap(QStringLiteral("zr_list")), std::nullopt);
    EXPECT_EQ(localDb().readCachedMap(QStringLiteral("zr_missing")), std::nullopt);

    EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT source || '|' || entity || '|' || data FROM damaged_rows"
                                                 " ORDER BY rowid")),
              QStringList({"api_cache|zr_acc_settings|{broken", "api_cache|zr_list|[1]"}));
    EXPECT_EQ(queryColumn(handle, QStringLiteral("SELECT cache_key FROM api_cache ORDER BY cache_key")),
              QStringList{QStringLiteral("zr_acc_counters")});
    EXPECT_EQ(localDb().takeSetAsideReport().size(), 2);
}

// ---- The books marker: a database that is not the books this computer had.

QString markerPath(const TempDataFolder &folder)
{
    return folder.filePath(QStringLiteral("vamlor_local.books"));
}

struct OpenCase
{
    const char *name;
    // Done to the data folder between two runs of the program.
    std::function<void(const QString &dbPath)> damage;
    bool refused;
    db::BooksUnavailable::Kind kind;
};

void removeWal(const QString &dbPath)
{
    QFile::remove(dbPath + QStringLiteral("-wal"));
    QFile::remove(dbPath + QStringLiteral("-shm"));
}

class BooksAtOpen : public LocalDbTest, public ::testing::WithParamInterface<OpenCase>
{
protected:
    // A computer that has books: written in one run, seen at the next open.
    void haveBooks()
    {
        localDb().replaceEntity(kSalesEntity, jsonList(R"([{"id":"a","pharmacyId":"7"},{"id":"b","pharmacyId":"7"}])"));
        resetServices();
        localDb().db();
        resetServices();
    }
};

TEST_P(BooksAtOpen, RefusesWhatIsNotTheBooksAndKeepsTheFileAsItIs)
{
    const OpenCase &c = GetParam();
    haveBooks();
    c.damage(dbPath());
    const bool existed = QFileInfo::exists(dbPath());
    const QByteArray before = readAll(dbPath());

    if (!c.refused) {
        EXPECT_NO_THROW(localDb().db());
        return;
    }
    try {
        localDb().db();
        FAIL() << "the database was opened";
    } catch (const db::BooksUnavailable &e) {
        EXPECT_EQ(e.kind(), c.kind) << e.what();
        EXPECT_EQ(e.path(), dbPath());
    }
    EXPECT_FALSE(localDb().isOpen());
    EXPECT_EQ(QFileInfo::exists(dbPath()), existed) << "nothing is created in place of the books";
    EXPECT_EQ(readAll(dbPath()), before) << "nothing is written over what is left";
    EXPECT_FALSE(QFileInfo::exists(dbPath() + QStringLiteral("-wal")));
    // Still refused at the next start.
    resetServices();
    EXPECT_THROW(localDb().db(), db::BooksUnavailable);
}

using Kind = db::BooksUnavailable::Kind;

INSTANTIATE_TEST_SUITE_P(
    LocalDb, BooksAtOpen,
    ::testing::Values(
        OpenCase{"emptied_to_0_bytes",
                 [](const QString &path) {
                     removeWal(path);
                     writeAll(path, {});
                 },
                 true, Kind::Missing},
        OpenCase{"deleted",
                 [](const QString &path) {
                     removeWal(path);
                     QFile::remove(path);
                 },
                 true, Kind::Missing},
        OpenCase{"replaced_by_new_empty_books",
                 [](const QString &path) {
                     removeWal(path);
                     QFile::remove(path);
                     db::LocalDb::openAt(path); // another identity, no rows
                     removeWal(path);
                 },
                 true, Kind::Missing},
        OpenCase{"not_a_database",
                 [](const QString &path) {
                     removeWal(path);
                     writeAll(path, QByteArray(8192, 'x'));
                 },
                 true, Kind::CannotOpen},
        // A newer program's books: its tables may mean what this one does not
        // know, so they are neither read nor written.
        OpenCase{"schema_from_a_newer_program",
                 [](const QString &path) {
                     execSql(path,
                             QStringLiteral("PRAGMA user_version = %1").arg(db::LocalDb::kSchemaVersion + 1));
                 },
                 true, Kind::NewerSchema},
        // Our own purge empties the same database: nothing is wrong.
        OpenCase{"emptied_by_the_program",
                 [](const QString &path) { execSql(path, QStringLiteral("DELETE FROM local_records")); },
                 false, Kind::Missing},
        // Another database that holds books (a copy put back by hand) is used.
        OpenCase{"replaced_by_other_books",
                 [](const QString &path) {
                     removeWal(path);
                     QFile::remove(path);
                     db::LocalDb::openAt(path);
                     execSql(path, QStringLiteral("INSERT INTO local_records VALUES ('sales', 'z', NULL, '{\"id\":\"z\"}', 0)"));
                 },
                 false, Kind::Missing}),
    vamlor::test::CaseName());

TEST_F(LocalDbTest, AFirstStartWithoutMarkerCreatesTheBooksEvenOverAnEmptyFile)
{
    writeAll(dbPath(), {});
    EXPECT_NO_THROW(localDb().db());
    EXPECT_TRUE(QFileInfo::exists(markerPath(folder_)));
}

TEST_F(LocalDbTest, SettingTheFileAsideKeepsItAndStartsNewBooks)
{
    localDb().replaceEntity(kSalesEntity, jsonList(R"([{"id":"a"}])"));
    resetServices();
    localDb().db();
    resetServices();
    writeAll(dbPath(), QByteArray(4096, 'x'));
    EXPECT_THROW(localDb().db(), db::BooksUnavailable);

    const QString kept = localDb().setAsideDatabase();

    EXPECT_TRUE(kept.startsWith(dbPath() + QStringLiteral(".damaged-"))) << kept.toStdString();
    EXPECT_EQ(readAll(kept), QByteArray(4096, 'x'));
    EXPECT_NO_THROW(localDb().db());
    EXPECT_TRUE(localDb().loadEntityOrdered(kSalesEntity).isEmpty());
    // The new books count as this computer's from now on.
    resetServices();
    EXPECT_NO_THROW(localDb().db());
}

} // namespace

namespace {

TEST_F(LocalDbTest, BooksOfTheFirstSessionAreMissedIfTheFileIsEmptiedBeforeAnyRestart)
{
    // The first operation that leaves books behind tells the marker at once.
    localDb().beginOperation();
    localDb().upsertRecords(QStringLiteral("sales"), jsonList(R"([{"id":"a","pharmacyId":"7"}])"));
    localDb().commitOperation();
    resetServices();
    QFile::remove(dbPath() + QStringLiteral("-wal"));
    QFile::remove(dbPath() + QStringLiteral("-shm"));
    QFile file(dbPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    EXPECT_THROW(localDb().db(), db::BooksUnavailable);
}

} // namespace

namespace {

// An operation that does not wait for the disk may be taken back by a
// crash: the marker must never name it, or the books would then be set
// aside as cut short. The next operation that waits names both.
// The last operation named beside the books: by the marker, or in place
// beside it.
qint64 lastNamed(const TempDataFolder &folder)
{
    const std::optional<db::BooksMarker> marker = db::BooksMarkerFile::read(markerPath(folder));
    if (!marker)
        return 0;
    return std::max(marker->lastOperation,
                    db::LastOperationRecord::read(folder.filePath(QStringLiteral("vamlor_local.last")), marker->dbId));
}

TEST_F(LocalDbTest, AnOperationThatDoesNotWaitForTheDiskIsNotNamedByTheMarker)
{
    const auto operation = [this](const char *id, bool waits) {
        if (!waits)
            localDb().setNextOperationWaitsForDisk(false); // that operation only
        localDb().beginOperation();
        localDb().upsertRecords(QStringLiteral("sales"),
                                js::List{json(QStringLiteral(R"({"id":"%1"})").arg(QLatin1StringView(id)).toUtf8().constData())});
        localDb().commitOperation();
    };
    operation("a", true);
    resetServices();
    const qint64 afterA = lastNamed(folder_);
    ASSERT_GT(afterA, 0);

    operation("b", false);
    EXPECT_EQ(queryColumn(localDb().db(), QStringLiteral("PRAGMA synchronous")), QStringList{"2"})
        << "later operations wait for the disk again";
    resetServices();
    EXPECT_EQ(lastNamed(folder_), afterA);
    EXPECT_EQ(localDb().loadEntityOrdered(QStringLiteral("sales")).size(), 2);

    operation("c", true);
    resetServices();
    EXPECT_EQ(lastNamed(folder_), afterA + 2);
    EXPECT_EQ(localDb().loadEntityOrdered(QStringLiteral("sales")).size(), 3);
}

} // namespace
