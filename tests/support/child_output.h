#pragma once

// Reading a child process's report as it comes, for the tests that kill it.

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

namespace vamlor::test {

// Lets `takeLines(child)` read what the child printed until `ms` from now or
// until the child ends, whichever comes first; a last read takes what was
// printed just before.
template<typename TakeLines>
void readChildUntil(QProcess &child, int ms, TakeLines takeLines)
{
    QElapsedTimer t;
    t.start();
    while (child.state() == QProcess::Running && t.elapsed() < ms) {
        child.waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed())));
        takeLines(child);
    }
    takeLines(child);
}

} // namespace vamlor::test
