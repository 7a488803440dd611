#pragma once

// What a piece of work hands to the system to write: the bytes passed to the
// write calls (write, pwrite...) as the kernel counts them (/proc "wchar"),
// whatever file they go to (the database, its log, the files beside it).

#include <QByteArray>
#include <QFile>

namespace vamlor::bench {

namespace detail {
inline qint64 wcharOf(const char *path)
{
    QFile io(QString::fromLatin1(path));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}
} // namespace detail

// Every thread of the process.
inline qint64 processWrittenBytes()
{
    return detail::wcharOf("/proc/self/io");
}

// The calling thread only.
inline qint64 threadWrittenBytes()
{
    return detail::wcharOf("/proc/thread-self/io");
}

} // namespace vamlor::bench
