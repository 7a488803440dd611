#include "core/platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vamlor::platform {

bool AtomicFile::write(const QString &path, const QByteArray &bytes, Readers readers)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString tmpPath = path + QStringLiteral(".tmp");
    QFile tmp(tmpPath);
    constexpr QFileDevice::Permissions kOwner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const bool opened = readers == Readers::OwnerOnly ? tmp.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwner)
                                                      : tmp.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!opened)
        return false;
    // A stale temporary file keeps the permissions it was made with.
    if (readers == Readers::OwnerOnly && !tmp.setPermissions(kOwner)) {
        tmp.close();
        return false;
    }
    const bool written = tmp.write(bytes) == bytes.size() && tmp.flush() && syncFile(tmp.handle());
    tmp.close();
    return written && replace(tmpPath, path);
}

} // namespace vamlor::platform
