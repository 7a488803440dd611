// The manual download and the restore through the page's model: the round
// trip of real books through a file, the refusals that change nothing, the
// copies refused to a staff member at the controls, and the status that
// says only what happened.

#include "backup_fixture.h"

#include "acc/acc_collections.h"
#include "acc/backup_file.h"
#include "core/js/json.h"

#include <QFileInfo>

namespace vamlor::test::backup {
namespace {

using namespace Qt::StringLiterals;

// Gives the download and restore tests two helpers: one digs the expected rows out of a saved
// file, the other writes a file with given bytes.
class RestoreAndDownload : public BackupTest<>
{
protected:
    // The file's rows of one storage key, as the books hold them.
    static List fileRows(const QByteArray &file, const QString &key)
    {
        // A backup is JSON inside JSON: under "data" each storage key holds a text that is itself
        // a JSON list, so it is parsed a second time to reach the rows.
        const Record data = js::parseJson(file).value.toMap().value("data"_L1).toMap();
        return js::parseJson(data.value(key).toString().toUtf8()).value.toArray();
    }
    static QString writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
        // function that returns one. Leaving the function closes the file, so the bytes are on
        // disk when a test uses the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(RestoreAndDownload, DownloadIsTheIndentedFileForTheOwnerOnly)
{
    seedBooks();
    // Nothing may change the books between this snapshot and the download, as the saved file is
    // compared with it byte for byte.
    const QByteArray compact = acc::BackupFile::encode(BackupCopies::snapshotNow(), js::JsonFormat::Compact);
    const auto done = settle(BackupCopies().downloadBackupNow());
    ASSERT_TRUE(done.value->isOk()) << done.value->msg().toStdString();
    // The first star opens the settled value, the second the result inside it, so this is valid
    // only after the check above.
    const QString path = **done.value;
    EXPECT_EQ(QFileInfo(path).fileName(), u"vamlor-backup-"_s + BackupCopies::stamp() + u".json"_s);
    const QByteArray saved = read(path);
    EXPECT_TRUE(saved.startsWith("{\n  \"app\": \"vamlor\",\n  \"version\": 2,\n"));
    // Parsing and writing again drops the indentation. The texts are then equal only if the values
    // and the order of the keys match too.
    EXPECT_EQ(js::toJson(js::parseJson(saved).value), compact);
    const QFileDevice::Permissions p = QFile::permissions(path);
    // The mask holds both bits, so the check fails if either the group or others may read the
    // file.
    EXPECT_FALSE(p & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_EQ(BackupStatus::stored().lastManualBackupAt, acc::iso());
}

TEST_F(RestoreAndDownload, AFailedDownloadIsNotRecordedAsMade)
{
    // The Downloads folder's place is taken by a file: nothing can be saved.
    files::setDownloadFolderOverride(writeFile(dir_.filePath(u"not-a-folder"_s), "x"));
    const auto done = settle(BackupCopies().downloadBackupNow());
    EXPECT_FALSE(done.value->isOk());
    // The time may be stored only after a successful save, otherwise the settings page would name
    // a copy that does not exist.
    EXPECT_TRUE(BackupStatus::stored().lastManualBackupAt.isEmpty());
}

// Books -> file -> books changed (a sale added, a customer deleted, a
// counter moved on) -> restore -> the pharmacy's collections are the file's,
// counters not lowered, another pharmacy untouched, the trial balance
// balances.
TEST_F(RestoreAndDownload, RoundTripGivesBackTheBooksOfTheFile)
{
    seedBooks();
    List customers = db().accReadAll(AccountingDB::kCustomers());
    customers.append(js::parseJson(R"({"id":"c-9","pharmacyId":9,"name":"other"})").value);
    db().accWriteAllLocal(AccountingDB::kCustomers(), customers);
    // The copy must carry the empty ticket list. It is overwritten with [1] after the download,
    // and the restore has to bring [] back.
    ASSERT_TRUE(settle(settings::LocalPrefs::instance().write(u"zr_pos_tickets_7"_s, u"{\"open\":[]}"_s)).ok());
    const auto saved = settle(BackupCopies().downloadBackupNow());
    ASSERT_TRUE(saved.value->isOk());
    const QString path = **saved.value;
    const QByteArray file = read(path);

    sell(1, Value());
    db().accRemove(AccountingDB::kCustomers(), u"c-2"_s);
    // Read after the sale, because the restore must keep this state of the counters and not the
    // earlier one in the file.
    const Record countersAfter = db().readMap(AccountingDB::kCounters());
    ASSERT_TRUE(settle(settings::LocalPrefs::instance().write(u"zr_pos_tickets_7"_s, u"{\"open\":[1]}"_s)).ok());

    const auto done = settle(BackupCopies().restoreFromFile(path));
    ASSERT_TRUE(done.value->isOk()) << done.value->msg().toStdString();

    for (const auto &[name, key] : acc::collectionKeys()) {
        // Counters are meant to differ from the file and are compared as a whole below. Settings
        // are not compared here.
        if (key == AccountingDB::kSettings() || key == AccountingDB::kCounters())
            continue;
        List expected = fileRows(file, key);
        List now = db().recordsOf(key, kPid);
        if (key == AccountingDB::kActivity()) {
            // The restore itself is logged on top of the restored log.
            ASSERT_FALSE(now.isEmpty());
            // The newest entry stands first in the log. With it removed, the rest must equal the
            // log in the file.
            EXPECT_EQ(now.at(0).toMap().value("action"_L1), Value(u"استعادة نسخة احتياطية"_s));
            now.removeFirst();
        }
        // Compared as text, so a changed order of rows fails too. The extra sale and the deleted
        // customer c-2 would both show here.
        EXPECT_EQ(js::toJson(now), js::toJson(expected)) << key.toStdString();
    }
    EXPECT_EQ(db().readMap(AccountingDB::kCounters()), countersAfter);
    // Customer c-9 was added before the download for pharmacy 9, and the restore for kPid must
    // neither drop nor double it.
    EXPECT_EQ(db().recordsOf(AccountingDB::kCustomers(), 9).size(), 1);
    EXPECT_TRUE(db().trialBalance(kPid).value("balanced"_L1).toBool());
    EXPECT_EQ(settings::LocalPrefs::instance().readNow(u"zr_pos_tickets_7"_s), std::optional<QString>(u"{\"open\":[]}"_s));
    EXPECT_EQ(BackupStatus::stored().lastRestoreAt, acc::iso());
}

// One file, or none, with the exact refusal it must produce.
struct RefusedCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    const char *file; // none: the path names no file
    bool staff;
    const char *message;
};

class RefusedRestore : public BackupTest<::testing::TestWithParam<RefusedCase>>
{};

TEST_P(RefusedRestore, ChangesNothing)
{
    seedBooks();
    const QByteArray before = js::toJson(db().accReadAll(AccountingDB::kSales()));
    const QString path = dir_.filePath(u"chosen.json"_s);
    if (GetParam().file) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes go out unconverted up to the closing zero, which lets the case with a lone
        // 0xFF byte reach the reader as it is. The file closes at the end of this block, before
        // the restore opens it.
        f.write(GetParam().file);
    }
    const bool staff = GetParam().staff;
    const auto done = settle(BackupCopies([staff] { return staff; }).restoreFromFile(path));
    EXPECT_EQ(done.value->msg(), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(js::toJson(db().accReadAll(AccountingDB::kSales())), before);
    EXPECT_TRUE(BackupStatus::stored().lastRestoreAt.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedRestore,
    ::testing::Values(
        RefusedCase{"no_file", nullptr, false, "تعذّرت قراءة الملف"},
        RefusedCase{"other_pharmacy", R"({"pharmacyId":8,"data":{"zr_acc_sales":"[]"}})", false,
                    "ملف غير صالح: هذه النسخة الاحتياطية تخص صيدلية أخرى — لا يمكن استعادتها في هذا الحساب"},
        RefusedCase{"bad_utf8", "{\"data\":{\"x\":\"\xff\"}}", false, "ملف غير صالح: invalid UTF-8"},
        RefusedCase{"staff_at_controls", R"({"pharmacyId":7,"data":{"zr_acc_sales":"[]"}})", true,
                    "النسخ الاحتياطية واستعادتها للمالك فقط — بدّل إلى المالك من زر \"🔑 المالك / 👤 الموظف\" أولاً"}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

// Every copy holds the whole books: with a staff member at the controls the
// page's copies are refused, and nothing is written, opened or recorded.
struct StaffCase
{
    const char *name;
    // Each copy has its own result type. The common return type lets them share one table.
    std::function<QCoro::Task<acc::OpResult<>>(const BackupCopies &, const QString &folder)> action;
};

// Drops the value of a result and keeps success or the refusal's message. The task is taken by
// value so that it lives in the coroutine's frame until it is finished.
template <typename T>
QCoro::Task<acc::OpResult<>> outcome(QCoro::Task<acc::OpResult<T>> task)
{
    const acc::OpResult<T> done = co_await std::move(task);
    co_return done ? acc::OpResult<>::ok() : acc::OpResult<>::refused(done.msg());
}

class StaffAtTheControls : public BackupTest<::testing::TestWithParam<StaffCase>>
{};

TEST_P(StaffAtTheControls, TakesNoCopy)
{
    seedBooks();
    // With a folder already chosen, the folder copy cannot be refused for lack of one. This comes
    // before the status is read, so that the comparison covers the action alone.
    chooseFolder();
    const QString before = settings::LocalPrefs::instance().readNow(BackupStatus::prefKey()).value_or(QString());
    const BackupCopies staffAtControls([] { return true; });
    const auto done = settle(GetParam().action(staffAtControls, folder()));
    EXPECT_EQ(done.value->msg(), BackupCopies::ownerOnlyMessage());
    EXPECT_TRUE(namesIn(downloads()).isEmpty());
    EXPECT_TRUE(namesIn(folder()).isEmpty());
    EXPECT_EQ(settings::LocalPrefs::instance().readNow(BackupStatus::prefKey()).value_or(QString()), before);
    EXPECT_FALSE(BackupCopies::isDriveConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Copies, StaffAtTheControls,
    ::testing::Values(
        StaffCase{"download", [](const BackupCopies &c, const QString &) { return outcome(c.downloadBackupNow()); }},
        StaffCase{"folder_chosen",
                  [](const BackupCopies &c, const QString &f) { return outcome(c.chooseLocalBackupFolder(f)); }},
        StaffCase{"folder_copy", [](const BackupCopies &c, const QString &) { return outcome(c.runLocalFolderBackup()); }},
        StaffCase{"drive_copy",
                  [](const BackupCopies &c, const QString &) { return outcome(c.runGoogleDriveBackup(true)); }},
        StaffCase{"drive_sign_in", [](const BackupCopies &c, const QString &) { return outcome(c.connectGoogleDrive()); }}),
    [](const ::testing::TestParamInfo<StaffCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vamlor::test::backup
