#include "core/catalogue/monograph_pack.h"
#include "core/files/gzip.h"
#include "support/settle.h"
#include "support/kill_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vamlor::test {
namespace {

using catalogue::MonographPack;

// The writer that the crash test kills: this same test program started with
// kWriterVariable naming a folder. It replaces the pack there round after
// round (pack n, then version n) and prints n once both are on disk.
constexpr const char *kWriterVariable = "VAMLOR_MONOGRAPH_CRASH_FOLDER";
constexpr int kPackKinds = 4;
constexpr qint64 kInflatedBound = qint64(64) << 20;

QString codeOf(qint64 round)
{
    return QStringLiteral("R%1").arg(round % kPackKinds);
}

// A pack of about half a megabyte after compression, so that a kill often
// lands inside its write.
QByteArray packFor(int kind)
{
    QRandomGenerator random(quint32(1000 + kind));
    QByteArray padding(900'000, 'a');
    for (char &c : padding)
        c = char('a' + random.bounded(26));
    QByteArray json = R"({"monographs":[{"code":"R)";
    json += QByteArray::number(kind);
    json += R"(","sections":{"dosage":")";
    json += padding;
    json += R"("}}]})";
    return files::gzip(json);
}

[[noreturn]] void runWriter(const QString &folder)
{
    QByteArray packs[kPackKinds];
    for (int k = 0; k < kPackKinds; ++k)
        packs[k] = packFor(k);
    QFile versionFile(QDir(folder).filePath(MonographPack::versionFileName()));
    qint64 round = versionFile.open(QIODevice::ReadOnly) ? versionFile.readAll().trimmed().toLongLong() : 0;
    versionFile.close();
    for (;;) {
        ++round;
        if (!MonographPack::writePack(folder, packs[round % kPackKinds], QString::number(round)))
            std::_Exit(3);
        std::printf("%lld\n", static_cast<long long>(round));
        std::fflush(stdout);
    }
}

// Runs before main when the variable is set, and never returns then.
const bool g_writerChecked = [] {
    const QByteArray folder = qgetenv(kWriterVariable);
    if (!folder.isEmpty())
        runWriter(QString::fromLocal8Bit(folder));
    return true;
}();

// Kills the writer at random moments and checks every time that the pack on
// disk is whole (it loads) and that the version file never names a pack newer
// than the one beside it, nor one older than the last round reported done.
TEST(MonographPackCrash, AKilledReplaceLeavesAWholePackAndAnHonestVersion)
{
    ASSERT_TRUE(g_writerChecked);
    QTemporaryDir dir;
    ASSERT_TRUE(MonographPack::writePack(dir.path(), packFor(0), QStringLiteral("0")));

    QRandomGenerator random(20250310);
    qint64 lastReported = 0;
    int killedWhileWriting = 0;
    for (int round = 0; round < 10; ++round) {
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWriterVariable), dir.path());
        writer.setProcessEnvironment(env);
        writer.setProgram(QCoreApplication::applicationFilePath());
        writer.start();
        ASSERT_TRUE(writer.waitForStarted(30000)) << writer.errorString().toStdString();

        killWriterAfterSomeRounds(writer, random, 3, 15000u, lastReported, killedWhileWriting);
        if (HasFatalFailure())
            return;

        QFile versionFile(QDir(dir.path()).filePath(MonographPack::versionFileName()));
        ASSERT_TRUE(versionFile.open(QIODevice::ReadOnly));
        const qint64 version = versionFile.readAll().trimmed().toLongLong();
        ASSERT_GE(version, lastReported) << "a round reported done is not on disk";

        // The pack beside version v is pack v, or pack v + 1 when the kill
        // came between the two files.
        MonographPack reader;
        reader.setFolder(dir.path());
        const Settled<js::Value> sameRound = settle(reader.lookup(codeOf(version)));
        const Settled<js::Value> nextRound = settle(reader.lookup(codeOf(version + 1)));
        ASSERT_TRUE(sameRound.ok() && nextRound.ok());
        EXPECT_TRUE(sameRound.value->isMap() || nextRound.value->isMap())
            << "round " << round << ": the pack beside version " << version << " does not load";
    }
    EXPECT_GT(killedWhileWriting, 0);
}

} // namespace
} // namespace vamlor::test
