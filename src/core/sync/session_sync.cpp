#include "core/sync/session_sync.h"
#include "core/async/detach.h"
#include <QDebug>

#include <memory>

namespace vamlor::sync {
namespace {

SessionSync *g_sessionSyncOverride = nullptr;

// Binds the store to the session; its error is the caller's.
QCoro::Task<> bindSession()
{
    if (const auto bind = SessionSync::syncSession)
        co_await bind();
}

// The download reports its own failures inside the accounting store.
QCoro::Task<> download(std::function<QCoro::Task<bool>()> step)
{
    if (!step)
        co_return;
    try {
        co_await step();
    } catch (...) {
        qWarning().noquote() << "session download failed:" << async::describe(std::current_exception());
    }
}

} // namespace

std::function<QCoro::Task<>()> SessionSync::syncSession;
std::function<QCoro::Task<bool>()> SessionSync::pullChanges;
std::function<QCoro::Task<bool>()> SessionSync::hydrateFromServer;

SessionSync &SessionSync::instance()
{
    if (g_sessionSyncOverride)
        return *g_sessionSyncOverride;
    static SessionSync sessionSync;
    return sessionSync;
}

void SessionSync::setInstance(SessionSync *sessionSync)
{
    g_sessionSyncOverride = sessionSync;
}

async::SharedTask<> SessionSync::pullOnce()
{
    if (hydration_.isValid())
        return hydration_;
    if (pull_.isValid())
        return pull_;
    async::SharedTask<> run(pull());
    // A download that needed no wait has ended already; remembering it would
    // make the next request join a finished run for good.
    if (!run.isDone())
        pull_ = run;
    return run;
}

async::SharedTask<> SessionSync::hydrateOnce()
{
    if (hydration_.isValid())
        return hydration_;
    async::SharedTask<> run(hydrate());
    if (!run.isDone())
        hydration_ = run;
    return run;
}

QCoro::Task<> SessionSync::pull()
{
    try {
        co_await bindSession();
        co_await download(pullChanges);
    } catch (...) {
        pull_ = {};
        throw;
    }
    pull_ = {};
}

QCoro::Task<> SessionSync::hydrate()
{
    try {
        co_await bindSession();
        co_await download(hydrateFromServer);
    } catch (...) {
        hydration_ = {};
        throw;
    }
    hydration_ = {};
}

} // namespace vamlor::sync
