#include "core/js/json.h"
#include "core/settings/local_prefs.h"
#include "support/prefs_crash_round.h"
#include "support/kill_writer.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace vamlor::settings {
namespace {

namespace crash = test::prefs_crash;

// What the file holds, or why it is not one of the writer's snapshots.
struct Snapshot
{
    qint64 counter = -1;
    QString problem;
};

// The writer's snapshots, in call order, for counter c: (padding, check) of
// (c-1, c-1) right after "counter" was written, then (c, c-1), then (c, c).
// Anything else (a mix out of order, a torn or missing file) is a fault.
Snapshot classify(const QByteArray &bytes)
{
    const js::JsonParseResult parsed = js::parseJson(bytes);
    if (!parsed.ok() || !parsed.value.isMap())
        return {-1, QStringLiteral("not a JSON object (%1 bytes): %2").arg(bytes.size()).arg(parsed.error)};
    const js::Record map = parsed.value.toMap();
    bool isNumber = false;
    const qint64 c = map.value(QStringLiteral("counter")).toString().toLongLong(&isNumber);
    if (!isNumber)
        return {-1, QStringLiteral("no counter")};
    const QString padding = map.value(QStringLiteral("padding")).toString();
    const QString check = map.value(QStringLiteral("check")).toString();
    const bool paddingNew = padding == crash::paddingFor(c);
    const bool paddingOld = padding == crash::paddingFor(c - 1);
    const bool checkNew = check == crash::checkFor(c);
    const bool checkOld = check == crash::checkFor(c - 1);
    if ((paddingOld && checkOld) || (paddingNew && checkOld) || (paddingNew && checkNew))
        return {c, {}};
    return {c, QStringLiteral("inconsistent keys for counter %1").arg(c)};
}

// Kills the writer process at random moments, over and over, and checks that
// the preferences file is always one whole snapshot that a new store can load,
// and never older than the last round the writer reported finished.
TEST(LocalPrefsCrash, KilledWriterLeavesACompleteSnapshot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    {
        LocalPrefs seed(path);
        seed.write(QStringLiteral("counter"), QStringLiteral("0"));
        seed.write(QStringLiteral("padding"), crash::paddingFor(0));
        seed.write(QStringLiteral("check"), crash::checkFor(0));
    }

    QRandomGenerator random(20240611);
    qint64 lastReported = 0;
    int killedWhileWriting = 0;
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        QProcess writer;
        writer.setProgram(QStringLiteral(VAMLOR_PREFS_CRASH_WRITER));
        writer.setArguments({path, QStringLiteral("500")});
        writer.start();
        ASSERT_TRUE(writer.waitForStarted(30000)) << writer.errorString().toStdString();

        // Let it finish a few rounds, then kill it somewhere inside the next.
        test::killWriterAfterSomeRounds(writer, random, 4, 20000u, lastReported, killedWhileWriting);
        if (HasFatalFailure())
            return;

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Snapshot found = classify(file.readAll());
        ASSERT_TRUE(found.problem.isEmpty()) << "round " << round << ": " << found.problem.toStdString();
        ASSERT_GE(found.counter, lastReported) << "a round reported done is not on disk";

        LocalPrefs reloaded(path);
        EXPECT_EQ(reloaded.readNow(QStringLiteral("counter")), QString::number(found.counter));
        EXPECT_EQ(reloaded.readNow(QStringLiteral("padding")).has_value(), true);
    }
    EXPECT_GT(killedWhileWriting, 0);
}

} // namespace
} // namespace vamlor::settings
