#include "models/backup/backup_copies.h"

#include "acc/admin_book.h"
#include "acc/backup_file_writer.h"
#include "acc/books_loading.h"
#include "core/backup/drive_client.h"
#include "core/async/off_thread.h"
#include "core/files/downloads.h"
#include "core/platform/atomic_file.h"
#include "core/settings/local_prefs.h"
#include "models/access/current_session.h"
#include "models/backup/backup_status.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::BackupFile;
using acc::OpResult;

namespace {

// Two copies in the same second share a file name: the second waits for the
// first, then replaces it whole.
QMutex &folderWrites()
{
    static QMutex mutex;
    return mutex;
}

std::optional<QString> prefText(const QString &key)
{
    return settings::LocalPrefs::instance().readNow(key);
}

// What reading a file for a restore gave, on the pool.
struct ReadFile
{
    std::optional<BackupFile::Restorable> file;
    QString refusal;
};

ReadFile readBackupFile(const QString &path, const js::Value &pharmacyId)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {std::nullopt, BackupCopies::unreadableFileMessage()};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {std::nullopt, BackupCopies::unreadableFileMessage()};
    OpResult<BackupFile::Restorable> checked = BackupFile::read(bytes, pharmacyId);
    if (!checked)
        return {std::nullopt, checked.msg()};
    return {*checked, {}};
}

bool samePharmacy(const js::Value &a, const js::Value &b)
{
    const auto none = [](const js::Value &v) { return v.isNull() || v.isUndefined(); };
    return none(a) ? none(b) : !none(b) && acc::pidText(a) == acc::pidText(b);
}

template <typename T>
QCoro::Task<OpResult<T>> refusedAction(OpResult<> refusal)
{
    co_return OpResult<T>::refusalOf(refusal);
}

} // namespace

BackupCopies::BackupCopies(StaffAtControls staffAtControls) : staffAtControls_(std::move(staffAtControls)) {}

QString BackupCopies::ownerOnlyMessage()
{
    return u"النسخ الاحتياطية واستعادتها للمالك فقط — بدّل إلى المالك من زر \"🔑 المالك / 👤 الموظف\" أولاً"_s;
}

OpResult<> BackupCopies::access(const StaffAtControls &staffAtControls)
{
    if (staffAtControls && staffAtControls())
        return OpResult<>::refused(ownerOnlyMessage());
    return OpResult<>::ok();
}

OpResult<> BackupCopies::access() const
{
    return access(staffAtControls_);
}

QCoro::Task<OpResult<QString>> BackupCopies::chooseLocalBackupFolder(std::optional<QString> chosen) const
{
    if (const OpResult<> allowed = access(); !allowed)
        return refusedAction<QString>(allowed);
    return keepFolder(std::move(chosen));
}

QCoro::Task<OpResult<bool>> BackupCopies::runLocalFolderBackup() const
{
    if (const OpResult<> allowed = access(); !allowed)
        return refusedAction<bool>(allowed);
    return folderCopy();
}

QCoro::Task<OpResult<QString>> BackupCopies::downloadBackupNow() const
{
    if (const OpResult<> allowed = access(); !allowed)
        return refusedAction<QString>(allowed);
    return download();
}

QCoro::Task<OpResult<bool>> BackupCopies::runGoogleDriveBackup(bool interactive,
                                                               std::function<void(const QUrl &)> byHand) const
{
    if (const OpResult<> allowed = access(); !allowed)
        return refusedAction<bool>(allowed);
    return driveCopy(interactive, std::move(byHand));
}

QCoro::Task<OpResult<>> BackupCopies::connectGoogleDrive(std::function<void(const QUrl &)> byHand) const
{
    if (const OpResult<> allowed = access(); !allowed)
        return refusedAction<std::monostate>(allowed);
    return signInToDrive(std::move(byHand));
}

QString BackupCopies::stamp(const QString &iso)
{
    QString s = (iso.isEmpty() ? acc::iso() : iso).left(19);
    s.replace(u':', u'-');
    s.replace(u'T', u'-');
    return s;
}

