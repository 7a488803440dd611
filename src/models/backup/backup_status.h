#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vamlor::models {

// When each kind of backup copy last happened, kept in the preferences
// (a JSON object under "zr_backup_status") for the settings page. The object
// only grows: each change reads what is stored and merges into it, so
// updates of different copies that interleave keep each other's times.
class BackupStatus
{
public:
    static QString prefKey() { return QStringLiteral("zr_backup_status"); }

    bool localFolderConnected = false;
    QString lastLocalBackupAt; // UTC ISO times, empty when never
    QString driveConnectedAt;
    QString lastDriveBackupAt;
    QString lastManualBackupAt;
    QString lastRestoreAt;

    // The stored status; empty when missing or unreadable.
    static js::Record storedObject();
    static BackupStatus stored();
    // Merges the entries into the stored object and writes it back; done
    // when the preferences are on disk.
    static QCoro::Task<> merge(js::Record entries);
    // One entry of the current time (the books' clock) under the name.
    static QCoro::Task<> stampNow(QString entry);

    // Names of the entries.
    static QString kLocalFolderConnected() { return QStringLiteral("localFolderConnected"); }
    static QString kLastLocalBackupAt() { return QStringLiteral("lastLocalBackupAt"); }
    static QString kDriveConnectedAt() { return QStringLiteral("driveConnectedAt"); }
    static QString kLastDriveBackupAt() { return QStringLiteral("lastDriveBackupAt"); }
    static QString kLastManualBackupAt() { return QStringLiteral("lastManualBackupAt"); }
    static QString kLastRestoreAt() { return QStringLiteral("lastRestoreAt"); }

    // The settings page's lines.
    // Local date and time "dd/MM/yyyy HH:mm" of a stored time; empty for none.
    static QString whenText(const QString &iso);
    QString manualText() const;
    QString folderText() const;
    // driveConnected: whether a Drive sign-in is held in this process (the
    // stored times say nothing about it after a restart).
    QString driveText(bool driveConnected) const;
};

} // namespace vamlor::models
