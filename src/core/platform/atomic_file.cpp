#include "core/platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vamlor::platform {

bool AtomicFile::write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString tmpPath = path + QStringLiteral(".tmp");
    QFile tmp(tmpPath);
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = tmp.write(bytes) == bytes.size() && tmp.flush() && syncFile(tmp.handle());
    tmp.close();
    return written && replace(tmpPath, path);
}

} // namespace vamlor::platform