bool BackupCopies::isLocalBackupName(const QString &name)
{
    // Only the names the folder copy writes: a file of the owner's that
    // happens to begin with "backup-" is none of ours to delete.
    static const QRegularExpression pattern(u"^backup-\\d{4}-\\d{2}-\\d{2}-\\d{2}-\\d{2}-\\d{2}\\.json$"_s);
    return pattern.match(name).hasMatch();
}

BackupFile::Snapshot BackupCopies::snapshotNow()
{
    const acc::StoreCore &books = acc::storeCore();
    const QString p = acc::pidText(books.pharmacyId);
    const bool signedIn = !books.pharmacyId.isNull() && !books.pharmacyId.isUndefined();
    return BackupFile::take(books, signedIn ? prefText(BackupFile::posTicketsKey(p)) : std::nullopt,
                            signedIn ? prefText(BackupFile::marketCartKey(p)) : std::nullopt);
}

QCoro::Task<OpResult<BackupFile::Snapshot>> BackupCopies::snapshotWhenWhole()
{
    QCoro::Task<OpResult<>> ready = acc::booksReady();
    const OpResult<> whole = co_await ready;
    if (!whole)
        co_return OpResult<BackupFile::Snapshot>::refusalOf(whole);
    co_return acc::refusingOnError([] { return snapshotNow(); });
}

std::optional<QString> BackupCopies::localBackupFolder()
{
    const std::optional<QString> folder = prefText(folderPrefKey());
    if (!folder || folder->isEmpty() || !QFileInfo(*folder).isDir())
        return std::nullopt;
    return folder;
}

QCoro::Task<OpResult<QString>> BackupCopies::keepFolder(std::optional<QString> chosen)
{
    if (!chosen || chosen->isEmpty())
        co_return OpResult<QString>::refused(cancelledMessage());
    const QString folder = *chosen;
    auto keeping = settings::LocalPrefs::instance().write(folderPrefKey(), folder);
    co_await keeping;
    js::Record entries;
    entries.insert(BackupStatus::kLocalFolderConnected(), true);
    auto marking = BackupStatus::merge(entries);
    co_await marking;
    co_return OpResult<QString>::ok(folder);
}

bool BackupCopies::pruneOldLocalBackups(const QString &folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = QDir::toNativeSeparators(folder).toStdU16String();
    QStringList names;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const QString name = QString::fromStdU16String(it->path().filename().u16string());
        if (isLocalBackupName(name))
            names.append(name);
    }
    if (ec)
        return false;
    // Stamps sort by name in time order.
    std::sort(names.begin(), names.end());
    for (qsizetype i = 0; i + kKeptLocalBackups < names.size(); ++i) {
        std::error_code removeError;
        fs::remove(dir / names.at(i).toStdU16String(), removeError);
    }
    return true;
}

QCoro::Task<OpResult<bool>> BackupCopies::folderCopy()
{
    const std::optional<QString> folder = localBackupFolder();
    if (!folder)
        co_return OpResult<bool>::ok(false);
    QCoro::Task<OpResult<BackupFile::Snapshot>> taking = snapshotWhenWhole();
    const OpResult<BackupFile::Snapshot> taken = co_await taking;
    if (!taken)
        co_return OpResult<bool>::refusalOf(taken);
    const BackupFile::Snapshot &snapshot = *taken;
    if (!snapshot.hasPharmacy())
        co_return OpResult<bool>::ok(false);
    const QString path = QDir(*folder).filePath(localFileName(stamp(snapshot.exportedAt)));
    auto work = [snapshot, path, folder = *folder]() -> QString {
        const QMutexLocker lock(&folderWrites());
        // Encoded as it is written: the file is never one buffer in memory.
        const auto content = [&snapshot](QIODevice &file) {
            return acc::writeBackupFile(snapshot, js::JsonFormat::Compact, [&file](const char *data, std::size_t size) {
                return file.write(data, qint64(size)) == qint64(size);
            });
        };
        if (!platform::AtomicFile::write(path, content, platform::AtomicFile::Access::OwnerOnly))
            return u"تعذّرت كتابة النسخة الاحتياطية: "_s + QDir::toNativeSeparators(path);
        if (!pruneOldLocalBackups(folder))
            return u"تعذّرت قراءة مجلد النسخ الاحتياطي: "_s + QDir::toNativeSeparators(folder);
        return {};
    };
    QFuture<QString> writing = async::offThread(std::move(work));
    const QString failure = co_await writing;
    if (!failure.isEmpty())
        co_return OpResult<bool>::refused(failure);
    auto marking = BackupStatus::stampNow(BackupStatus::kLastLocalBackupAt());
    co_await marking;
    co_return OpResult<bool>::ok(true);
}

