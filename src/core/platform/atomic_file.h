#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace vamlor::platform {

// Replaces a file's content so that a crash at any moment leaves either the
// old content or the new one, never a mix: the bytes go to "<path>.tmp", are
// flushed to the disk, and that file is renamed over the target.
class AtomicFile
{
public:
    // Who may read the file: the platform's default, or its owner only (files
    // that hold password hashes and whole books: backups, data exports).
    enum class Access { Default, OwnerOnly };
    // False when any step failed; the target then still holds its old content
    // (a stale "<path>.tmp" may remain and is overwritten by the next write).
    // Creates the parent folder when it is missing.
    static bool write(const QString &path, const QByteArray &bytes, Access access = Access::Default);
    // The same with the content written by a function, in as many writes as
    // it likes (a file too large to be made in memory first); it returns
    // false when it could not write all of it.
    static bool write(const QString &path, const std::function<bool(QIODevice &file)> &content,
                      Access access = Access::Default);
    // Flushes an open file (QFile::handle()) to the disk; false when it could not.
    static bool syncFile(int fd);

private:
    // Renames source over target, replacing it, and makes the rename durable.
    static bool replace(const QString &source, const QString &target);
};

} // namespace vamlor::platform
