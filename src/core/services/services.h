#pragma once

#include "core/api/api_client.h"
#include "core/sync/outbox.h"

#include <memory>

namespace vamlor::api {
class HttpTransport;
}
namespace vamlor::auth {
class PharmacyAuth;
}
namespace vamlor::db {
class LocalDb;
}
namespace vamlor::platform {
class Clock;
class Connectivity;
} // namespace vamlor::platform
namespace vamlor::security {
class DeviceIdentity;
}
namespace vamlor::settings {
class LocalPrefs;
}
namespace vamlor::sync {
class OutboxStore;
class SyncEngine;
} // namespace vamlor::sync

namespace vamlor::services {

// The program's services, built in one place and installed as the process
// instances (X::instance()) while the registry lives; destroying it puts
// back what was installed before. `main` builds one for the program; a test
// builds a fresh one over its own data folder and fakes, instead of
// resetting the singletons by hand.
//
// The API client is handed what it needs here: the server address of the
// settings and the outbox, sent by the sync engine, as its write queue.
//
// UI thread only. Destroy a registry only while no drain runs; wait for the
// preferences' writes first when they must reach the disk.
class Services
{
public:
    // The doubles a test hands in; null: the real one. Not owned.
    struct Fakes
    {
        api::HttpTransport *http = nullptr;
        platform::Connectivity *connectivity = nullptr;
        platform::Clock *clock = nullptr;
    };
    struct Options
    {
        Fakes fakes;
        // Also a fresh pharmacy session service (it reads the stored session
        // when built).
        bool auth = false;
    };

    // The program's registry: the process's local database, outbox,
    // preferences, session and sync engine as they are, and the API client.
    static std::unique_ptr<Services> forProgram();
    // A registry of new services over the data folder as it is now, as after
    // a start of the program: local database, outbox, preferences, device
    // identity, API client and sync engine (and the session with
    // options.auth), with the fakes installed.
    static std::unique_ptr<Services> fresh(const Options &options);
    static std::unique_ptr<Services> fresh() { return fresh(Options()); }

    ~Services();
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;

    db::LocalDb &localDb();
    sync::OutboxStore &outboxStore();
    sync::Outbox outbox();
    api::ApiClient &api() { return *api_; }
    sync::SyncEngine &syncEngine();
    auth::PharmacyAuth &auth();
    settings::LocalPrefs &prefs();
    platform::Clock &clock();

    // What an API client built beside this registry's is handed (a test that
    // needs a second client).
    api::ApiClient::Wiring apiWiring();

private:
    Services();
    void install(const Options &options);
    // A fresh registry's end: the hooks the services and the books set on
    // one another while it lived are cleared with it.
    static void forgetHooks();

    // Fresh registries own their services; the program's are the process's.
    std::unique_ptr<db::LocalDb> localDb_;
    std::unique_ptr<sync::OutboxStore> outboxStore_;
    std::unique_ptr<settings::LocalPrefs> prefs_;
    std::unique_ptr<security::DeviceIdentity> identity_;
    std::unique_ptr<sync::SyncEngine> engine_;
    std::unique_ptr<auth::PharmacyAuth> auth_;
    std::unique_ptr<api::ApiClient> api_;
    bool clockInstalled_ = false;
};

} // namespace vamlor::services
