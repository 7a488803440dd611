// The write-ahead log of the books: SQLite reads a damaged or cut log only up
// to the damage and says nothing, so books opened from it would silently lack
// confirmed operations. Each operation is named beside the books before it
// returns; books found short of the last one named are refused, and the
// database and its log are moved aside untouched. A sound log (after a kill,
// after a checkpoint), or one that lost only what was never confirmed, opens
// as it always did.

#include "local_db_fixture.h"
#include "sqlite_fixture.h"

#include "core/db/books_unavailable.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <functional>
#include <ostream>

using namespace vamlor;
using namespace vamlor::test;

namespace {

const QString kLoggedSales = QStringLiteral("sales");
constexpr int kOperations = 7;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The log's frames: a 32-byte header (the page size big-endian at byte 8),
// then per page a 24-byte frame header and the page. Read from the file: a
// connection to the database would copy the log into it when it closes.
qint64 frameSize(const QString &wal)
{
    const QByteArray header = fileBytes(wal).left(12);
    if (header.size() < 12)
        return 0;
    const auto byte = [&](int i) { return qint64(quint8(header.at(i))); };
    return 24 + (byte(8) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11));
}

struct LogCase
{
    const char *name;
    // Done to the log between the operations and the next start.
    std::function<void(const QString &wal, qint64 frames)> damage;
    int checkpointAfter; // the log copied into the file after this operation (0: never)
    // The kill came after the last commit but before it was named: the
    // files beside the books are as they were before the last operation.
    bool killedBeforeNamed;
    int salesOpened; // 0: refused
};