QCoro::Task<OpResult<QString>> BackupCopies::download()
{
    QCoro::Task<OpResult<BackupFile::Snapshot>> taking = snapshotWhenWhole();
    const OpResult<BackupFile::Snapshot> taken = co_await taking;
    if (!taken)
        co_return OpResult<QString>::refusalOf(taken);
    const BackupFile::Snapshot &snapshot = *taken;
    const QString name = manualFileName(stamp(snapshot.exportedAt));
    QString path;
    try {
        // Encoded as it is written, on the pool.
        auto content = [snapshot](QIODevice &file) {
            return acc::writeBackupFile(snapshot, js::JsonFormat::Indented, [&file](const char *data, std::size_t size) {
                return file.write(data, qint64(size)) == qint64(size);
            });
        };
        auto saving = files::savePrivateDownload(name, std::move(content));
        path = co_await saving;
    } catch (...) {
        co_return OpResult<QString>::refused(acc::refusalMessageOf(std::current_exception()));
    }
    // Only now: a download that failed must not count as the last one made.
    auto marking = BackupStatus::stampNow(BackupStatus::kLastManualBackupAt());
    co_await marking;
    co_return OpResult<QString>::ok(path);
}

QCoro::Task<OpResult<bool>> BackupCopies::driveCopy(bool interactive, std::function<void(const QUrl &)> byHand)
{
    backup::DriveClient &drive = backup::DriveClient::instance();
    if (!interactive && !drive.isConnected())
        co_return OpResult<bool>::ok(false);
    QCoro::Task<OpResult<BackupFile::Snapshot>> taking = snapshotWhenWhole();
    const OpResult<BackupFile::Snapshot> taken = co_await taking;
    if (!taken)
        co_return OpResult<bool>::refusalOf(taken);
    const BackupFile::Snapshot &snapshot = *taken;
    // Like the folder copy: an empty file is no backup of anything.
    if (!snapshot.hasPharmacy())
        co_return OpResult<bool>::ok(false);
    try {
        auto work = [snapshot] { return BackupFile::encode(snapshot, js::JsonFormat::Compact); };
        QFuture<QByteArray> encoding = async::offThread(std::move(work));
        QByteArray bytes = co_await encoding;
        const bool wasConnected = drive.isConnected();
        auto uploading =
            drive.upload(std::move(bytes), localFileName(stamp(snapshot.exportedAt)), interactive, std::move(byHand));
        const bool sent = co_await uploading;
        if (!wasConnected && drive.isConnected()) {
            auto marking = BackupStatus::stampNow(BackupStatus::kDriveConnectedAt());
            co_await marking;
        }
        if (sent) {
            auto marking = BackupStatus::stampNow(BackupStatus::kLastDriveBackupAt());
            co_await marking;
        }
        co_return OpResult<bool>::ok(sent);
    } catch (...) {
        co_return OpResult<bool>::refused(acc::refusalMessageOf(std::current_exception()));
    }
}

QCoro::Task<OpResult<>> BackupCopies::signInToDrive(std::function<void(const QUrl &)> byHand)
{
    try {
        auto signingIn = backup::DriveClient::instance().connect(std::move(byHand));
        co_await signingIn;
    } catch (...) {
        co_return OpResult<>::refused(acc::refusalMessageOf(std::current_exception()));
    }
    auto marking = BackupStatus::stampNow(BackupStatus::kDriveConnectedAt());
    co_await marking;
    co_return OpResult<>::ok();
}

bool BackupCopies::isDriveConnected()
{
    return backup::DriveClient::instance().isConnected();
}

