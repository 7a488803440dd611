#pragma once

#include <QString>

namespace vamlor::platform {

// The folder that holds the preferences, the local database and the outbox:
// "vamlor" under the platform's application support folder. Tests and the demo
// point it elsewhere with setOverride() or the VAMLOR_DATA_DIR environment
// variable. The folder is created, with its parents, on first use.
class DataFolder
{
public:
    // Absolute path of the folder; created when missing.
    static QString path();
    // Path of a file inside the folder.
    static QString filePath(const QString &name);
    // Replaces the folder for this process; an empty path restores the default.
    static void setOverride(const QString &path);
};

} // namespace vamlor::platform
