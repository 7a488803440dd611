/*
 * Runs the start-up steps against real database files in temporary folders, and checks which error
 * lines the toolkit handler marks. A test points the data folder at its own directory and sets the
 * load hook before it opens the local store. It then reads the recorded problem, the load counter
 * and the files on disk. Much of this state is global to the process, so the shared fixture resets
 * it around each test, and a test that registers engines of its own takes them out again.
 */
#include "core/backup/backup_engine.h"
#include "core/db/local_db.h"
#include "core/js/json.h"
#include "core/sync/outbox_store.h"
#include "core/sync/sync_engine.h"
#include "core/platform/data_folder.h"
#include "ui/app/console_log.h"
#include "ui/app/startup.h"
#include "ui/app/toolkit_error_handler.h"
#include "ui/screens/startup/books_rewrite_notice.h"

#include "support/version5_books.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>

namespace vamlor::ui {
namespace {

int g_storeLoads = 0;

QCoro::Task<> countingLoad()
{
    ++g_storeLoads;
    co_return;
}

// Counts before it throws, so a failed load still shows as one attempt.
QCoro::Task<> failingLoad()
{
    ++g_storeLoads;
    throw std::runtime_error("store cannot load");
    // Never reached, but its presence makes the function a coroutine: the exception is stored in
    // the task and rises where the task is awaited, not out of the call itself.
    co_return;
}

class StartupSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_storeLoads = 0;
        ConsoleLog::setSink([this](const QString &line) { lines_.append(line); });
        // Drops any database left from an earlier test, so that the next use opens the one in this
        // test's folder.
        db::LocalDb::resetForTests();
    }
    void TearDown() override
    {
        Startup::hooks() = StartupHooks{};
        Startup::booksProblem().reset();
        // The sink captures this fixture, so it is removed before the fixture is destroyed.
        ConsoleLog::setSink({});
        db::LocalDb::resetForTests();
        platform::DataFolder::setOverride({});
    }

    QStringList linesStartingWith(const char *prefix) const
    {
        QStringList found;
        for (const QString &line : lines_) {
            if (line.startsWith(QLatin1String(prefix)))
                found.append(line);
        }
        return found;
    }

    QStringList lines_;
};

// One row of the table below: what is made to go wrong, then what must follow. The loads field is
// the expected number of hook runs: 0 when the database does not open, and 1 when the load itself
// throws.
struct StoreCase
{
    const char *name;
    bool databaseOpens;
    bool loadFails;
    bool reported;
    int loads;
};

class LocalStoreStep : public StartupSteps, public ::testing::WithParamInterface<StoreCase>
{
};

TEST_P(LocalStoreStep, ReportsAFailureAndGoesOn)
{
    const StoreCase &c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform::DataFolder::setOverride(folder.path());
    // A folder where the database file should be cannot be opened as one.
    if (!c.databaseOpens) {
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("vamlor_local.db")));
    }
    Startup::hooks().accBootstrapLoad = c.loadFails ? &failingLoad : &countingLoad;

    QCoro::waitFor(Startup::openLocalStore());

    const QStringList failed = linesStartingWith(ConsoleLog::kLocalDbFailed);
    ASSERT_EQ(failed.size(), c.reported ? 1 : 0) << lines_.join(QLatin1Char('|')).toStdString();
    if (c.reported) {
        // The error, then the stack on the following lines.
        EXPECT_GT(failed.first().indexOf(QLatin1Char('\n')), int(qstrlen(ConsoleLog::kLocalDbFailed)));
        if (c.loadFails) {
            EXPECT_TRUE(failed.first().contains(QStringLiteral("store cannot load")));
        }
    }
    EXPECT_EQ(g_storeLoads, c.loads) << "the store is loaded only from an opened database";
    // What went wrong is kept for the books page, which opens instead of the
    // splash page and without the sync engine.
    ASSERT_EQ(Startup::booksProblem().has_value(), c.reported);
    if (c.reported) {
        // The recorded problem tells the two stages apart: LoadFailed means the database opened
        // and the hook threw, CannotOpen means the hook was never reached.
        EXPECT_EQ(Startup::booksProblem()->problem, c.loadFails ? models::BooksUnavailableModel::Problem::LoadFailed
                                                                : models::BooksUnavailableModel::Problem::CannotOpen);
    }
}

