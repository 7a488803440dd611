#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include "core/platform/data_folder_lock.h"
#include "support/version5_books.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

struct ProgramRun
{
    int exitCode = -1;
    QString out;
};

// The real program on the offscreen platform: it starts in order, reports the
// first page shown in the "VAMLOR" window and quits (--smoke-test).
ProgramRun runProgram(const QString &dataDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VAMLOR_DATA_DIR"), dataDir);
    // Nothing listens there: the sync engine and the updater reach no server.
    env.insert(QStringLiteral("VAMLOR_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9/api"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VAMLOR_PROGRAM), {QStringLiteral("--smoke-test")});
    ProgramRun run;
    if (!program.waitForStarted(30000) || !program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        run.out = QStringLiteral("the program did not start or did not quit after its first page");
        return run;
    }
    run.out = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    return run;
}

QString dbPath(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("vamlor_local.db"));
}

void sql(const QString &dir, const char *statement)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath(dir)).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, statement, nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

QStringList column(const QString &dir, const char *query)
{
    QStringList out;
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(dbPath(dir)).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, query, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// The same, read as a program opening the file reads it: a journal a kill
// left beside it is rolled back first.
QStringList columnAsOpened(const QString &dir, const char *query)
{
    QStringList out;
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(dbPath(dir)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, query, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Earlier runs of the program leave books with a sale in them.
void haveBooksWithOneSale(const QString &dir)
{
    ASSERT_EQ(runProgram(dir).exitCode, 0);
    sql(dir, "INSERT INTO local_records VALUES ('sales', 's1', '7', '{\"id\":\"s1\",\"pharmacyId\":\"7\"}', 0)");
    ASSERT_EQ(runProgram(dir).exitCode, 0); // sees the books
}

struct SmokeCase
{
    const char *name;
    std::function<void(const QString &dir)> before; // earlier runs, damage
    const char *firstPage;
    bool localDbFailed;
    std::function<void(const QString &dir, const QString &out)> check;
};

class SmokeStart : public ::testing::TestWithParam<SmokeCase>
{
};

TEST_P(SmokeStart, OpensTheRightFirstPageAndKeepsWhatIsDamaged)
{
    const SmokeCase &c = GetParam();
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    c.before(data.path());
    if (HasFatalFailure())
        return;

    const ProgramRun run = runProgram(data.path());

    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("SMOKE TEST: VAMLOR ") + QLatin1String(c.firstPage)))
        << run.out.toStdString();
    EXPECT_EQ(run.out.contains(QStringLiteral("LOCALDB FAILED: ")), c.localDbFailed) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("SYNC START FAILED: "))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("UNCAUGHT: "))) << run.out.toStdString();
    if (c.check)
        c.check(data.path(), run.out);
}

const char *const kSplash = "/splash";
const char *const kBooksPage = "/books-unavailable";

INSTANTIATE_TEST_SUITE_P(
    Program, SmokeStart,
    ::testing::Values(
        SmokeCase{"database_opens", [](const QString &) {}, kSplash, false, {}},
        // A folder where the file should be: SQLite cannot open it. No books
        // are loaded and no sync starts: the books page opens instead.
        SmokeCase{"database_cannot_open",
                  [](const QString &dir) { ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("vamlor_local.db"))); },
                  kBooksPage, true,
                  [](const QString &dir, const QString &) {
                      EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("outbox"))))
                          << "nothing past the database was opened";
                  }},
        // The books were emptied to 0 bytes between two runs: the file stays
        // as it is and the books page opens; nothing opens it as new books.
        SmokeCase{"books_emptied_to_0_bytes",
                  [](const QString &dir) {
                      haveBooksWithOneSale(dir);
                      QFile::remove(dbPath(dir) + QStringLiteral("-wal"));
                      QFile::remove(dbPath(dir) + QStringLiteral("-shm"));
                      writeAll(dbPath(dir), {});
                  },
                  kBooksPage, true,
                  [](const QString &dir, const QString &) {
                      EXPECT_EQ(QFileInfo(dbPath(dir)).size(), 0);
                      EXPECT_FALSE(QFileInfo::exists(dbPath(dir) + QStringLiteral("-wal")));
                  }},
        SmokeCase{"books_deleted",
                  [](const QString &dir) {
                      haveBooksWithOneSale(dir);
                      QFile::remove(dbPath(dir) + QStringLiteral("-wal"));
                      QFile::remove(dbPath(dir) + QStringLiteral("-shm"));
                      QFile::remove(dbPath(dir));
                  },
                  kBooksPage, true,
                  [](const QString &dir, const QString &) { EXPECT_FALSE(QFileInfo::exists(dbPath(dir))); }},
        // One unreadable row: set aside with its raw text, the rest loads.
        SmokeCase{"one_row_not_json",
                  [](const QString &dir) {
                      haveBooksWithOneSale(dir);
                      sql(dir, "INSERT INTO local_records VALUES ('sales', 's2', '7', 'not json', 1)");
                  },
                  kSplash, false,
                  [](const QString &dir, const QString &out) {
                      EXPECT_TRUE(out.contains(QStringLiteral("of sales are not JSON objects"))) << out.toStdString();
                      EXPECT_EQ(column(dir, "SELECT record_id FROM local_records"), QStringList{QStringLiteral("s1")});
                      EXPECT_EQ(column(dir, "SELECT entity || ' ' || record_id || ' ' || position || ' ' || data"
                                            " FROM damaged_rows"),
                                QStringList{QStringLiteral("sales s2 1 not json")});
                  }},
        // A garbled preferences file is kept aside, not written over.
        SmokeCase{"garbled_preferences",
                  [](const QString &dir) {
                      writeAll(QDir(dir).filePath(QStringLiteral("prefs.json")), "{\"zr_device_id\":\"d\x01");
                  },
                  kSplash, false,
                  [](const QString &dir, const QString &out) {
                      EXPECT_TRUE(out.contains(QStringLiteral("PREFS DAMAGED: "))) << out.toStdString();
                      const QStringList kept =
                          QDir(dir).entryList({QStringLiteral("prefs.json.damaged-*")}, QDir::Files);
                      ASSERT_EQ(kept.size(), 1);
                      EXPECT_EQ(readAll(QDir(dir).filePath(kept.first())), QByteArray("{\"zr_device_id\":\"d\x01"));
                  }}),
    vamlor::test::CaseName());

