#pragma once

#include "models/backup/backup_copies.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace vamlor::ui {

class KvButton;
class KvInput;

// The settings page's backup section: the manual download and the restore,
// the automatic folder copy and the Google Drive account, with their status
// lines. Every action goes through the backup copies' model; the lines are
// read again after each one that can change them.
class SettingsBackupSection : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsBackupSection(models::BackupCopies copies, QWidget *parent = nullptr);

    KvButton *downloadButton() const { return download_; }
    KvButton *restoreButton() const { return restore_; }
    KvButton *folderButton() const { return folder_; }
    KvInput *clientIdInput() const { return clientId_; }
    QLabel *manualLine() const { return manualLine_; }
    QLabel *folderLine() const { return folderLine_; }
    QLabel *driveLine() const { return driveLine_; }

    // Reads the stored status again; the client id field takes the stored id
    // only while it is empty, so a typed id that was not saved stays.
    void refresh();

signals:
    // The books were put back from a file: what the page shows of them is
    // old (the settings page reads its fields again).
    void restored();

private:
    static QCoro::Task<> download(QPointer<SettingsBackupSection> self);
    static QCoro::Task<> restore(QPointer<SettingsBackupSection> self);
    static QCoro::Task<> chooseFolder(QPointer<SettingsBackupSection> self);
    static QCoro::Task<> saveClientId(QPointer<SettingsBackupSection> self);
    static QCoro::Task<> connectDrive(QPointer<SettingsBackupSection> self);
    static QCoro::Task<> uploadNow(QPointer<SettingsBackupSection> self);

    models::BackupCopies copies_;
    KvButton *download_ = nullptr;
    KvButton *restore_ = nullptr;
    KvButton *folder_ = nullptr;
    KvInput *clientId_ = nullptr;
    QLabel *manualLine_ = nullptr;
    QLabel *folderLine_ = nullptr;
    QLabel *driveLine_ = nullptr;
};

} // namespace vamlor::ui
