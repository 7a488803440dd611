// The session pull: one pull and one hydration at a time, a pull joining a
// running hydration, errors of the session binding reaching every joined
// caller, and steps skipped while the accounting binding has not set them.

#include "core/sync/session_sync.h"
#include "support/settle.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace vamlor;
using namespace vamlor::test;

namespace {

// Holds a hook until the test opens it.
class Gate
{
public:
    // Started at once, so the future is already running when a hook waits on it, and finish() in
    // open() is what ends the wait.
    Gate() { promise_->start(); }
    QFuture<void> future() const { return promise_->future(); }
    // May be called more than once: a test opens its gate and TearDown opens every gate again. The
    // flag lets finish() run only the first time.
    void open()
    {
        if (!opened_)
            promise_->finish();
        opened_ = true;
    }

private:
    std::shared_ptr<QPromise<void>> promise_ = std::make_shared<QPromise<void>>();
    bool opened_ = false;
};

// The hooks are free functions with no object of their own, so what they record and how they
// behave lives in these globals, which SetUp resets before each test.
QStringList g_log;
Gate *g_bindGate = nullptr;
Gate *g_pullGate = nullptr;
Gate *g_hydrateGate = nullptr;
bool g_bindFails = false;
bool g_downloadFails = false;

// With no gate set this completes without suspending, so the hook runs straight on. With one set,
// the hook stays suspended here until open().
QCoro::Task<> waitAt(Gate *gate)
{
    if (gate)
        co_await qCoro(gate->future()).waitForFinished();
}

QCoro::Task<> bind()
{
    // Logged before the wait, so the log shows that a hook has started even while its gate still
    // holds it.
    g_log << QStringLiteral("bind");
    co_await waitAt(g_bindGate);
    // Read after the wait, so a failing bind can be held until further callers have joined the
    // run.
    if (g_bindFails)
        throw std::runtime_error("no session");
}

QCoro::Task<bool> pullChanges()
{
    g_log << QStringLiteral("pull");
    co_await waitAt(g_pullGate);
    if (g_downloadFails)
        throw std::runtime_error("server gone");
    co_return true;
}

QCoro::Task<bool> hydrate()
{
    g_log << QStringLiteral("hydrate");
    co_await waitAt(g_hydrateGate);
    // The same flag fails both downloads, so one switch covers a pull and a hydration.
    if (g_downloadFails)
        throw std::runtime_error("server gone");
    co_return true;
}

class SessionSyncTest : public ::testing::Test
{
protected:
    // The hooks are static members shared by all SessionSync objects, and UnsetHooks sets some to
    // null, so each test installs all three again.
    void SetUp() override
    {
        g_log.clear();
        g_bindGate = g_pullGate = g_hydrateGate = nullptr;
        g_bindFails = g_downloadFails = false;
        sync::SessionSync::syncSession = &bind;
        sync::SessionSync::pullChanges = &pullChanges;
        sync::SessionSync::hydrateFromServer = &hydrate;
    }
    void TearDown() override
    {
        // Order matters here. A run held at a closed gate would never settle, so the gates open
        // first. Then both kinds of run are settled, and only after that are the hooks and gate
        // pointers cleared, since a running coroutine may still use them.
        for (Gate *gate : {&bindGate_, &pullGate_, &hydrateGate_})
            gate->open();
        settle(sync_.pullOnce());
        settle(sync_.hydrateOnce());
        sync::SessionSync::syncSession = nullptr;
        sync::SessionSync::pullChanges = nullptr;
        sync::SessionSync::hydrateFromServer = nullptr;
        g_bindGate = g_pullGate = g_hydrateGate = nullptr;
    }

