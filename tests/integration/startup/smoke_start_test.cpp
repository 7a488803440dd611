#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

struct SmokeCase
{
    const char *name;
    bool databaseOpens;
};


class SmokeStart : public ::testing::TestWithParam<SmokeCase>
{
};

// The real program on the offscreen platform: it starts in order, shows the
// splash location in the "VAMLOR" window and quits (--smoke-test).
TEST_P(SmokeStart, ShowsTheSplashPageWhateverTheDatabaseDoes)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    if (!GetParam().databaseOpens) {
        ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("vamlor_local.db")));
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VAMLOR_DATA_DIR"), data.path());
    // Nothing listens there: the sync engine and the updater reach no server.
    env.insert(QStringLiteral("VAMLOR_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9/api"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VAMLOR_PROGRAM), {QStringLiteral("--smoke-test")});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not quit after its first page";
    const QString out = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("SMOKE TEST: VAMLOR /splash"))) << out.toStdString();
    EXPECT_EQ(out.contains(QStringLiteral("LOCALDB FAILED: ")), !GetParam().databaseOpens) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("SYNC START FAILED: "))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("UNCAUGHT: "))) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, SmokeStart,
                         ::testing::Values(SmokeCase{"database_opens", true},
                                           SmokeCase{"database_cannot_open", false}),
                         vamlor::test::CaseName());

} // namespace
