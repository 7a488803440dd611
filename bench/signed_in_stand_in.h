#pragma once

// The store as a signed-in program runs it against the cloud stand-in on
// loopback: the benchmarks of sales and their upload (offline_day,
// sale_flushes) start from here.

#include "bench_books.h"

#include "acc/acc_bootstrap.h"
#include "acc/local_acc_persistence.h"
#include "cloud_sim.h"
#include "core/api/api_client.h"
#include "core/auth/pharmacy_auth.h"
#include "core/platform/connectivity.h"
#include "core/security/device_identity.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"
#include "core/sync/sync_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <optional>

namespace vamlor::bench {

class AlwaysOnline final : public platform::Connectivity
{
public:
    QStringList current() const override { return {QStringLiteral("ethernet")}; }
};

inline AccountingDB &store()
{
    return AccountingDB::instance();
}

inline acc::LocalAccPersistence &persistence()
{
    return acc::AccBootstrap::persistence();
}

// What the event loop does after an action before the next one: at least
// one turn (the kept writes of the last operation reach their tables there),
// then until the upload pass and the outbox are through.
inline void settleUploads()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 1000 && (persistence().uploadPending() || sync::SyncEngine::instance().isDraining()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The program's services over a data folder, as a start makes them: the
// database, outbox, preferences and device identity opened afresh there, an
// API client, a sync engine that sees a network and a pharmacy session,
// installed as the process's until destroyed (with the store's books).
class ProgramServices
{
public:
    explicit ProgramServices(const QString &folder) : ready_(prepare(folder)) {}
    ~ProgramServices()
    {
        endBooks();
        auth::PharmacyAuth::setInstance(nullptr);
        sync::SyncEngine::setInstance(nullptr);
        api::ApiClient::setInstance(nullptr);
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
        settings::LocalPrefs::resetForTests();
    }
    ProgramServices(const ProgramServices &) = delete;
    ProgramServices &operator=(const ProgramServices &) = delete;

    auth::PharmacyAuth &auth() { return auth_; }

private:
    static bool prepare(const QString &folder)
    {
        platform::DataFolder::setOverride(folder);
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
        settings::LocalPrefs::resetForTests();
        security::DeviceIdentity::resetForTests();
        return true;
    }
    static bool install(api::ApiClient &client, sync::SyncEngine &engine, AlwaysOnline &online)
    {
        api::ApiClient::setInstance(&client);
        engine.setConnectivity(&online);
        sync::SyncEngine::setInstance(&engine);
        return true;
    }

    // In this order, as a start makes them.
    bool ready_;
    api::ApiClient client_{api::ApiClient::instance().wiring()};
    AlwaysOnline online_;
    sync::SyncEngine engine_;
    bool installed_ = install(client_, engine_, online_);
    auth::PharmacyAuth auth_;
    bool signedIn_ = (auth::PharmacyAuth::setInstance(&auth_), true);
};

// A pharmacy signed in to the stand-in on a new computer, in a data folder
// of its own under VAMLOR_BENCH_DIR (else the current folder): its books
// loaded and pulled, 200 stock items bought and sent.
class SignedInStandIn
{
public:
    // folderPattern: the data folder's name, ending in XXXXXX.
    explicit SignedInStandIn(const QString &folderPattern)
        : dir(QDir(qEnvironmentVariable("VAMLOR_BENCH_DIR", QDir::currentPath())).filePath(folderPattern))
    {
        sim.start(0);
        qputenv("VAMLOR_API_BASE_URL", sim.baseUrl().toUtf8());
        services.emplace(dir.path());
        sim.addPharmacy(QStringLiteral("bench"), QStringLiteral("secret123"));
        sync::Outbox::current().open();
        QCoro::waitFor(acc::AccBootstrap::load());
        QCoro::waitFor(services->auth().login(QStringLiteral("bench"), QStringLiteral("secret123")));
        QCoro::waitFor(acc::AccBootstrap::syncSession());
        QCoro::waitFor(store().pullChanges());
        settleUploads();
        for (int i = 0; i < 200; ++i) {
            js::Record item = stockItem(i);
            item.insert(QStringLiteral("pharmacyId"), store().pharmacyId);
            stockIds.append(js::jsStr(store().addStockItem(item)->value(QStringLiteral("id"))));
        }
        QCoro::waitFor(persistence().flush());
        settleUploads();
    }
    ~SignedInStandIn()
    {
        services.reset();
        sim.stop();
    }

    // A walk-in sale as the counter hands it over (n picks its lines).
    js::Record saleOf(qint64 n) const
    {
        js::Record sale = walkInSale(stockIds, n);
        sale.insert(QStringLiteral("pharmacyId"), store().pharmacyId);
        return sale;
    }
    // That sale made; false if refused.
    bool sell(qint64 n) { return store().addSale(saleOf(n)).isOk(); }

    QTemporaryDir dir;
    cloudsim::CloudSim sim;
    std::optional<ProgramServices> services;
    QStringList stockIds;
};

} // namespace vamlor::bench