QCoro::Task<> BackupCopies::autoBackupPass()
{
    // Failures are not reported: the next pass tries again, and the status
    // keeps the last good time. Drive is tried only while signed in to
    // Google: a pass never opens a sign-in. The copies go where the owner
    // sent them, whoever is at the controls.
    auto local = folderCopy();
    co_await local;
    auto drive = driveCopy(false, {});
    co_await drive;
}

QCoro::Task<OpResult<>> BackupCopies::restoreFromFile(QString path) const
{
    return restore(std::move(path), staffAtControls_);
}

QCoro::Task<OpResult<>> BackupCopies::restore(QString path, StaffAtControls staffAtControls)
{
    if (const OpResult<> allowed = access(staffAtControls); !allowed)
        co_return allowed;
    const js::Value pid = acc::storeCore().pharmacyId;
    auto work = [path, pid] { return readBackupFile(path, pid); };
    QFuture<ReadFile> reading = async::offThread(std::move(work));
    ReadFile read = co_await reading;
    if (!read.file)
        co_return OpResult<>::refused(read.refusal);
    auto naming = CurrentSession::currentUserName(acc::pidText(pid));
    const QString userName = co_await naming;
    const BackupFile::Restorable &file = *read.file;
    // The collections the restore leaves are made over a copy of the books,
    // off the interface thread: with years of books that takes seconds.
    QCoro::Task<OpResult<>> ready = acc::booksReady();
    if (const OpResult<> whole = co_await ready; !whole)
        co_return whole;
    using Lists = acc::AdminBook::RestoreLists;
    Lists lists = acc::adminBook().copyForRestore(file);
    try {
        // Handed back whole, not copied: a copy kept by the future would
        // share the collections put in place, and the next write of one
        // would copy it all on the interface thread.
        auto work = [lists = std::move(lists), pid]() mutable {
            acc::AdminBook::makeRestore(lists, pid);
            return std::make_shared<Lists>(std::move(lists));
        };
        QFuture<std::shared_ptr<Lists>> making = async::offThread(std::move(work));
        const std::shared_ptr<Lists> made = co_await making;
        lists = std::move(*made);
    } catch (...) {
        co_return OpResult<>::refused(acc::refusalMessageOf(std::current_exception()));
    }
    // What the lists leave behind (the copies the restore replaced, every
    // record of its writes) takes a while to free: not on the interface
    // thread. Rows written ahead and not put in place are let go of first.
    const auto letGo = qScopeGuard([&lists] {
        acc::storeCore().dropStages(lists);
        auto spent = [l = std::move(lists)]() mutable { l = Lists(); };
        async::offThread(std::move(spent));
    });
    QCoro::Task<> staging = acc::storeCore().stagePrepared(lists);
    co_await staging;
    // The file was checked for the pharmacy signed in when it was chosen:
    // meanwhile another may have signed in, or a staff member taken over.
    if (const OpResult<> allowed = access(staffAtControls); !allowed)
        co_return allowed;
    if (!samePharmacy(acc::storeCore().pharmacyId, pid))
        co_return OpResult<>::refused(BackupFile::invalidFilePrefix() + BackupFile::signInFirstMessage());
    const OpResult<> restored =
        acc::refusingOnError([&] { acc::adminBook().restoreBackup(pid, file, userName, lists); });
    if (!restored)
        co_return restored;
    // The open tickets and the market cart live in the preferences: they
    // follow the books once those are safe.
    const QString p = acc::pidText(pid);
    if (file.posTickets) {
        auto writing = settings::LocalPrefs::instance().write(BackupFile::posTicketsKey(p), *file.posTickets);
        co_await writing;
    }
    if (file.marketCart) {
        auto writing = settings::LocalPrefs::instance().write(BackupFile::marketCartKey(p), *file.marketCart);
        co_await writing;
    }
    auto marking = BackupStatus::stampNow(BackupStatus::kLastRestoreAt());
    co_await marking;
    // The file's rows take a while to free: not on the interface thread.
    auto release = [spent = std::move(read.file)]() mutable { spent.reset(); };
    async::offThread(std::move(release));
    co_return OpResult<>::ok();
}

} // namespace vamlor::models
