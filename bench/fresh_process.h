#pragma once

// Measurements each made in a process of their own: the benchmark runs
// itself again with the arguments of one measurement and reads back the
// line of figures the child prints ("RESULT ..."). A fresh process has
// nothing built, nothing kept and its own peak memory, as the program at
// start-up. Before a child starts the page cache can be dropped, so that
// the database is read from the disk as after a restart of the computer.

#include "bench_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <optional>

namespace vamlor::bench {

// Empties the page cache (Linux, as root); false with the reason when the
// machine does not allow it.
inline bool dropPageCache(QString *why)
{
    ::sync();
    QFile f(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!f.open(QIODevice::WriteOnly)) {
        *why = f.errorString();
        return false;
    }
    if (f.write("3\n") != 2) {
        *why = f.errorString();
        return false;
    }
    f.close();
    if (f.error() != QFileDevice::NoError) {
        *why = f.errorString();
        return false;
    }
    return true;
}

// Runs this benchmark again with the arguments; the child's own messages go
// to our standard error. The fields of its RESULT line, or nothing when it
// failed.
inline std::optional<QStringList> runChild(const QStringList &args, int timeoutMs = 30 * 60 * 1000)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "the measurement %s failed\n", qPrintable(args.join(u' ')));
        return std::nullopt;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("RESULT "))
            return QString::fromUtf8(line.mid(7)).split(u' ', Qt::SkipEmptyParts);
    std::fprintf(stderr, "the measurement %s printed no result\n", qPrintable(args.join(u' ')));
    return std::nullopt;
}

// Runs this benchmark again with the arguments, its output and messages
// passed on as they come; false when it failed.
inline bool runForwarded(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "the measurement %s failed\n", qPrintable(args.join(u' ')));
        return false;
    }
    return true;
}

// The child's side: its figures, on one line.
inline void printResult(const QStringList &fields)
{
    std::printf("RESULT %s\n", qPrintable(fields.join(u' ')));
    std::fflush(stdout);
}

// The value following a flag of the command line ("" when absent).
inline QString argAfter(const QStringList &args, const QString &flag)
{
    const qsizetype at = args.indexOf(flag);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

// A copy of the books' database in a run folder of its own, on the disk
// before it is used (its writeback would otherwise be measured).
inline void copyDatabase(const QString &books, const QString &folder)
{
    const QString name = QStringLiteral("vamlor_local.db");
    QFile::remove(QDir(folder).filePath(name));
    if (!QFile::copy(QDir(books).filePath(name), QDir(folder).filePath(name)))
        qFatal("cannot copy the books");
    ::sync();
}

inline double fileMB(const QString &path)
{
    return double(QFileInfo(path).size()) / kMB;
}

} // namespace vamlor::bench
