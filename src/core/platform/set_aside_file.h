#pragma once

#include <QString>
#include <QStringList>

namespace vamlor::platform {

// Keeps a file that the program could not read where a person can find it:
// renames it to "<name>.damaged-<UTC time stamp>" in the same folder, so that
// nothing the program writes afterwards lands on it.
class SetAsideFile
{
public:
    SetAsideFile() = delete;

    // Renames path aside with the clock's time in its name; the files named
    // path + suffix (an SQLite file's "-wal" and "-shm") follow under the new
    // name + suffix, so the set keeps working together. Returns the new path
    // of the main file, or "" when it could not be renamed (missing, or the
    // rename failed). A companion that is missing is skipped.
    static QString move(const QString &path, const QStringList &companionSuffixes = {});
};

} // namespace vamlor::platform
