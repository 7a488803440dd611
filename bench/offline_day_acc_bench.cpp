// A long day offline, then the connection back: the store signed in to the
// cloud stand-in on loopback sells 3,000 times (and 300, to show how cost
// grows) while the stand-in is unreachable, then sends everything.
//   sale_first_ms / sale_last_ms  mean interface-thread time of the first and
//                    the last 100 sales, each with its upload pass (goal:
//                    the last cost no more than the first)
//   queued           outbox items after the day
//   open_backlog_ms  start-up (database and outbox opened, books loaded,
//                    session bound) with the day's changes unsent, the
//                    median of five; open_backlog_first_ms the first
//   open_clean_ms    the same books once everything was sent (goal:
//                    open_backlog_ms at most 1.3 times this), likewise
//   drain_s          from the connection back to nothing left to send
//                    (goal: 15 s at 3,000 sales)
//   requests         delta requests the drain sent
// The data folder lives under VAMLOR_BENCH_DIR, else the current folder.

#include "bench_books.h"
#include "bench_main.h"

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
#include "fresh_books.h"

#include <QElapsedTimer>

#include <algorithm>
#include <numeric>
#include <tuple>

namespace {

using namespace vamlor;
using acc::AccountingDB;

class AlwaysOnline final : public platform::Connectivity
{
public:
    QStringList current() const override { return {QStringLiteral("ethernet")}; }
};

AccountingDB &store() { return AccountingDB::instance(); }
acc::LocalAccPersistence &persistence() { return acc::AccBootstrap::persistence(); }

// What the event loop does after an action before the next one: at least
// one turn (the kept writes of the last operation reach their tables there),
// then until the upload pass and the outbox are through.
void settleEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 1000 && (persistence().uploadPending() || sync::SyncEngine::instance().isDraining()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Start-up as the program does it, in milliseconds.
double openStore()
{
    bench::freshBooks();
    db::LocalDb::resetForTests();
    sync::OutboxStore::resetForTests();
    QElapsedTimer t;
    t.start();
    sync::Outbox::current().open();
    QCoro::waitFor(acc::AccBootstrap::load());
    QCoro::waitFor(acc::AccBootstrap::syncSession());
    QCoreApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}

// Start-up five times over the same files: the first, and the median. The
// program starts in a process of its own; here the first opening follows
// the day's work in the same process, whose heap it pays for, so the two
// states are compared by their medians and the first is shown beside them.
std::pair<double, double> openings()
{
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i)
        ms.push_back(openStore());
    const double first = ms.front();
    std::nth_element(ms.begin(), ms.begin() + 2, ms.end());
    return {first, ms[2]};
}

void BM_OfflineDay(benchmark::State &state)
{
    const int sales = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir(QDir(qEnvironmentVariable("VAMLOR_BENCH_DIR", QDir::currentPath()))
                              .filePath(QStringLiteral("offline-day-XXXXXX")));
        cloudsim::CloudSim sim;
        sim.start(0);
        qputenv("VAMLOR_API_BASE_URL", sim.baseUrl().toUtf8());
        platform::DataFolder::setOverride(dir.path());
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
        settings::LocalPrefs::resetForTests();
        security::DeviceIdentity::resetForTests();
        api::ApiClient client{api::ApiClient::instance().wiring()};
        api::ApiClient::setInstance(&client);
        AlwaysOnline online;
        sync::SyncEngine engine;
        engine.setConnectivity(&online);
        sync::SyncEngine::setInstance(&engine);
        auth::PharmacyAuth auth;
        auth::PharmacyAuth::setInstance(&auth);
        sim.addPharmacy(QStringLiteral("bench"), QStringLiteral("secret123"));
        sync::Outbox::current().open();
        QCoro::waitFor(acc::AccBootstrap::load());
        QCoro::waitFor(auth.login(QStringLiteral("bench"), QStringLiteral("secret123")));
        QCoro::waitFor(acc::AccBootstrap::syncSession());
        QCoro::waitFor(store().pullChanges());
        settleEvents();

        QStringList stockIds;
        for (int i = 0; i < 200; ++i) {
            js::Record item = bench::stockItem(i);
            item.insert(QStringLiteral("pharmacyId"), store().pharmacyId);
            stockIds.append(js::jsStr(store().addStockItem(item)->value(QStringLiteral("id"))));
        }
        QCoro::waitFor(persistence().flush());
        settleEvents();

        sim.setOffline(true);
        std::vector<double> ms;
        for (int n = 0; n < sales; ++n) {
            js::Record sale = bench::walkInSale(stockIds, n);
            sale.insert(QStringLiteral("pharmacyId"), store().pharmacyId);
            QElapsedTimer t;
            t.start();
            if (!store().addSale(sale).isOk())
                state.SkipWithError("a sale was refused");
            settleEvents();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const auto mean = [](auto from, auto to) { return std::accumulate(from, to, 0.0) / double(to - from); };
        state.counters["sale_first_ms"] = mean(ms.begin(), ms.begin() + std::min<int>(100, sales));
        state.counters["sale_last_ms"] = mean(ms.end() - std::min<int>(100, sales), ms.end());
        state.counters["queued"] = double(sync::OutboxStore::instance().count());

        std::tie(state.counters["open_backlog_first_ms"], state.counters["open_backlog_ms"]) = openings();

        sim.clearRequestLog();
        sim.setOffline(false);
        QElapsedTimer drain;
        drain.start();
        for (int round = 0; round < 100; ++round) {
            QCoro::waitFor(persistence().flush());
            settleEvents();
            if (sync::OutboxStore::instance().count() == 0 && !persistence().uploadPending())
                break;
        }
        state.counters["drain_s"] = double(drain.nsecsElapsed()) / 1e9;
        int requests = 0;
        for (const cloudsim::LoggedRequest &r : sim.requests())
            requests += r.method == "PATCH" ? 1 : 0;
        state.counters["requests"] = requests;
        if (sync::OutboxStore::instance().count() != 0 || store().hasUnsyncedChanges(AccountingDB::kSales()))
            state.SkipWithError("the day's changes were not all sent");

        std::tie(state.counters["open_clean_first_ms"], state.counters["open_clean_ms"]) = openings();
        state.counters["open_ratio"] = state.counters["open_backlog_ms"] / state.counters["open_clean_ms"];

        bench::endBooks();
        auth::PharmacyAuth::setInstance(nullptr);
        sync::SyncEngine::setInstance(nullptr);
        api::ApiClient::setInstance(nullptr);
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
        settings::LocalPrefs::resetForTests();
        sim.stop();
    }
}
BENCHMARK(BM_OfflineDay)->Arg(300)->Arg(3000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

VAMLOR_BENCHMARK_MAIN()
