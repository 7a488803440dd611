/*
 * Works out the data folder afresh at each call instead of caching it, so a changed override
 * counts from the next path() on. The override comes first, then the environment variable, then
 * the default folder.
 */
#include "core/platform/data_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace vamlor::platform {
namespace {
QString g_dataFolderOverride;

QString defaultPath()
{
    const QString env = qEnvironmentVariable("VAMLOR_DATA_DIR");
    if (!env.isEmpty())
        return env;
    // The generic folder, not the per-application one: the folder name is ours.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("vamlor"));
}
} // namespace

QString DataFolder::path()
{
    const QString dir = g_dataFolderOverride.isEmpty() ? defaultPath() : g_dataFolderOverride;
    // mkpath() also succeeds when the folder exists, so it can run at every call.
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// Goes through path(), so asking for a file's path also creates the folder.
QString DataFolder::filePath(const QString &name) { return QDir(path()).filePath(name); }

void DataFolder::setOverride(const QString &path) { g_dataFolderOverride = path; }

} // namespace vamlor::platform
