#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>

namespace vamlor::backup {

// Runs the automatic backups on a schedule: the first one shortly after
// start, then one at a fixed period. What one automatic backup does (local
// folder, cloud drive) is given as the run hook; while it is unset a run does
// nothing. A run's failure never leaves the engine: the next scheduled run
// simply tries again.
//
// UI thread only.
class BackupEngine : public QObject
{
    Q_OBJECT

public:
    // Milliseconds. Tests shorten them.
    struct Timing
    {
        int firstRunMs = 5000;
        int periodMs = 900 * 1000;
    };

    explicit BackupEngine(QObject *parent = nullptr);
    ~BackupEngine() override;

    static BackupEngine &instance();
    // Replaces the process engine; nullptr restores the default. Not owned.
    static void setInstance(BackupEngine *engine);

    void setTiming(const Timing &timing) { timing_ = timing; }
    // One automatic backup. Must be a named function or a lambda without
    // captures that calls one: the hook's coroutine may not keep captures
    // alive.
    void setRunHook(std::function<QCoro::Task<>()> hook) { runHook_ = std::move(hook); }

    // Cancels an earlier schedule, runs one backup after the first delay and
    // then one every period. Synchronous; returns at once.
    void start();
    void stop();
    bool isScheduled() const { return firstRun_.isActive() || periodic_.isActive(); }

    // Scheduled runs that came due so far.
    int scheduledRuns() const { return scheduledRuns_; }

private:
    void runScheduled();
    static QCoro::Task<> runGuarded(QPointer<BackupEngine> engine, std::function<QCoro::Task<>()> hook);

    Timing timing_;
    QTimer firstRun_;
    QTimer periodic_;
    std::function<QCoro::Task<>()> runHook_;
    bool running_ = false;
    int scheduledRuns_ = 0;
};

} // namespace vamlor::backup
