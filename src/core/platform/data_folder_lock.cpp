#include "core/platform/data_folder_lock.h"

#include "core/platform/data_folder.h"

#include <QDir>
#include <QLoggingCategory>

namespace vamlor::platform {
namespace {

Q_LOGGING_CATEGORY(lcLock, "vamlor.platform")

} // namespace

QString DataFolderLock::lockPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("vamlor.lock"));
}

DataFolderLock::DataFolderLock(const QString &folder)
    : file_(lockPath(folder.isEmpty() ? DataFolder::path() : folder))
{
    // Never stale by age: the program holds the lock for days. A lock is
    // taken over only when the process that took it is gone.
    file_.setStaleLockTime(0);
    if (file_.tryLock(0))
        return;
    if (file_.error() == QLockFile::LockFailedError) {
        heldElsewhere_ = true;
        return;
    }
    // No room or no right to make the lock's file: the folder is then hardly
    // writable by a second copy either, and refusing to start would keep the
    // pharmacist from books that open.
    qCWarning(lcLock).noquote() << "data folder: could not take its lock" << file_.fileName()
                                << "; going on without it";
}

} // namespace vamlor::platform
