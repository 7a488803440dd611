#pragma once

// The process's memory as Linux reports it, for benchmarks that measure
// what a piece of work costs at its peak.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>

namespace vamlor::bench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when unknown.
inline qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak: VmHWM drops to the present resident size. Memory the
// allocator kept from an earlier run is handed back first, so that it does
// not hide this run's growth.
inline bool resetPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

constexpr double kMB = 1024.0 * 1024.0;

} // namespace vamlor::bench
