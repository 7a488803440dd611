#pragma once

#include <QByteArray>
#include <QString>

namespace vamlor::platform {

// Replaces a file's content so that a crash at any moment leaves either the
// old content or the new one, never a mix: the bytes go to "<path>.tmp", are
// flushed to the disk, and that file is renamed over the target.
class AtomicFile
{
public:
    // Who may read the written file: as the folder gives, or only its owner
    // (files that hold password hashes and the whole books).
    enum class Readers { Default, OwnerOnly };

    // False when any step failed; the target then still holds its old content
    // (a stale "<path>.tmp" may remain and is overwritten by the next write).
    // Creates the parent folder when it is missing. With OwnerOnly the
    // content is never readable by others, not even while it is written.
    static bool write(const QString &path, const QByteArray &bytes, Readers readers = Readers::Default);
    // Flushes an open file (QFile::handle()) to the disk; false when it could not.
    static bool syncFile(int fd);

private:
    // Renames source over target, replacing it, and makes the rename durable.
    static bool replace(const QString &source, const QString &target);
};

} // namespace vamlor::platform
