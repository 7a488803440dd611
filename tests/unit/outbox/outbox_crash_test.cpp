// Kills a process that is adding outbox items at random moments, several
// times over, and checks after each kill that every item the process was told
// was queued is there and whole, that no torn file is accepted and that the
// queue order (the sequence numbers) keeps growing across restarts.
//
// The writing process is this test program itself, started again with
// VAMLOR_OUTBOX_CRASH_DIR set: a global test environment then runs the writer
// loop before any test starts (see CrashWriter below).

#include "outbox_fixture.h"

#include "core/platform/data_folder.h"
#include "core/settings/local_prefs.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace vamlor;
using namespace vamlor::test;

namespace {

const char kDirVar[] = "VAMLOR_OUTBOX_CRASH_DIR";
const char kFirstVar[] = "VAMLOR_OUTBOX_CRASH_FIRST";
const char kClockVar[] = "VAMLOR_OUTBOX_CRASH_CLOCK_US";
const char kToken[] = "crash-session-token";

// A body whose every part can be checked: its number, filler whose length
// depends on the number, and a sum over both.
js::Record bodyFor(qint64 n)
{
    const QString pad(int(200 + n % 300), QChar(u'a' + char(n % 26)));
    js::Record body;
    body.insert(QLatin1StringView("n"), n);
    body.insert(QLatin1StringView("pad"), pad);
    body.insert(QLatin1StringView("check"), n * 31 + pad.size());
    return body;
}

// The number of an intact item; -1 when anything about it is off.
qint64 intactNumber(const js::Record &item)
{
    const js::JsonParseResult parsed =
        js::parseJson(item.value(QLatin1StringView("body")).toString().toUtf8());
    if (!parsed.ok() || !parsed.value.isMap())
        return -1;
    js::Record body = parsed.value.toMap();
    const qint64 n = body.value(QLatin1StringView("n")).toInteger(-1);
    if (body.value(QLatin1StringView("op_id")).toString() != item.value(QLatin1StringView("id")).toString())
        return -1;
    body.remove(QLatin1StringView("op_id"));
    if (n < 0 || body != bodyFor(n) ||
        item.value(QLatin1StringView("token")).toString() != QLatin1StringView(kToken) ||
        item.value(QLatin1StringView("path")).toString() != QLatin1StringView("/pharmacy-data/sales"))
        return -1;
    return n;
}

// The writer: adds items until it is killed, printing each id once add()
// returned; every fourth round of the loop also rewrites the item before.
class CrashWriter : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const QString dir = qEnvironmentVariable(kDirVar);
        if (dir.isEmpty())
            return;
        platform::FixedClock fixed(0);
        if (qEnvironmentVariableIsSet(kClockVar)) {
            fixed.setUs(qEnvironmentVariable(kClockVar).toLongLong());
            platform::Clock::setInstance(&fixed);
        }
        sync::OutboxStore store;
        store.open(dir);
        const qint64 first = qEnvironmentVariable(kFirstVar).toLongLong();
        for (qint64 n = first; n < first + 100'000; ++n) {
            const QString id =
                store.add(QStringLiteral("PATCH"), QStringLiteral("/pharmacy-data/sales"), bodyFor(n),
                          QString::fromLatin1(kToken), QStringLiteral("مزامنة sales"), QStringLiteral("7"));
            std::printf("ADDED %s %lld\n", id.toLatin1().constData(), static_cast<long long>(n));
            std::fflush(stdout);
            if (n % 4 == 3) {
                const QString previous =
                    store.all().at(store.count() - 2).value(QLatin1StringView("id")).toString();
                store.update(
                    [&](const js::Record &item) {
                        return item.value(QLatin1StringView("id")).toString() == previous;
                    },
                    [](const js::Record &) {
                        js::Record patch;
                        patch.insert(QLatin1StringView("description"), QStringLiteral("rewritten"));
                        return patch;
                    });
            }
        }
        std::_Exit(0);
    }
};

const auto *const g_writer = ::testing::AddGlobalTestEnvironment(new CrashWriter);

struct Added
{
    QString id;
    qint64 n;
};

