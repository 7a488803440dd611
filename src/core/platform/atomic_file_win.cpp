/*
 * Supplies the Windows steps of AtomicFile: flushing an open file and renaming one over another.
 */
#include "core/platform/atomic_file.h"

#include <QDir>

#include <io.h>
#include <windows.h>

namespace vamlor::platform {

bool AtomicFile::syncFile(int fd)
{
    return fd >= 0 && _commit(fd) == 0;
}

bool AtomicFile::replace(const QString &source, const QString &target)
{
    const std::wstring from = QDir::toNativeSeparators(source).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    // Write-through makes the call return only once the move is on the disk.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace vamlor::platform
