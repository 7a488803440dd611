/*
 * Drives automatic backups with two timers: a single-shot one for the first run and a repeating
 * one that it starts. Both lead to runScheduled(), which launches the hook as a detached coroutine
 * unless one is still running.
 */
#include "core/backup/backup_engine.h"

#include "core/async/detach.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QPointer>

namespace vamlor::backup {
namespace {

Q_LOGGING_CATEGORY(lcBackup, "vamlor.backup")

BackupEngine *g_backupEngine = nullptr;

} // namespace

BackupEngine::BackupEngine(QObject *parent) : QObject(parent)
{
    firstRun_.setSingleShot(true);
    // The period counts from the first run: with the default timing, runs come due about 5 s, 905
    // s and 1805 s after start().
    connect(&firstRun_, &QTimer::timeout, this, [this] {
        runScheduled();
        periodic_.start(timing_.periodMs);
    });
    connect(&periodic_, &QTimer::timeout, this, &BackupEngine::runScheduled);
}

BackupEngine::~BackupEngine() = default;

BackupEngine &BackupEngine::instance()
{
    if (g_backupEngine)
        return *g_backupEngine;
    // Never destroyed: its timers stop with the event loop.
    static auto *engine = new BackupEngine;
    return *engine;
}

void BackupEngine::setInstance(BackupEngine *engine)
{
    g_backupEngine = engine;
}

void BackupEngine::start()
{
    // Without this a repeating timer from an earlier start() would go on ticking beside the new
    // first run.
    stop();
    firstRun_.start(timing_.firstRunMs);
}

void BackupEngine::stop()
{
    firstRun_.stop();
    periodic_.stop();
}

void BackupEngine::runScheduled()
{
    // Counted before the test, so skipped runs are included.
    ++scheduledRuns_;
    // A run that takes longer than the period must not overlap the next one.
    if (running_ || !runHook_)
        return;
    running_ = true;
    async::detach(runGuarded(QPointer<BackupEngine>(this), runHook_));
}

// Static, with its arguments held by value, because the engine may be destroyed or given another
// hook while a backup is suspended. The QPointer then reads as null and the flag is left alone.
QCoro::Task<> BackupEngine::runGuarded(QPointer<BackupEngine> engine, std::function<QCoro::Task<>()> hook)
{
    try {
        co_await hook();
    } catch (...) {
        qCDebug(lcBackup).noquote() << "automatic backup failed:" << async::describe(std::current_exception());
    }
    if (engine)
        engine->running_ = false;
}

} // namespace vamlor::backup
