// A restore is one transaction: a child killed (SIGKILL) at random moments
// while it restores a backup file reopens, as the next start would, either
// on the books it had before or on the restored ones, never a mix of the
// two, collection by collection.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using Digests = QHash<QString, QString>;

QString childPath()
{
    return QString::fromUtf8(VAMLOR_BACKUP_RESTORE_CHILD);
}

QStringList arguments(const QString &data, const QString &mode, const QString &file = {})
{
    QStringList args{u"--data"_s, data, u"--mode"_s, mode};
    if (!file.isEmpty())
        args << u"--file"_s << file;
    return args;
}

// Runs the child to its end; its standard output.
QString runChild(const QStringList &args)
{
    QProcess child;
    child.start(childPath(), args);
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    return QString::fromUtf8(child.readAllStandardOutput());
}

// The digests a child printed on lines headed `head`.
Digests digestsIn(const QString &out, const QString &head)
{
    Digests digests;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u' ');
        if (parts.size() == 3 && parts.at(0) == head)
            digests.insert(parts.at(1), parts.at(2));
    }
    EXPECT_EQ(digests.size(), 28);
    return digests;
}

Digests dump(const QString &data)
{
    return digestsIn(runChild(arguments(data, u"dump"_s)), u"DIGEST"_s);
}

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(path, target)) << path.toStdString();
    }
}

TEST(BackupRestoreCrash, AKilledRestoreLeavesTheOldBooksOrTheRestoredOnes)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString seeded = base.filePath(u"seeded"_s);
    const QString file = base.filePath(u"backup.json"_s);
    const Digests backedUp = digestsIn(runChild(arguments(seeded, u"seed"_s, file)), u"BACKED"_s);
    ASSERT_FALSE(HasFailure());
    const Digests before = dump(seeded);

    // The restore run to its end, timed, gives the restored books.
    const QString whole = base.filePath(u"whole"_s);
    copyFolder(seeded, whole);
    QElapsedTimer timer;
    timer.start();
    const QString out = runChild(arguments(whole, u"restore"_s, file));
    const qint64 fullMs = timer.elapsed();
    ASSERT_TRUE(out.contains(u"RESTORED"_s)) << out.toStdString();
    const Digests after = dump(whole);
    for (const QString key : {u"zr_acc_sales"_s, u"zr_acc_customers"_s, u"zr_acc_journal"_s, u"zr_acc_stock"_s})
        EXPECT_NE(before.value(key), after.value(key)) << key.toStdString() << " did not change";
    // Reopened, the restored books are the ones the file was taken from,
    // every row the restore changed included; counters never go down.
    for (auto it = backedUp.cbegin(); it != backedUp.cend(); ++it)
        if (it.key() != u"zr_acc_counters")
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();

    QRandomGenerator random(qEnvironmentVariableIntValue("VAMLOR_CRASH_SEED") + 29);
    int oldBooks = 0;
    int restored = 0;
    const int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        const QString data = base.filePath(u"round%1"_s.arg(round));
        copyFolder(seeded, data);
        ASSERT_FALSE(HasFailure());
        QProcess child;
        child.start(childPath(), arguments(data, u"restore"_s, file));
        ASSERT_TRUE(child.waitForStarted());
        // The books are open once the child says it restores.
        QByteArray said;
        while (child.state() == QProcess::Running && !said.contains("RESTORING")) {
            child.waitForReadyRead(100);
            said += child.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains("RESTORING")) << said.toStdString();
        // Somewhere between the start of the restore and well after its end.
        QThread::msleep(random.bounded(quint32(std::max<qint64>(fullMs, 50))));
        child.kill();
        child.waitForFinished(30000);

        const Digests now = dump(data);
        const bool isOld = now == before;
        const bool isNew = now == after;
        oldBooks += isOld;
        restored += isNew;
        if (!isOld && !isNew) {
            QStringList mixed;
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                mixed << it.key() + (it.value() == before.value(it.key()) ? u"=old"_s
                                     : it.value() == after.value(it.key()) ? u"=restored"_s
                                                                           : u"=neither"_s);
            ADD_FAILURE() << "round " << round << " reopened on a mix: " << mixed.join(u", "_s).toStdString();
        }
    }
    std::printf("CRASH SUMMARY backup restore: %d kills, %d on the old books, %d restored (full restore %lld ms)\n",
                rounds, oldBooks, restored, static_cast<long long>(fullMs));
}

} // namespace
