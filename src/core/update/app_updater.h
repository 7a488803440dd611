#pragma once

#include "core/update/desktop_release.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace vamlor::update {

class UpdateDownloader;

// -1, 0 or 1 as version a is older than, the same as or newer than version b.
// Both are split at every "." and "+"; each part counts as its decimal number
// (a part that is not one, such as "" or "3beta", counts as 0) and a missing
// part as 0. So 1.2.19 is newer than 1.2.9, 1.2 equals 1.2.0, and 1.2.19+5 is
// newer than 1.2.19.
int compareVersions(const QString &a, const QString &b);

// Keeps the desktop program up to date: asks the server for the latest
// release at start and every six hours, publishes one that is newer than the
// running version, and on the user's word downloads the Windows installer,
// verifies it, has the pending local work saved, starts the installer with
// administrator rights and ends the program so that it can be replaced.
//
// An installer is started only when it came over https and its SHA-256 equals
// the one the release names; a release without a digest is never installed.
//
// UI thread only.
class AppUpdater : public QObject
{
    Q_OBJECT

public:
    explicit AppUpdater(QObject *parent = nullptr);
    ~AppUpdater() override;

    static AppUpdater &instance();
    // Replaces the process updater; nullptr restores the default. Not owned.
    static void setInstance(AppUpdater *updater);

    // Milliseconds. Tests shorten them.
    struct Timing
    {
        int periodMs = 21600 * 1000;
        int checkTimeoutMs = 15000;
    };
    void setTiming(const Timing &timing);

    // The running program's version; "0" until start-up sets it.
    QString currentVersion() const { return currentVersion_; }
    void setCurrentVersion(const QString &version) { currentVersion_ = version; }

    // The newer release the last successful check found, or none.
    std::optional<DesktopRelease> available() const { return available_; }
    // Download progress from 0 to 1 while an installation runs, else none.
    std::optional<double> progress() const { return progress_; }
    bool installing() const { return installing_; }

    // Checks at once (not awaited) and then every period; later calls do
    // nothing. The timer lives as long as the updater.
    void start();

    // Asks "/desktop/latest" (no session, never queued or cached) and
    // publishes the release when it is newer than the running version, none
    // otherwise. On any error: rethrows it when throwOnError, otherwise
    // answers none and leaves the published release as it was.
    QCoro::Task<std::optional<DesktopRelease>> check(bool throwOnError = false);

    // Downloads, verifies and starts the installer, then ends the program.
    // Does nothing while an installation runs. Throws UpdateException with
    // the message to show when a step fails (other errors may come from
    // saving the local work); installing() is then false and progress() none
    // again, and a new attempt may be made.
    QCoro::Task<> install(DesktopRelease release);

    // "vamlor-setup-<version>.exe" with the version reduced to ASCII letters,
    // digits, ".", "-", "_" and "+" (anything else becomes "_"), no two dots
    // in a row, no trailing dot and at most 64 characters, so that it stays
    // one harmless file name in the download folder.
    static QString installerFileName(const QString &version);
    // Silent install without message boxes or a restart, closing the running
    // program's files.
    static QStringList installerArguments();

    // The downloader to use; nullptr restores the network one. Not owned.
    void setDownloader(UpdateDownloader *downloader);
    // Saves pending local work before the program ends (the accounting
    // store's flush, bounded by its own time limit). Must be a named function
    // or a lambda without captures that calls one: the hook's coroutine may
    // not keep captures alive.
    void setFlushHook(std::function<QCoro::Task<>()> hook) { flushHook_ = std::move(hook); }
    // Ends the program with the exit code; default QCoreApplication::exit.
    void setQuitHook(std::function<void(int exitCode)> hook) { quitHook_ = std::move(hook); }
    // The folder that holds "vamlor-update"; empty: the system's temporary folder.
    void setTempFolder(const QString &path) { tempFolder_ = path; }

Q_SIGNALS:
    void availableChanged();
    void progressChanged();
    void installingChanged();

private:
    QCoro::Task<> checkInBackground();
    QCoro::Task<> runInstall(DesktopRelease release);
    QString prepareFolder() const;
    void onDownloadProgress(qint64 received, qint64 total, std::optional<qint64> size);
    UpdateDownloader &downloader();
    void setAvailable(const std::optional<DesktopRelease> &release);
    void setProgress(std::optional<double> progress);
    void setInstalling(bool installing);

    Timing timing_;
    QString currentVersion_ = QStringLiteral("0");
    std::optional<DesktopRelease> available_;
    std::optional<double> progress_;
    bool installing_ = false;
    QTimer *timer_ = nullptr; // owned through QObject parenthood
    UpdateDownloader *downloader_ = nullptr;
    std::unique_ptr<UpdateDownloader> networkDownloader_;
    std::function<QCoro::Task<>()> flushHook_;
    std::function<void(int)> quitHook_;
    QString tempFolder_;
};

} // namespace vamlor::update
