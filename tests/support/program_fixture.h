#pragma once

#include "core/api/api_client.h"
#include "support/fake_connectivity.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace vamlor::auth {
class PharmacyAuth;
}
namespace vamlor::services {
class Services;
}
namespace vamlor::sync {
class SyncEngine;
}

namespace vamlor::test {

// The program's services as at a start, over a fresh data folder: a fresh
// registry (services::Services) per start, with fake connectivity, torn down
// in one place. A test (or a fixture over this one) starts the program when
// its world is ready; TearDown stops it.
class ProgramFixture : public ::testing::Test
{
protected:
    // How the program is started.
    struct Start
    {
        api::ApiClient::Timeouts limits = shortLimits();
        int sendTimeoutMs = 1500;
        // A fresh session service too, with a cheap password hash.
        bool auth = false;
        // The network; null: the real one. Not owned.
        api::HttpTransport *http = nullptr;
    };
    static api::ApiClient::Timeouts shortLimits();

    // Builds the registry and opens the database and the outbox beside it.
    void startProgram(const Start &start);
    // Waits for the sessions' background work and the drain, writes the
    // preferences out and ends the registry; nothing when not started.
    void stopProgram();
    // As after the process ended and started again over the same folder.
    void restartProgram();

    ProgramFixture();
    ~ProgramFixture() override;
    void TearDown() override { stopProgram(); }

    services::Services &services() { return *services_; }

    TempDataFolder folder_;
    FakeConnectivity connectivity_;
    // The running program's services (null while stopped).
    api::ApiClient *client_ = nullptr;
    sync::SyncEngine *engine_ = nullptr;
    auth::PharmacyAuth *auth_ = nullptr;

private:
    std::unique_ptr<services::Services> services_;
    Start start_;
};

} // namespace vamlor::test