INSTANTIATE_TEST_SUITE_P(Startup, LocalStoreStep,
                         ::testing::Values(StoreCase{"database_opens", true, false, false, 1},
                                           StoreCase{"database_cannot_open", false, false, true, 0},
                                           StoreCase{"store_load_fails", true, true, true, 1}),
                         vamlor::test::CaseName());

// The books page's way out: with the books of this computer gone (the file
// emptied to 0 bytes), trying again changes nothing and starts nothing; the
// download moves the empty file aside, opens new books and only then starts
// the background work.
TEST_F(StartupSteps, TheBooksPageResumesStartUpOnlyOnceTheBooksOpen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform::DataFolder::setOverride(folder.path());
    const QString dbPath = QDir(folder.path()).filePath(QStringLiteral("vamlor_local.db"));
    {
        // Real books are made first, because the case under test is books that were here and are
        // gone, not a first start. SQLite opens a 0-byte file as a new empty database without an
        // error, so the Missing problem expected below cannot come from SQLite refusing the file.
        js::List sales;
        js::Record sale;
        sale.insert(QStringLiteral("id"), QStringLiteral("s1"));
        sales.append(sale);
        db::LocalDb::instance().replaceEntity(QStringLiteral("sales"), sales);
        db::LocalDb::resetForTests();
        db::LocalDb::instance().db(); // this computer now has books
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
        // The write-ahead log can hold committed pages that the main file lacks, so it goes too,
        // along with its shared-memory index; the emptied file is then all that remains.
        QFile::remove(dbPath + QStringLiteral("-wal"));
        QFile::remove(dbPath + QStringLiteral("-shm"));
        QFile file(dbPath);
        // Opening with Truncate is enough to empty the file; the handle closes at the end of this
        // block, before start-up opens the same path.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    sync::SyncEngine engine;
    backup::BackupEngine backups;
    sync::SyncEngine::setInstance(&engine);
    backup::BackupEngine::setInstance(&backups);
    Startup::hooks().accBootstrapLoad = &countingLoad;

    QCoro::waitFor(Startup::openLocalStore());
    ASSERT_TRUE(Startup::booksProblem().has_value());
    EXPECT_EQ(Startup::booksProblem()->problem, models::BooksUnavailableModel::Problem::Missing);

    // False is the plain retry. It returns the same problem, and the checks after it show that it
    // had no side effects: no backup scheduled, no load, and a file still 0 bytes long.
    const auto retried = QCoro::waitFor(Startup::resumeLocalStore(false));
    ASSERT_TRUE(retried.has_value());
    EXPECT_EQ(retried->problem, models::BooksUnavailableModel::Problem::Missing);
    EXPECT_FALSE(backups.isScheduled());
    EXPECT_EQ(g_storeLoads, 0);
    EXPECT_EQ(QFileInfo(dbPath).size(), 0);

    // True asks for the old file to be moved aside first. No returned value means that the books
    // are open.
    const auto downloaded = QCoro::waitFor(Startup::resumeLocalStore(true));
    EXPECT_FALSE(downloaded.has_value());
    EXPECT_FALSE(Startup::booksProblem().has_value());
    // The counter runs over the whole test, so 1 means that neither the first opening nor the
    // retry loaded the store.
    EXPECT_EQ(g_storeLoads, 1);
    EXPECT_TRUE(backups.isScheduled());
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("vamlor_local.db.damaged-*")}, QDir::Files).size(), 1);

    // Both engines are locals registered through global pointers. They are stopped and the
    // pointers cleared before they go out of scope, so nothing can reach a destroyed object.
    backups.stop();
    engine.stop();
    sync::SyncEngine::setInstance(nullptr);
    backup::BackupEngine::setInstance(nullptr);
    db::LocalDb::resetForTests();
    sync::OutboxStore::resetForTests();
}