class LogAtOpen : public LocalDbTest, public ::testing::WithParamInterface<LogCase>
{
protected:
    // Seven sales, one operation each, left as a kill leaves them: the
    // files as they are when the last operation returns (or, killed before
    // it was named, the files beside the books as they were before it), and
    // the connection gone without copying its log into the file.
    void sellAndDie(int checkpointAfter, bool killedBeforeNamed)
    {
        Snapshot beside;
        for (int i = 1; i <= kOperations; ++i) {
            if (i == kOperations && killedBeforeNamed)
                beside = besideTheBooks();
            localDb().beginOperation();
            localDb().upsertRecords(kLoggedSales, js::List{json(QStringLiteral(R"({"id":"s%1","pharmacyId":"7"})")
                                                              .arg(i)
                                                              .toUtf8()
                                                              .constData())});
            localDb().commitOperation();
            if (i == checkpointAfter) {
                ASSERT_EQ(sqlite3_wal_checkpoint_v2(localDb().db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                                    nullptr),
                          SQLITE_OK);
            }
        }
        if (!killedBeforeNamed)
            beside = besideTheBooks();
        ASSERT_EQ(sqlite3_db_config(localDb().db(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        resetServices();
        // Nothing written after the kill: work still under way elsewhere
        // in the process when it ended is undone.
        for (auto it = beside.cbegin(); it != beside.cend(); ++it)
            writeAll(it.key(), it.value());
        ASSERT_GT(QFileInfo(wal()).size(), 32) << "the operations are still in the log";
    }
    QString wal() const { return dbPath() + QStringLiteral("-wal"); }

private:
    using Snapshot = QHash<QString, QByteArray>;
    Snapshot besideTheBooks() const
    {
        Snapshot files;
        for (const char *name : {"vamlor_local.books", "vamlor_local.last"})
            files.insert(folder_.filePath(QLatin1StringView(name)), fileBytes(folder_.filePath(QLatin1StringView(name))));
        return files;
    }
    static void writeAll(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
};

TEST_P(LogAtOpen, BooksShortOfTheLastOperationAreRefusedAndKeptAside)
{
    const LogCase &c = GetParam();
    sellAndDie(c.checkpointAfter, c.killedBeforeNamed);
    ASSERT_GT(frameSize(wal()), 24);
    const qint64 frames = (QFileInfo(wal()).size() - 32) / frameSize(wal());
    ASSERT_GE(frames, 1);
    if (c.damage)
        c.damage(wal(), frames);
    const QByteArray dbBefore = fileBytes(dbPath());
    const QByteArray walBefore = fileBytes(wal());

    if (c.salesOpened > 0) {
        ASSERT_NO_THROW(localDb().db());
        EXPECT_EQ(localDb().loadEntityOrdered(kLoggedSales).size(), c.salesOpened);
        resetServices();
        EXPECT_NO_THROW(localDb().db()) << "no alarm at the start after either";
        return;
    }
    QString kept;
    try {
        localDb().db();
        FAIL() << "books short of their last operation were opened";
    } catch (const db::BooksUnavailable &e) {
        EXPECT_EQ(e.kind(), db::BooksUnavailable::Kind::Incomplete) << e.what();
        kept = e.path();
    }
    EXPECT_FALSE(localDb().isOpen());
    // The file and its log are kept together, byte for byte, under a new name.
    EXPECT_TRUE(kept.startsWith(dbPath() + QStringLiteral(".damaged-"))) << kept.toStdString();
    EXPECT_EQ(fileBytes(kept), dbBefore);
    EXPECT_EQ(fileBytes(kept + QStringLiteral("-wal")), walBefore);
    EXPECT_FALSE(QFileInfo::exists(dbPath()));
    EXPECT_FALSE(QFileInfo::exists(wal()));

    // Nothing is created in their place until the user chooses new books.
    resetServices();
    EXPECT_THROW(localDb().db(), db::BooksUnavailable);
    EXPECT_FALSE(QFileInfo::exists(dbPath()));
    localDb().setAsideDatabase();
    EXPECT_NO_THROW(localDb().db());
    EXPECT_TRUE(localDb().loadEntityOrdered(kLoggedSales).isEmpty());
}

void overwrite(const QString &path, qint64 at, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(at));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void removeLog(const QString &wal)
{
    ASSERT_TRUE(QFile::remove(wal));
    QFile::remove(wal.chopped(4) + QStringLiteral("-shm"));
}

// The log after a checkpoint that left only the last operation in it.
constexpr int kAllButTheLast = kOperations - 1;

INSTANTIATE_TEST_SUITE_P(
    LocalDb, LogAtOpen,
    ::testing::Values(
        LogCase{"garbled_in_the_middle",
                [](const QString &wal, qint64 frames) {
                    overwrite(wal, 32 + frames / 2 * frameSize(wal) + 24 + 200, QByteArray(64, '\x55'));
                },
                0, false, 0},
        LogCase{"cut", [](const QString &wal, qint64 frames) {
                    ASSERT_TRUE(QFile::resize(wal, 32 + frames / 2 * frameSize(wal) + 100));
                },
                0, false, 0},
        // Only the last operation is lost: the one the cashier saw last.
        LogCase{"last_frame_cut",
                [](const QString &wal, qint64 frames) {
                    ASSERT_TRUE(QFile::resize(wal, 32 + (frames - 1) * frameSize(wal)));
                },
                0, false, 0},
        LogCase{"sound_after_a_kill", {}, 0, false, kOperations},
        LogCase{"sound_after_a_checkpoint_midway", {}, 3, false, kOperations},
        // The operations before the checkpoint are in the file itself: the
        // log holds only the later ones, and cutting it still loses them.
        LogCase{"cut_after_a_checkpoint_midway",
                [](const QString &wal, qint64) { ASSERT_TRUE(QFile::resize(wal, 32)); }, 3, false, 0},
        LogCase{"cut_after_a_checkpoint", [](const QString &wal, qint64) { ASSERT_TRUE(QFile::resize(wal, 32)); },
                kAllButTheLast, false, 0},
        LogCase{"deleted_after_a_checkpoint", [](const QString &wal, qint64) { removeLog(wal); }, kAllButTheLast,
                false, 0},
        // Killed during the last commit, or after it and before it was
        // named: that operation was never reported saved, and books without
        // it are whole.
        LogCase{"last_frame_cut_before_it_was_named",
                [](const QString &wal, qint64 frames) {
                    ASSERT_TRUE(QFile::resize(wal, 32 + (frames - 1) * frameSize(wal)));
                },
                0, true, kOperations - 1},
        LogCase{"deleted_after_a_checkpoint_before_the_last_was_named",
                [](const QString &wal, qint64) { removeLog(wal); }, kAllButTheLast, true, kOperations - 1},
        LogCase{"sound_before_the_last_was_named", {}, 0, true, kOperations}),
    vamlor::test::CaseName());

TEST_F(LocalDbTest, AClosedDatabaseOpensAgainWhateverItsOperationsCount)
{
    // Closing copies the log into the file; the number stays with the books
    // once their kept writes are applied (a load applies them).
    for (int i = 0; i < 3; ++i) {
        localDb().beginOperation();
        localDb().upsertRecords(kLoggedSales, jsonList(R"([{"id":"a"}])"));
        localDb().commitOperation();
        EXPECT_EQ(localDb().loadEntityOrdered(kLoggedSales).size(), 1);
        resetServices();
        ASSERT_NO_THROW(localDb().db()) << "start " << i;
    }
}

} // namespace
