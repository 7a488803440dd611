#include "core/platform/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vamlor::platform {

bool AtomicFile::syncFile(int fd)
{
    return fd >= 0 && ::fsync(fd) == 0;
}

bool AtomicFile::replace(const QString &source, const QString &target)
{
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // The rename itself lives in the folder's entry table; without this a power
    // cut could bring back the old name after we reported success.
    const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace vamlor::platform
