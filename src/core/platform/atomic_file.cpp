#include "core/platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vamlor::platform {

bool AtomicFile::write(const QString &path, const QByteArray &bytes, Access access)
{
    return write(path, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); }, access);
}

bool AtomicFile::write(const QString &path, const std::function<bool(QIODevice &file)> &content, Access access)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString tmpPath = path + QStringLiteral(".tmp");
    QFile tmp(tmpPath);
    if (access == Access::OwnerOnly) {
        // Created with the owner's rights alone, so the content is never
        // readable by others, not even for a moment; a stale file of that
        // name keeps its old rights through open(), hence the second step.
        const QFileDevice::Permissions mine = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate, mine) || !tmp.setPermissions(mine))
            return false;
    } else if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const bool written = content(tmp) && tmp.flush() && syncFile(tmp.handle());
    tmp.close();
    return written && replace(tmpPath, path);
}

} // namespace vamlor::platform
