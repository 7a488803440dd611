#pragma once

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace vamlor::test {

// A started writer process prints the number of each round it finished, one
// a line, always rising. This lets it finish 1 to maxRounds more rounds, kills
// it at a random moment up to maxPauseUs later (counting the kills that came
// while it still ran) and takes what it reported before it died into
// lastReported. Failures are gtest failures: check HasFatalFailure().
inline void killWriterAfterSomeRounds(QProcess &writer, QRandomGenerator &random, int maxRounds,
                                      quint32 maxPauseUs, qint64 &lastReported, int &killedWhileWriting)
{
    const int roundsBeforeKill = 1 + int(random.bounded(quint32(maxRounds)));
    int seen = 0;
    while (seen < roundsBeforeKill && writer.state() == QProcess::Running) {
        if (!writer.canReadLine() && !writer.waitForReadyRead(60000))
            break;
        while (writer.canReadLine()) {
            const qint64 n = writer.readLine().trimmed().toLongLong();
            ASSERT_GT(n, lastReported);
            lastReported = n;
            ++seen;
        }
    }
    ASSERT_GT(seen, 0) << "the writer made no progress: " << writer.readAllStandardError().toStdString();
    QThread::usleep(random.bounded(maxPauseUs));
    if (writer.state() == QProcess::Running)
        ++killedWhileWriting;
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(30000));
    while (writer.canReadLine())
        lastReported = std::max(lastReported, writer.readLine().trimmed().toLongLong());
}

} // namespace vamlor::test