    sync::SessionSync sync_;
    Gate bindGate_, pullGate_, hydrateGate_;
};

TEST_F(SessionSyncTest, ThreePullRequestsDuringOnePullShareIt)
{
    // Set before the first pullOnce(), so that run is still held in its download when the other
    // two requests arrive.
    g_pullGate = &pullGate_;
    const auto a = sync_.pullOnce();
    const auto b = sync_.pullOnce();
    const auto c = sync_.pullOnce();
    EXPECT_TRUE(sync_.isPulling());
    pullGate_.open();

    EXPECT_TRUE(settle(a).ok());
    EXPECT_TRUE(settle(b).ok());
    EXPECT_TRUE(settle(c).ok());
    EXPECT_EQ(g_log, (QStringList{"bind", "pull"}));
    EXPECT_FALSE(sync_.isPulling());

    // Finished downloads are forgotten: the next request starts a new one.
    EXPECT_TRUE(settle(sync_.pullOnce()).ok());
    EXPECT_EQ(g_log, (QStringList{"bind", "pull", "bind", "pull"}));
}

TEST_F(SessionSyncTest, APullDuringAHydrationJoinsIt)
{
    g_hydrateGate = &hydrateGate_;
    const auto hydration = sync_.hydrateOnce();
    // The hydration is held at its gate, so this request attaches to it instead of starting a
    // download. That is why isPulling() stays false and the log never shows "pull".
    const auto pull = sync_.pullOnce();
    EXPECT_FALSE(sync_.isPulling());
    hydrateGate_.open();

    EXPECT_TRUE(settle(pull).ok());
    EXPECT_TRUE(settle(hydration).ok());
    EXPECT_EQ(g_log, (QStringList{"bind", "hydrate"}));
}

TEST_F(SessionSyncTest, AHydrationDuringAPullStartsBesideIt)
{
    g_pullGate = &pullGate_;
    g_hydrateGate = &hydrateGate_;
    // The pull has to come first: in the opposite order it would join the hydration. The hydration
    // runs its own bind, while the second hydration request adds nothing to the log.
    const auto pull = sync_.pullOnce();
    const auto hydration = sync_.hydrateOnce();
    const auto secondHydration = sync_.hydrateOnce();
    EXPECT_EQ(g_log, (QStringList{"bind", "pull", "bind", "hydrate"}));
    EXPECT_TRUE(sync_.isPulling());
    EXPECT_TRUE(sync_.isHydrating());

    hydrateGate_.open();
    EXPECT_TRUE(settle(hydration).ok());
    EXPECT_TRUE(settle(secondHydration).ok());
    // Opening one gate ends only the run behind it; the pull is still held at its own.
    EXPECT_TRUE(sync_.isPulling());
    pullGate_.open();
    EXPECT_TRUE(settle(pull).ok());
    EXPECT_EQ(g_log, (QStringList{"bind", "pull", "bind", "hydrate"}));
}

TEST_F(SessionSyncTest, ABindingErrorReachesEveryJoinedCallerAndSkipsTheDownload)
{
    // Holding the bind lets the second caller join before the error is thrown, so both futures
    // must carry it.
    g_bindGate = &bindGate_;
    g_bindFails = true;
    const auto a = sync_.pullOnce();
    const auto b = sync_.pullOnce();
    bindGate_.open();

    for (const auto &run : {a, b}) {
        const auto settled = settle(run);
        ASSERT_TRUE(settled.error);
        EXPECT_EQ(settled.errorAs<std::runtime_error>()->what(), std::string("no session"));
    }
    EXPECT_EQ(g_log, QStringList{"bind"});
    EXPECT_FALSE(sync_.isPulling());

    // A failed run is not kept: the next request binds again and succeeds.
    g_bindFails = false;
    EXPECT_TRUE(settle(sync_.pullOnce()).ok());
}

// Unlike a binding error, an exception from either download hook does not reach the caller: both
// runs settle as ok, although the log shows that both hooks ran.
TEST_F(SessionSyncTest, DownloadErrorsAreTheStoresToReport)
{
    g_downloadFails = true;
    EXPECT_TRUE(settle(sync_.pullOnce()).ok());
    EXPECT_TRUE(settle(sync_.hydrateOnce()).ok());
    EXPECT_EQ(g_log, (QStringList{"bind", "pull", "bind", "hydrate"}));
}

struct HookCase
{
    const char *name;
    bool bind;
    bool download;
    QStringList pullLog;
};

class UnsetHooks : public SessionSyncTest, public ::testing::WithParamInterface<HookCase>
{
};

TEST_P(UnsetHooks, AreSkipped)
{
    const HookCase &c = GetParam();
    // Done after SetUp has installed every hook, so only the hooks the row names are missing.
    if (!c.bind)
        sync::SessionSync::syncSession = nullptr;
    if (!c.download)
        sync::SessionSync::pullChanges = nullptr;

    EXPECT_TRUE(settle(sync_.pullOnce()).ok());
    EXPECT_EQ(g_log, c.pullLog);
    EXPECT_FALSE(sync_.isPulling());
}

// A missing hook skips its own step and nothing else: without a binding the log is just "pull",
// and with no hooks it is empty, yet the pull still settles as ok.
INSTANTIATE_TEST_SUITE_P(Table, UnsetHooks,
                         ::testing::Values(HookCase{"all_set", true, true, {"bind", "pull"}},
                                           HookCase{"no_binding", false, true, {"pull"}},
                                           HookCase{"no_download", true, false, {"bind"}},
                                           HookCase{"none", false, false, {}}),
                         vamlor::test::CaseName());

} // namespace
