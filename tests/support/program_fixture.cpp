/*
 * Builds a fresh service registry for a test and tears it down in a fixed order. Starting keeps
 * the options, creates the registry with the fakes and hands out raw pointers into it; stopping
 * waits for work in progress, flushes the preferences, then destroys the registry and clears those
 * pointers. A restart runs both with the kept options.
 */
#include "program_fixture.h"

#include "core/auth/pharmacy_auth.h"
#include "core/security/secret_hash.h"
#include "core/services/services.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "core/sync/sync_engine.h"
#include "support/settle.h"

namespace vamlor::test {

// Defined here because the header only forward-declares Services, and unique_ptr needs the
// complete type to destroy it.
ProgramFixture::ProgramFixture() = default;
ProgramFixture::~ProgramFixture() = default;

api::ApiClient::Timeouts ProgramFixture::shortLimits()
{
    api::ApiClient::Timeouts limits;
    limits.connectMs = 2000;
    limits.receiveMs = 2000;
    limits.queueWaitMs = 2000;
    return limits;
}

void ProgramFixture::startProgram(const Start &start)
{
    start_ = start;
    if (start.auth)
        security::setSecretHashIterationsForTests(1000);
    services::Services::Options options;
    options.fakes.http = start.http;
    options.fakes.connectivity = &connectivity_;
    options.auth = start.auth;
    services_ = services::Services::fresh(options);
    client_ = &services_->api();
    client_->setTimeouts(start.limits);
    engine_ = &services_->syncEngine();
    sync::SyncEngine::Timing timing;
    timing.sendTimeoutMs = start.sendTimeoutMs;
    engine_->setTiming(timing);
    if (start.auth)
        auth_ = &services_->auth();
    services_->outbox().open();
}

void ProgramFixture::stopProgram()
{
    // Makes a second stop harmless, as when a test stops the program itself before TearDown.
    if (!services_)
        return;
    // EXPECT, not ASSERT: the registry must end even when a wait fails.
    EXPECT_TRUE(spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }));
    // Must precede the reset, since engine_ points into the registry.
    EXPECT_TRUE(spinUntil([this] { return !engine_->isDraining(); }));
    settle(settings::LocalPrefs::instance().flush());
    services_.reset();
    client_ = nullptr;
    engine_ = nullptr;
    auth_ = nullptr;
    if (start_.auth)
        security::setSecretHashIterationsForTests(0);
}

void ProgramFixture::restartProgram()
{
    stopProgram();
    startProgram(start_);
}

} // namespace vamlor::test
