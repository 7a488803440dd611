#include "core/db/local_db.h"
#include "core/platform/data_folder.h"
#include "ui/app/console_log.h"
#include "ui/app/startup.h"
#include "ui/app/toolkit_error_handler.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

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

QCoro::Task<> failingLoad()
{
    ++g_storeLoads;
    throw std::runtime_error("store cannot load");
    co_return;
}

class StartupSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_storeLoads = 0;
        ConsoleLog::setSink([this](const QString &line) { lines_.append(line); });
        db::LocalDb::resetForTests();
    }
    void TearDown() override
    {
        Startup::hooks() = StartupHooks{};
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
}

INSTANTIATE_TEST_SUITE_P(Startup, LocalStoreStep,
                         ::testing::Values(StoreCase{"database_opens", true, false, false, 1},
                                           StoreCase{"database_cannot_open", false, false, true, 0},
                                           StoreCase{"store_load_fails", true, true, true, 1}),
                         vamlor::test::CaseName());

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
    EXPECT_TRUE(prefixed.first().startsWith(QStringLiteral("QT ERROR: layout failed\n")));
}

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