// Confirmed operations lost with a cut write-ahead log: start-up loads
// nothing, starts nothing and opens the books page, the file and its log
// kept aside where the page says.
TEST_F(StartupSteps, BooksShortOfTheirCutLogOpenTheBooksPage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform::DataFolder::setOverride(folder.path());
    const QString dbPath = QDir(folder.path()).filePath(QStringLiteral("vamlor_local.db"));
    db::LocalDb &local = db::LocalDb::instance();
    // Each sale is its own committed operation, so these are writes the program has confirmed and
    // must not lose silently.
    for (int i = 0; i < 3; ++i) {
        js::Record sale;
        sale.insert(QStringLiteral("id"), QStringLiteral("s%1").arg(i));
        local.beginOperation();
        local.upsertRecords(QStringLiteral("sales"), js::List{sale});
        local.commitOperation();
    }
    // Gone as a kill leaves it, then the log cut to its header.
    ASSERT_EQ(sqlite3_db_config(local.db(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    // With the flag above set, closing does not copy the log into the main file and delete it.
    // Without it the three sales would move into the main file, and cutting the log would lose
    // nothing.
    db::LocalDb::resetForTests();
    sync::OutboxStore::resetForTests();
    // The log starts with a 32-byte header and its frames follow, so at this size no commit is
    // left in it although the file still exists.
    ASSERT_TRUE(QFile::resize(dbPath + QStringLiteral("-wal"), 32));
    Startup::hooks().accBootstrapLoad = &countingLoad;

    QCoro::waitFor(Startup::openLocalStore());

    ASSERT_TRUE(Startup::booksProblem().has_value());
    EXPECT_EQ(Startup::booksProblem()->problem, models::BooksUnavailableModel::Problem::Incomplete);
    EXPECT_EQ(g_storeLoads, 0);
    // The problem carries the path where the file was put, not the original one. The log lies
    // beside it under the same name plus -wal, still 32 bytes, and nothing new has been created at
    // the original path.
    const QString kept = Startup::booksProblem()->databasePath;
    EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    EXPECT_EQ(QFileInfo(kept + QStringLiteral("-wal")).size(), 32);
    EXPECT_FALSE(QFileInfo::exists(dbPath));
    sync::OutboxStore::resetForTests();
}

// Notes the texts of the rewrite notice each time it is shown.
class NoticeWatch : public QObject
{
public:
    // Installed on the application object, the filter sees events for all widgets, so it picks the
    // notice by object name. The label texts are copied at the Show event because the notice may
    // be gone by the time the test looks. Returning false lets the event go on to its target.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("booksRewriteNotice")) {
            for (const QLabel *label : watched->findChildren<QLabel *>())
                shown.append(label->text());
        }
        return false;
    }
    QStringList shown;
};

// An older file rewritten once at its first start: the rewrite runs while
// the event loop goes on, a window says so while it lasts, and the books
// open whole afterwards.
TEST_F(StartupSteps, AnOlderFileIsRewrittenWhileANoticeSaysSo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform::DataFolder::setOverride(folder.path());
    test::writeVersion5Books(QDir(folder.path()).filePath(QStringLiteral("vamlor_local.db")), 300);
    // A fatal failure inside the helper ends only the helper, so it is checked here to stop the
    // test from going on with an incomplete file.
    ASSERT_FALSE(HasFatalFailure());
    Startup::hooks().accBootstrapLoad = &countingLoad;
    NoticeWatch watch;
    qApp->installEventFilter(&watch);

    QCoro::waitFor(Startup::openLocalStore());
    qApp->removeEventFilter(&watch);

    EXPECT_FALSE(Startup::booksProblem().has_value());
    EXPECT_EQ(g_storeLoads, 1);
    EXPECT_TRUE(watch.shown.contains(BooksRewriteNotice::text())) << watch.shown.join(QLatin1Char('|')).toStdString();
    // The notice may be destroyed or merely hidden by now; either passes, and only one still on
    // screen fails.
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->objectName() == QLatin1String("booksRewriteNotice") && window->isVisible());
    db::LocalDb &local = db::LocalDb::instance();
    EXPECT_EQ(local.loadEntityOrdered(QStringLiteral("sales")).size(), 300);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(local.db(), "PRAGMA page_size", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // SQLite sets a file's page size when it creates the file, and changing it later takes a
    // rebuild of the whole file. The value read here therefore belongs to the file as it now
    // stands.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 16384);
    // An unfinalized statement keeps an SQLite connection from closing fully, so it is released
    // before TearDown resets the database.
    sqlite3_finalize(stmt);
    sync::OutboxStore::resetForTests();
}

// A file already in its current form opens without the notice.
TEST_F(StartupSteps, ACurrentFileOpensWithoutTheNotice)
{
    // The folder starts empty, so the file is created by this same opening and is already in its
    // current form.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform::DataFolder::setOverride(folder.path());
    Startup::hooks().accBootstrapLoad = &countingLoad;
    NoticeWatch watch;
    qApp->installEventFilter(&watch);

    QCoro::waitFor(Startup::openLocalStore());
    qApp->removeEventFilter(&watch);

    EXPECT_FALSE(Startup::booksProblem().has_value());
    EXPECT_TRUE(watch.shown.isEmpty());
    sync::OutboxStore::resetForTests();
}

// The only window while the rewrite runs: closing it would end the program
// part-way, so it stays.
TEST_F(StartupSteps, TheRewriteNoticeCannotBeClosed)
{
    BooksRewriteNotice notice;
    notice.show();
    // QWidget::close() returns false when the widget ignores the close event; the next check
    // confirms that the notice is still shown.
    EXPECT_FALSE(notice.close());
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.label()->text(), BooksRewriteNotice::text());
}

