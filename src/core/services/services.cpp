/*
 * Builds the service objects, makes them the process instances and takes them down again.
 * forProgram() creates only the API client and leaves the other owning pointers null, so the
 * accessors fall back to the existing process instances; fresh() creates a set of its own. Both go
 * through install() to wire the client. The destructor stops the engine, clears the instances and
 * only then destroys the objects, so that instance pointers do not outlive what they point at.
 */
#include "core/services/services.h"

#include "core/auth/pharmacy_auth.h"
#include "core/auth/token_address_book.h"
#include "core/db/local_db.h"
#include "core/platform/clock.h"
#include "core/platform/local_zone.h"
#include "core/security/device_identity.h"
#include "core/settings/app_settings.h"
#include "core/settings/local_prefs.h"
#include "core/sync/engine_write_queue.h"
#include "core/sync/outbox_store.h"
#include "core/sync/session_sync.h"
#include "core/sync/sync_engine.h"

namespace vamlor::services {

Services::Services() = default;

std::unique_ptr<Services> Services::forProgram()
{
    // Every program-like process (the tests' and benchmarks' too) converts
    // local times as the program does; main pins it earlier, before threads.
    platform::pinLocalZone();
    std::unique_ptr<Services> services(new Services);
    services->install({});
    return services;
}

std::unique_ptr<Services> Services::fresh(const Options &options)
{
    std::unique_ptr<Services> services(new Services);
    Services &s = *services;
    // Each object is installed as soon as it exists, so a later constructor that asks for
    // instance() gets the new one and not the process default.
    s.localDb_ = std::make_unique<db::LocalDb>();
    db::LocalDb::setInstance(s.localDb_.get());
    s.outboxStore_ = std::make_unique<sync::OutboxStore>();
    sync::OutboxStore::setInstance(s.outboxStore_.get());
    s.prefs_ = std::make_unique<settings::LocalPrefs>();
    settings::LocalPrefs::setInstance(s.prefs_.get());
    s.identity_ = std::make_unique<security::DeviceIdentity>();
    security::DeviceIdentity::setInstance(s.identity_.get());
    s.engine_ = std::make_unique<sync::SyncEngine>();
    sync::SyncEngine::setInstance(s.engine_.get());
    if (options.fakes.connectivity)
        s.engine_->setConnectivity(options.fakes.connectivity);
    if (options.fakes.clock) {
        platform::Clock::setInstance(options.fakes.clock);
        // The clock is not owned, so no member pointer would tell the destructor that one was
        // installed.
        s.clockInstalled_ = true;
    }
    s.install(options);
    // Comes after install() because the constructor reads the stored session; by then the fresh
    // instances and the fakes are in place.
    if (options.auth) {
        s.auth_ = std::make_unique<auth::PharmacyAuth>();
        auth::PharmacyAuth::setInstance(s.auth_.get());
    }
    return services;
}

void Services::install(const Options &options)
{
    api_ = std::make_unique<api::ApiClient>(apiWiring());
    if (options.fakes.http)
        api_->setTransport(options.fakes.http);
    // localDb_ doubles as the mark of a fresh registry, since forProgram() leaves it null. The
    // destructor makes the same test, and the two must agree.
    if (localDb_)
        api::ApiClient::setInstance(api_.get());
    else
        api::ApiClient::setProgramInstance(api_.get());
}

Services::~Services()
{
    // The engine stops first, while the database, outbox and API client are still installed.
    if (engine_) {
        engine_->stop();
        sync::SyncEngine::setInstance(nullptr);
    }
    if (auth_)
        auth::PharmacyAuth::setInstance(nullptr);
    if (localDb_)
        api::ApiClient::setInstance(nullptr);
    else
        api::ApiClient::setProgramInstance(nullptr);
    // The network manager goes while Qt is still there.
    api_->resetClient();
    if (clockInstalled_)
        platform::Clock::setInstance(nullptr);
    if (identity_)
        security::DeviceIdentity::setInstance(nullptr);
    if (prefs_)
        settings::LocalPrefs::setInstance(nullptr);
    if (outboxStore_)
        sync::OutboxStore::setInstance(nullptr);
    if (localDb_)
        db::LocalDb::setInstance(nullptr);
    // Session, client and engine are destroyed by hand in this order; the rest follow in reverse
    // order of declaration, which puts the database last.
    auth_.reset();
    api_.reset();
    engine_.reset();
    if (localDb_)
        forgetHooks();
}

// These hooks are static and would otherwise outlive the registry and carry over into the next
// one.
void Services::forgetHooks()
{
    api::ApiClient::pharmacyIdForToken = nullptr;
    api::ApiClient::tokenBaseUrl = nullptr;
    auth::TokenAddressBook::clearForTests();
    auth::PharmacyAuth::beforeStaffSession = nullptr;
    auth::PharmacyAuth::onStaffSession = nullptr;
    auth::PharmacyAuth::purgeLocalPharmacy = nullptr;
    sync::SessionSync::syncSession = nullptr;
    sync::SessionSync::pullChanges = nullptr;
    sync::SessionSync::hydrateFromServer = nullptr;
    sync::SyncEngine::beforeDrain = nullptr;
}

api::ApiClient::Wiring Services::apiWiring()
{
    api::ApiClient::Wiring wiring;
    // A function rather than a fixed string: each call reads the current settings, so the address
    // is not frozen when the client is built.
    wiring.baseUrl = [] { return settings::AppSettings::instance().apiBaseUrl(); };
    wiring.writes = &sync::EngineWriteQueue::shared();
    return wiring;
}

db::LocalDb &Services::localDb()
{
    return localDb_ ? *localDb_ : db::LocalDb::instance();
}

sync::OutboxStore &Services::outboxStore()
{
    return outboxStore_ ? *outboxStore_ : sync::OutboxStore::instance();
}

sync::Outbox Services::outbox()
{
    return sync::Outbox(outboxStore(), localDb());
}

sync::SyncEngine &Services::syncEngine()
{
    return engine_ ? *engine_ : sync::SyncEngine::instance();
}

auth::PharmacyAuth &Services::auth()
{
    return auth_ ? *auth_ : auth::PharmacyAuth::instance();
}

settings::LocalPrefs &Services::prefs()
{
    return prefs_ ? *prefs_ : settings::LocalPrefs::instance();
}

platform::Clock &Services::clock()
{
    return platform::Clock::instance();
}

} // namespace vamlor::services