// Every file of a folder with its bytes and its time of change.
QStringList folderState(const QString &dir)
{
    QStringList state;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        state << QDir(dir).relativeFilePath(info.filePath()) + QLatin1Char(' ') +
                     QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char(' ') +
                     QString::fromLatin1(readAll(info.filePath()).toBase64());
    }
    state.sort();
    return state;
}

// The data folder belongs to one running program: a second copy started on
// it says so and ends, having written nothing there.
TEST(SecondCopy, IsRefusedAndWritesNothing)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    haveBooksWithOneSale(data.path());
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The running program's lock, as it takes it.
    const vamlor::platform::DataFolderLock running(data.path());
    ASSERT_FALSE(running.heldElsewhere());
    const QStringList before = folderState(data.path());

    const ProgramRun run = runProgram(data.path());

    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("البرنامج مفتوح بالفعل على هذا الحاسوب"))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("SMOKE TEST: "))) << run.out.toStdString();
    EXPECT_EQ(folderState(data.path()), before);
}

// A program killed while it runs leaves its lock behind: the next start
// takes it over.
TEST(SecondCopy, TheLockOfAKilledProgramIsTakenOver)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    haveBooksWithOneSale(data.path());
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QString lock = vamlor::platform::DataFolderLock::lockPath(data.path());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VAMLOR_DATA_DIR"), data.path());
    env.insert(QStringLiteral("VAMLOR_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9/api"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VAMLOR_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(30000));
    // Until the program holds the folder (its pid in the lock).
    const QByteArray holder = QByteArray::number(program.processId()) + QByteArray("\n");
    QElapsedTimer waited;
    waited.start();
    while (!readAll(lock).startsWith(holder) && program.state() == QProcess::Running && waited.elapsed() < 60000)
        QThread::usleep(1000);
    ASSERT_TRUE(readAll(lock).startsWith(holder));
    program.kill();
    ASSERT_TRUE(program.waitForFinished(30000));
    ASSERT_TRUE(QFileInfo::exists(lock)) << "a killed program leaves its lock";

    const ProgramRun run = runProgram(data.path());

    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("SMOKE TEST: VAMLOR /splash"))) << run.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(lock)) << "the lock goes with the program that ended";
}

// The one-time rewrite of an older file into larger pages, killed part-way
// again and again: after every kill the file holds every row, whole, and a
// start left alone finishes the rewrite.
TEST(RewriteKilled, EveryRowSurvivesAKillDuringTheRewrite)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    constexpr int kSales = 20'000;
    vamlor::test::writeVersion5Books(dbPath(data.path()), kSales);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const char *kRows = "SELECT count(*) || ' ' || sum(length(data)) FROM local_records WHERE entity = 'sales'";
    const QStringList before = columnAsOpened(data.path(), kRows);
    ASSERT_EQ(before.size(), 1);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VAMLOR_DATA_DIR"), data.path());
    env.insert(QStringLiteral("VAMLOR_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9/api"));
    // The rewrite goes through a journal beside the file while it lasts.
    const QString journal = dbPath(data.path()) + QStringLiteral("-journal");
    // A loaded machine may let the rewrite end before a kill lands; then the
    // older file is written again and the rounds go on, until kills have
    // landed during the rewrite three times.
    int killedDuring = 0;
    for (int round = 0; round < 12 && killedDuring < 3; ++round) {
        if (columnAsOpened(data.path(), "PRAGMA page_size") == QStringList{"16384"}) {
            for (const QString &file : QDir(data.path()).entryList(QDir::Files))
                QFile::remove(data.filePath(file));
            vamlor::test::writeVersion5Books(dbPath(data.path()), kSales);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VAMLOR_PROGRAM), {QStringLiteral("--smoke-test")});
        ASSERT_TRUE(program.waitForStarted(30000));
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(journal) && program.state() == QProcess::Running && waited.elapsed() < 60000)
            QThread::usleep(200);
        // Later in the rewrite at each kill.
        QThread::usleep(unsigned(killedDuring) * 40'000);
        if (QFileInfo::exists(journal) && program.state() == QProcess::Running)
            ++killedDuring;
        program.kill();
        ASSERT_TRUE(program.waitForFinished(30000));

        EXPECT_EQ(columnAsOpened(data.path(), "PRAGMA integrity_check"), QStringList{"ok"}) << "round " << round;
        EXPECT_EQ(columnAsOpened(data.path(), kRows), before) << "round " << round;
    }
    EXPECT_GT(killedDuring, 0) << "no kill came during the rewrite";

    const ProgramRun run = runProgram(data.path());
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_EQ(columnAsOpened(data.path(), "PRAGMA page_size"), QStringList{"16384"});
    EXPECT_EQ(columnAsOpened(data.path(), kRows), before);
    EXPECT_EQ(columnAsOpened(data.path(), "SELECT data FROM local_records WHERE entity = 'sales' AND record_id = '777'"),
              QStringList{vamlor::test::version5SaleRow(777)});
}

} // namespace
