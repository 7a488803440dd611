#pragma once

#include "acc/backup_file.h"
#include "acc/op_result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vamlor::models {

// The backup copies of the signed-in pharmacy's books, without widgets: the
// automatic copy into a folder the owner chose (the newest 30 kept), the
// manual download, the Google Drive copy, and the restore of a backup file.
// The books are taken in one short step on the interface thread; encoding,
// writing and reading the file, and checking a file before a restore, run
// off it. Every copy holds the whole books: the actions the page offers are
// the owner's, refused while a staff member is at the controls; the
// automatic pass takes its copies whoever is at them.
class BackupCopies
{
public:
    // Whether a staff member is at the controls now (asked at every action).
    using StaffAtControls = std::function<bool()>;
    explicit BackupCopies(StaffAtControls staffAtControls = {});

    static QString folderPrefKey() { return QStringLiteral("vamlor_backup_dir"); }
    static constexpr int kKeptLocalBackups = 30;

    static QString cancelledMessage() { return QStringLiteral("The user aborted a request."); }
    static QString unreadableFileMessage() { return QStringLiteral("تعذّرت قراءة الملف"); }
    static QString ownerOnlyMessage();

    // "2024-03-05-07-08-09" of a UTC ISO time; of now when none is given.
    static QString stamp(const QString &iso = {});
    static QString localFileName(const QString &stamp) { return QStringLiteral("backup-") + stamp + QStringLiteral(".json"); }
    static QString manualFileName(const QString &stamp)
    {
        return QStringLiteral("vamlor-backup-") + stamp + QStringLiteral(".json");
    }
    // Whether a file name is one of the folder copies' ("backup-<stamp>.json").
    static bool isLocalBackupName(const QString &name);

    // The books of the signed-in pharmacy with its two preference texts.
    static acc::BackupFile::Snapshot snapshotNow();
    // As snapshotNow, once the books are whole: right after start-up a copy
    // waits for them rather than freezing the interface; refused when they
    // could not be read.
    static QCoro::Task<acc::OpResult<acc::BackupFile::Snapshot>> snapshotWhenWhole();

    // Refused (ownerOnlyMessage) while a staff member is at the controls:
    // asked by each action below, and by the page before it opens a dialog.
    acc::OpResult<> access() const;

    // The chosen folder: none when never chosen, chosen empty, or gone.
    static std::optional<QString> localBackupFolder();
    // Keeps the folder the dialog gave (none: cancelled, refused with
    // cancelledMessage) and marks the folder copy as connected.
    QCoro::Task<acc::OpResult<QString>> chooseLocalBackupFolder(std::optional<QString> chosen) const;
    // One folder copy: false when there is no usable folder or nobody is
    // signed in (nothing is written: an empty file must never take the place
    // of a real backup among those kept); true once the file is on disk
    // whole and the folder pruned. Refused when writing or listing failed
    // (the status then keeps the last good time).
    QCoro::Task<acc::OpResult<bool>> runLocalFolderBackup() const;
    // Deletes the oldest folder copies beyond kKeptLocalBackups; other files
    // are never touched and a file that cannot be deleted is skipped. False
    // when the folder cannot be listed. Any thread.
    static bool pruneOldLocalBackups(const QString &folder);
    // The manual download (indented), readable by the owner only; the path
    // it was saved under. The status says so only once the file is saved.
    QCoro::Task<acc::OpResult<QString>> downloadBackupNow() const;
    // The copy in the user's Google Drive: false when not signed in to Google
    // and not interactive (interactive signs in first) or while another
    // upload runs; true once Drive took the file. Refused with the reason.
    // byHand is told the sign-in page's address when no browser opened on
    // it.
    QCoro::Task<acc::OpResult<bool>> runGoogleDriveBackup(bool interactive,
                                                          std::function<void(const QUrl &)> byHand = {}) const;
    // Signs in to Google through the browser and records when; byHand as
    // above.
    QCoro::Task<acc::OpResult<>> connectGoogleDrive(std::function<void(const QUrl &)> byHand = {}) const;
    // What the settings page says when no browser opened on the sign-in.
    static QString noBrowserTitle() { return QStringLiteral("ربط حساب Google Drive"); }
    static QString noBrowserText()
    {
        return QStringLiteral("تعذّر فتح المتصفح على هذا الجهاز. افتح العنوان التالي بنفسك في متصفح على هذا "
                              "الجهاز نفسه لإكمال الربط، ثم عُد إلى البرنامج:");
    }
    static QString copyAddressLabel() { return QStringLiteral("📋 نسخ العنوان"); }
    static QString addressCopiedText() { return QStringLiteral("تم نسخ العنوان"); }
    static bool isDriveConnected();
    // One automatic pass (folder, then Drive when signed in): the engine's
    // run hook. Reports nothing.
    static QCoro::Task<> autoBackupPass();

    // Puts the file in place of the pharmacy's books, all of it or nothing;
    // a refusal changes nothing.
    QCoro::Task<acc::OpResult<>> restoreFromFile(QString path) const;

private:
    // The actions themselves, once allowed. They keep what they need, so
    // the model may go before they end.
    static QCoro::Task<acc::OpResult<QString>> keepFolder(std::optional<QString> chosen);
    static QCoro::Task<acc::OpResult<bool>> folderCopy();
    static QCoro::Task<acc::OpResult<QString>> download();
    static QCoro::Task<acc::OpResult<bool>> driveCopy(bool interactive, std::function<void(const QUrl &)> byHand);
    static QCoro::Task<acc::OpResult<>> signInToDrive(std::function<void(const QUrl &)> byHand);
    // The restore asks again before it writes, with its own copy of the check.
    static QCoro::Task<acc::OpResult<>> restore(QString path, StaffAtControls staffAtControls);
    static acc::OpResult<> access(const StaffAtControls &staffAtControls);
    StaffAtControls staffAtControls_;
};

} // namespace vamlor::models