// A category under "qt." lets the test send messages as the toolkit would, without causing a real
// toolkit error.
Q_LOGGING_CATEGORY(lcFakeToolkit, "qt.fake.widgets")

TEST_F(StartupSteps, OnlyTheToolkitsOwnErrorsGetThePrefixedLine)
{
    ToolkitErrorHandler::install();
    qCCritical(lcFakeToolkit) << "layout failed";
    qCWarning(lcFakeToolkit) << "just a warning";
    qCritical() << "a line of our own";
    ToolkitErrorHandler::uninstall();

    const QStringList prefixed = linesStartingWith(ConsoleLog::kToolkitError);
    ASSERT_EQ(prefixed.size(), 1) << lines_.join(QLatin1Char('|')).toStdString();
    // The message directly follows the prefix and ends with a line break, so whatever comes after
    // it starts on a line of its own.
    EXPECT_TRUE(prefixed.first().startsWith(QStringLiteral("QT ERROR: layout failed\n")));
}

// Both contexts use the category "default", so only the missing file name sets them apart.
// Severity counts as well: without a file name, critical and fatal messages are the toolkit's but
// a warning is not, and a critical message from src/x.cpp is not either.
TEST(ToolkitMessages, AMessageWithoutSourceFileIsTheToolkits)
{
    const QMessageLogContext fromQt(nullptr, 0, nullptr, "default");
    const QMessageLogContext ours("src/x.cpp", 3, "f", "default");
    EXPECT_TRUE(ToolkitErrorHandler::isToolkitMessage(QtCriticalMsg, fromQt));
    EXPECT_TRUE(ToolkitErrorHandler::isToolkitMessage(QtFatalMsg, fromQt));
    EXPECT_FALSE(ToolkitErrorHandler::isToolkitMessage(QtWarningMsg, fromQt));
    EXPECT_FALSE(ToolkitErrorHandler::isToolkitMessage(QtCriticalMsg, ours));
}

} // namespace
} // namespace vamlor::ui
