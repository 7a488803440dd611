// The settings page's backup lines from the stored status, and the status
// merge that keeps entries other copies wrote. Run in two time zones.

#include "backup_fixture.h"

#include <QDateTime>

namespace vamlor::test::backup {
namespace {

using namespace Qt::StringLiterals;

QString localText(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODateWithMs).toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s);
}

class StatusTexts : public BackupTest<>
{};

TEST_F(StatusTexts, LinesSayWhatWasDoneAndWhen)
{
    const QString late = u"2026-03-20T23:30:00.000Z"_s; // the next day in Damascus
    BackupStatus s;
    EXPECT_EQ(s.manualText(), u"لم تُنزَّل أي نسخة بعد"_s);
    EXPECT_EQ(s.folderText(), u"لم يتم اختيار مجلد بعد"_s);
    EXPECT_EQ(s.driveText(false), u"غير مرتبط بعد"_s);
    s.localFolderConnected = true;
    EXPECT_EQ(s.folderText(), u"مفعّل ✓"_s);
    EXPECT_EQ(s.driveText(true), u"مرتبط ✓"_s);
    s.lastManualBackupAt = s.lastLocalBackupAt = s.lastDriveBackupAt = late;
    EXPECT_EQ(s.manualText(), u"آخر تنزيل يدوي: "_s + localText(late));
    EXPECT_EQ(s.folderText(), u"مفعّل ✓ — آخر نسخة: "_s + localText(late));
    EXPECT_EQ(s.driveText(true), u"مرتبط ✓ — آخر نسخة: "_s + localText(late));
    // A sign-in lives in memory only: after a restart the stored time alone
    // does not make the drive connected.
    EXPECT_EQ(s.driveText(false), u"غير مرتبط بعد"_s);
}

TEST_F(StatusTexts, MergeKeepsOtherEntriesAndUnreadableStatusReadsEmpty)
{
    ASSERT_TRUE(settle(settings::LocalPrefs::instance().write(BackupStatus::prefKey(), u"{not json"_s)).ok());
    EXPECT_TRUE(BackupStatus::storedObject().isEmpty());
    ASSERT_TRUE(settle(BackupStatus::stampNow(BackupStatus::kLastManualBackupAt())).ok());
    Record entries;
    entries.insert(BackupStatus::kLocalFolderConnected(), true);
    ASSERT_TRUE(settle(BackupStatus::merge(entries)).ok());
    const BackupStatus s = BackupStatus::stored();
    EXPECT_EQ(s.lastManualBackupAt, acc::iso());
    EXPECT_TRUE(s.localFolderConnected);
    EXPECT_EQ(BackupStatus::storedObject().size(), 2);
}

} // namespace
} // namespace vamlor::test::backup