TEST_F(OutboxTest, ItemsSurviveAKillAtAnyMomentOfAWrite)
{
    // The token key is made once here, so the writers only read it.
    ASSERT_TRUE(settings::LocalPrefs::protectedValue(QStringLiteral("warm-up")).has_value());
    QDir().mkpath(folder());

    QRandomGenerator random(20240611);
    QList<Added> added;
    qint64 next = 0;
    qint64 lastSeq = 0;
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kDirVar), folder());
        env.insert(QStringLiteral("VAMLOR_DATA_DIR"), folder_.path());
        env.insert(QString::fromLatin1(kFirstVar), QString::number(next));
        // Every other round the writer's clock stands far in the past, so the
        // order can only come from the numbers already on disk.
        if (round % 2 == 1)
            env.insert(QString::fromLatin1(kClockVar), QStringLiteral("1000"));
        writer.setProcessEnvironment(env);
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        // Environments only set up when some test is selected: select this one,
        // which the writer never reaches.
        const ::testing::TestInfo *self = ::testing::UnitTest::GetInstance()->current_test_info();
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=%1.%2")
                          .arg(QLatin1StringView(self->test_suite_name()), QLatin1StringView(self->name()))});
        ASSERT_TRUE(writer.waitForStarted(10'000));

        const int killAfter = 1 + int(random.bounded(40));
        QByteArray out;
        while (out.count("ADDED ") < killAfter) {
            // A bound for a broken writer only; the writer prints every few ms.
            ASSERT_TRUE(writer.waitForReadyRead(30'000)) << "round " << round << ": " << out.toStdString()
                                                         << writer.readAllStandardError().toStdString();
            out += writer.readAllStandardOutput();
        }
        QThread::usleep(random.bounded(3000));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10'000));
        out += writer.readAllStandardOutput();

        // Only whole lines: the kill may cut the last one.
        const QList<QByteArray> lines = out.left(out.lastIndexOf('\n') + 1).split('\n');
        for (const QByteArray &line : lines) {
            if (!line.startsWith("ADDED "))
                continue;
            const QList<QByteArray> parts = line.split(' ');
            ASSERT_EQ(parts.size(), 3) << line.toStdString();
            added.append({QString::fromLatin1(parts.at(1)), parts.at(2).toLongLong()});
        }

        sync::OutboxStore store;
        store.open(folder());
        const QList<js::Record> items = store.all();

        // Every item loaded is whole, in the order it was added, and the order
        // runs on from the rounds before.
        qint64 previousN = -1;
        qint64 previousSeq = 0;
        QHash<QString, qint64> loaded;
        for (const js::Record &item : items) {
            const qint64 n = intactNumber(item);
            ASSERT_GE(n, 0) << "round " << round << ": a damaged item was loaded";
            const qint64 seq = item.value(QLatin1StringView("seq")).toInteger();
            EXPECT_GT(n, previousN) << "round " << round;
            EXPECT_GT(seq, previousSeq) << "round " << round;
            if (n >= next) {
                EXPECT_GT(seq, lastSeq) << "round " << round << ": a new item sorts before an older one";
            }
            previousN = n;
            previousSeq = seq;
            loaded.insert(item.value(QLatin1StringView("id")).toString(), n);
        }
        // Every add that returned is there, and at most one that had not yet.
        for (const Added &a : std::as_const(added))
            ASSERT_EQ(loaded.value(a.id, -1), a.n) << "round " << round << ": item " << a.n << " lost";
        ASSERT_LE(items.size(), added.size() + 1) << "round " << round;
        if (items.size() == added.size() + 1) {
            EXPECT_EQ(intactNumber(items.constLast()), added.constLast().n + 1);
            added.append(
                {items.constLast().value(QLatin1StringView("id")).toString(), added.constLast().n + 1});
        }
        // Writes are atomic: repair drops unfinished ones, nothing is set aside.
        for (const QString &name : files())
            EXPECT_FALSE(name.endsWith(QLatin1StringView(".tmp")) || name.endsWith(QLatin1StringView(".bad")))
                << "round " << round << ": " << name.toStdString();

        next = added.constLast().n + 1;
        lastSeq = items.constLast().value(QLatin1StringView("seq")).toInteger();
    }
    EXPECT_GE(added.size(), kRounds);
}

} // namespace
