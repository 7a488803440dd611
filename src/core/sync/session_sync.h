#pragma once

#include "core/async/shared_task.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace vamlor::sync {

// Runs the two downloads of the pharmacy's books, the incremental change pull
// and the full hydration, one of each kind at a time, so that the frame's
// frequent timer and the sign-in screen may ask for them freely. A pull asked
// for while a hydration runs joins the hydration (it brings everything a pull
// would); a hydration asked for during a pull starts at once beside it.
//
// Each download first binds the accounting store to the current session
// (syncSession); an error of that step reaches every caller of the download.
// Errors of the download itself are the accounting store's to handle and are
// swallowed here.
//
// UI thread only: the single-flight fields are tested and set without a wait
// in between.
class SessionSync
{
public:
    SessionSync() = default;
    SessionSync(const SessionSync &) = delete;
    SessionSync &operator=(const SessionSync &) = delete;

    static SessionSync &instance();
    // Replaces the process instance; nullptr restores the default. Not owned.
    static void setInstance(SessionSync *sessionSync);

    // Hooks of the accounting binding; each step is skipped while its hook is
    // unset. They are called through a copy, so replacing one while it runs
    // is safe.
    static std::function<QCoro::Task<>()> syncSession;
    static std::function<QCoro::Task<bool>()> pullChanges;
    static std::function<QCoro::Task<bool>()> hydrateFromServer;

    // The running hydration, else the running pull, else a new pull.
    async::SharedTask<> pullOnce();
    // The running hydration, else a new one.
    async::SharedTask<> hydrateOnce();

    bool isPulling() const { return pull_.isValid(); }
    bool isHydrating() const { return hydration_.isValid(); }

private:
    QCoro::Task<> pull();
    QCoro::Task<> hydrate();

    async::SharedTask<> hydration_;
    async::SharedTask<> pull_;
};

} // namespace vamlor::sync
