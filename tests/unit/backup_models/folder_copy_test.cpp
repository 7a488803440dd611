// The automatic copy into the chosen folder: one whole file per pass,
// readable by the owner only, the newest 30 kept, files not named by the
// copy never touched; nothing written while nobody is signed in, without a
// folder, or when the write fails (the status keeps the last good time).

#include "backup_fixture.h"

#include "acc/backup_file.h"
#include "core/backup/backup_engine.h"
#include "core/js/json.h"

#include <QFileInfo>

namespace vamlor::test::backup {
namespace {

using namespace Qt::StringLiterals;

// The stamp of the fixture's clock in UTC.
QString nowStamp()
{
    return BackupCopies::stamp(acc::iso());
}

bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions p = QFile::permissions(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (p & QFileDevice::ReadOwner) && !(p & others);
}

class FolderCopy : public BackupTest<>
{};

TEST_F(FolderCopy, WritesTheWholeFileForTheOwnerAndRecordsWhen)
{
    seedBooks();
    chooseFolder();
    EXPECT_TRUE(BackupStatus::stored().localFolderConnected);
    const QByteArray expected = acc::BackupFile::encode(BackupCopies::snapshotNow(), js::JsonFormat::Compact);

    const auto done = settle(BackupCopies().runLocalFolderBackup());
    ASSERT_TRUE(done.value->isOk()) << done.value->msg().toStdString();
    EXPECT_TRUE(**done.value);
    const QString name = u"backup-"_s + nowStamp() + u".json"_s;
    EXPECT_EQ(namesIn(folder()), QStringList{name});
    EXPECT_EQ(read(QDir(folder()).filePath(name)), expected);
    EXPECT_TRUE(ownerOnly(QDir(folder()).filePath(name)));
    EXPECT_EQ(BackupStatus::stored().lastLocalBackupAt, acc::iso());
}

TEST_F(FolderCopy, StampIsTheUtcTimeToTheSecond)
{
    EXPECT_EQ(BackupCopies::stamp(u"2024-03-05T07:08:09.123Z"_s), u"2024-03-05-07-08-09"_s);
    EXPECT_EQ(BackupCopies::localFileName(u"2024-03-05-07-08-09"_s), u"backup-2024-03-05-07-08-09.json"_s);
    EXPECT_EQ(BackupCopies::manualFileName(u"2024-03-05-07-08-09"_s), u"vamlor-backup-2024-03-05-07-08-09.json"_s);
}

struct NothingCase
{
    const char *name;
    void (*arrange)(const QString &folder);
};

class NothingWritten : public BackupTest<::testing::TestWithParam<NothingCase>>
{};

TEST_P(NothingWritten, PassReturnsFalseAndLeavesStatusAlone)
{
    seedBooks();
    GetParam().arrange(folder());
    const auto done = settle(BackupCopies().runLocalFolderBackup());
    ASSERT_TRUE(done.value->isOk());
    EXPECT_FALSE(**done.value);
    if (QFileInfo(folder()).isDir()) {
        EXPECT_TRUE(namesIn(folder()).isEmpty());
    }
    EXPECT_TRUE(BackupStatus::stored().lastLocalBackupAt.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Passes, NothingWritten,
    ::testing::Values(
        NothingCase{"no_folder_chosen", [](const QString &) {}},
        NothingCase{"folder_deleted",
                    [](const QString &f) {
                        settle(BackupCopies().chooseLocalBackupFolder(f));
                        QDir(f).removeRecursively();
                    }},
        NothingCase{"empty_folder_setting",
                    [](const QString &) {
                        settle(settings::LocalPrefs::instance().write(BackupCopies::folderPrefKey(), QString()));
                    }},
        // After sign-out the program stays open on the login page: an empty
        // file must not push a real backup out of the 30 kept.
        NothingCase{"nobody_signed_in",
                    [](const QString &f) {
                        settle(BackupCopies().chooseLocalBackupFolder(f));
                        AccountingDB::instance().pharmacyId = Value(nullptr);
                    }}),
    [](const ::testing::TestParamInfo<NothingCase> &info) { return std::string(info.param.name); });

TEST_F(FolderCopy, CancelledChoiceKeepsNothing)
{
    const auto done = settle(BackupCopies().chooseLocalBackupFolder(std::nullopt));
    EXPECT_EQ(done.value->msg(), u"The user aborted a request."_s);
    EXPECT_EQ(BackupCopies::localBackupFolder(), std::nullopt);
    EXPECT_FALSE(BackupStatus::stored().localFolderConnected);
}

struct PruneCase
{
    const char *name;
    int stampedBefore;  // files of earlier passes, oldest first
    int deletedOldest;  // how many of them the pass deletes
};

class Pruning : public BackupTest<::testing::TestWithParam<PruneCase>>
{};

// Foreign files: the owner's, manual downloads, half-written ones, a folder.
const QStringList kForeign = {u"backup-notes.json"_s, u"backup-2024-01-01-00-00-00.txt"_s,
                              u"backup-2024-01-01-00-00-00.json.tmp"_s, u"vamlor-backup-2020-01-01-00-00-00.json"_s,
                              u"a-backup-2020-01-01-00-00-00.json"_s};

TEST_P(Pruning, KeepsTheNewestThirtyOfItsOwnFilesOnly)
{
    chooseFolder();
    QStringList stamped;
    for (int i = 0; i < GetParam().stampedBefore; ++i)
        stamped.append(u"backup-2025-01-%1-08-00-00.json"_s.arg(i + 1, 2, 10, QLatin1Char('0')));
    // Written newest first: the order on disk must not matter.
    for (qsizetype i = stamped.size() - 1; i >= 0; --i) {
        QFile f(QDir(folder()).filePath(stamped.at(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const QString &name : kForeign) {
        QFile f(QDir(folder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(folder()).mkdir(u"backup-2019-01-01-00-00-00.json"_s));

    ASSERT_TRUE(**settle(BackupCopies().runLocalFolderBackup()).value);

    QStringList expected = stamped.mid(GetParam().deletedOldest) + kForeign;
    expected << u"backup-2019-01-01-00-00-00.json"_s << u"backup-"_s + nowStamp() + u".json"_s;
    expected.sort();
    EXPECT_EQ(namesIn(folder()), expected);
}

INSTANTIATE_TEST_SUITE_P(Folders, Pruning,
                         ::testing::Values(PruneCase{"twenty_nine_before", 29, 0}, PruneCase{"thirty_before", 30, 1},
                                           PruneCase{"thirty_five_before", 35, 6}),
                         [](const ::testing::TestParamInfo<PruneCase> &info) { return std::string(info.param.name); });

TEST_F(FolderCopy, AFailedWriteIsReportedAndKeepsTheLastGoodTime)
{
    chooseFolder();
    ASSERT_TRUE(**settle(BackupCopies().runLocalFolderBackup()).value);
    const QString good = BackupStatus::stored().lastLocalBackupAt;
    clock_.advanceMs(60000);
    // Something that is not a file already holds the next file's name.
    ASSERT_TRUE(QDir(folder()).mkdir(u"backup-"_s + nowStamp() + u".json"_s));
    const auto done = settle(BackupCopies().runLocalFolderBackup());
    EXPECT_TRUE(done.value->msg().startsWith(u"تعذّرت كتابة النسخة الاحتياطية: "_s)) << done.value->msg().toStdString();
    EXPECT_EQ(BackupStatus::stored().lastLocalBackupAt, good);
}

// The program's start-up gives the engine this pass as its run hook.
TEST_F(FolderCopy, TheEnginesScheduledPassWritesTheCopy)
{
    seedBooks();
    chooseFolder();
    vamlor::backup::BackupEngine engine;
    engine.setTiming({10, 3600 * 1000});
    engine.setRunHook(&BackupCopies::autoBackupPass);
    engine.start();
    EXPECT_TRUE(spinUntil([] { return !BackupStatus::stored().lastLocalBackupAt.isEmpty(); }));
    EXPECT_EQ(namesIn(folder()), QStringList{u"backup-"_s + nowStamp() + u".json"_s});
    engine.stop();
}

} // namespace
} // namespace vamlor::test::backup
