/*
 * Saves exported bytes under a cleaned name in a folder looked up anew at each save. The plain
 * save writes on the calling thread before its coroutine finishes; the private saves share one
 * path, where the bytes overload wraps its data in a writer function and the other runs that
 * function on the pool. A failed write becomes an exception held in the task, so a caller sees it
 * only by awaiting the result.
 */
#include "core/files/downloads.h"

#include "core/async/off_thread.h"
#include "core/platform/atomic_file.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

#include <stdexcept>

namespace vamlor::files {
namespace {
// Plain shared state without a lock; the save functions read it before any work moves to the pool.
QString g_downloadsOverride;

bool forbidden(QChar c)
{
    static const QString kReserved = QStringLiteral("\\/:*?\"<>|");
    return c.category() == QChar::Other_Control || kReserved.contains(c);
}
} // namespace

QString downloadFolder()
{
    if (!g_downloadsOverride.isEmpty())
        return g_downloadsOverride;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty())
        return downloads;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void setDownloadFolderOverride(const QString &folder) { g_downloadsOverride = folder; }

QString safeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        out += forbidden(c) ? QChar(u'_') : c;
    // Trimming follows the replacement, so a tab at either end has already become "_" and stays: a
    // tab, then "A/B" and a space gives "_A_B".
    out = out.trimmed();
    const bool onlyDots = std::all_of(out.cbegin(), out.cend(), [](QChar c) { return c == u'.'; });
    if (out.isEmpty() || onlyDots)
        return QStringLiteral("download");
    return out;
}

QCoro::Task<QString> saveDownload(QString fileName, QByteArray bytes)
{
    const QString path = QDir(downloadFolder()).filePath(safeFileName(fileName));
    if (!platform::AtomicFile::write(path, bytes))
        throw std::runtime_error("could not write the file " + QDir::toNativeSeparators(path).toStdString());
    co_return QDir::toNativeSeparators(path);
}

QCoro::Task<QString> savePrivateDownload(QString fileName, QByteArray bytes)
{
    // A short write counts as failure, so the byte count must match exactly.
    auto content = [bytes = std::move(bytes)](QIODevice &file) { return file.write(bytes) == bytes.size(); };
    QCoro::Task<QString> saving = savePrivateDownload(std::move(fileName), std::move(content));
    co_return co_await std::move(saving);
}

QCoro::Task<QString> savePrivateDownload(QString fileName, std::function<bool(QIODevice &file)> content)
{
    // The path is fixed here, before the pool starts, so a later override doesn't move this file.
    const QString path = QDir(downloadFolder()).filePath(safeFileName(fileName));
    // Named before it is awaited: g++ 12 destroys a temporary of a co_await
    // expression twice. The content goes with the work: what it holds is let
    // go on the pool.
    auto work = [path, content = std::move(content)] {
        return platform::AtomicFile::write(path, content, platform::AtomicFile::Access::OwnerOnly);
    };
    QFuture<bool> writing = async::offThread(std::move(work));
    const bool written = co_await writing;
    if (!written)
        throw std::runtime_error("could not write the file " + QDir::toNativeSeparators(path).toStdString());
    co_return QDir::toNativeSeparators(path);
}

} // namespace vamlor::files
