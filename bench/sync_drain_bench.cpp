// What sending a backlog costs: the sync engine drains 1,000 queued writes
// (and 100, to show how cost grows) through the real network stack to the
// cloud stand-in on loopback. Each item is one request awaited before the
// next, then its file is deleted and the deletion flushed, so the figure is
// round trips plus one durable file removal per item; loopback hides the
// network latency that dominates in the field.
//
// The outbox lives in a temporary folder under VAMLOR_BENCH_DIR, else under
// the current folder (not /tmp, which may live in memory and hide the
// flushes).
//
// Its input is its own, not the realistic books (real_books.h): it measures
// the outbox's drain, by the items queued.

#include "cloud_sim.h"
#include "core/api/api_client.h"
#include "core/db/local_db.h"
#include "core/platform/connectivity.h"
#include "core/platform/data_folder.h"
#include "core/services/services.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"
#include "core/sync/sync_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace vamlor;

class AlwaysOnline final : public platform::Connectivity
{
public:
    QStringList current() const override { return {QStringLiteral("ethernet")}; }
};

QCoro::Task<> join(async::SharedTask<> run, bool *done, QEventLoop *loop)
{
    try {
        co_await run;
    } catch (...) {
        std::fprintf(stderr, "drain failed\n");
    }
    *done = true;
    loop->quit();
}

void waitFor(async::SharedTask<> run)
{
    QEventLoop loop;
    bool done = false;
    join(std::move(run), &done, &loop);
    if (!done)
        loop.exec();
}

// One stand-in server, one data folder and the program's network objects for
// the whole run.
class DrainBench
{
public:
    DrainBench()
        : dir_(QDir(qEnvironmentVariable("VAMLOR_BENCH_DIR", QDir::currentPath())).filePath(QStringLiteral("drain-XXXXXX")))
    {
        sim_.start(0);
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
        platform::DataFolder::setOverride(dir_.path());
        sync::Outbox::current().open();
        engine_.setConnectivity(&online_);
        sync::SyncEngine::setInstance(&engine_);
        pharmacy_ = sim_.addPharmacy(QStringLiteral("bench"), QStringLiteral("secret123"));
        token_ = sim_.issueToken(pharmacy_);
    }

    void queue(int count)
    {
        const QString baseUrl = api::ApiClient::instance().baseUrl();
        for (int i = 0; i < count; ++i) {
            js::Record body;
            body.insert(QStringLiteral("name"), QStringLiteral("زبون رقم %1").arg(i));
            body.insert(QStringLiteral("phone"), QStringLiteral("0944%1").arg(i, 6, 10, QLatin1Char('0')));
            sync::Outbox::current().enqueue(QStringLiteral("POST"), QStringLiteral("/customers"), body,
                                            token_, QStringLiteral("إضافة زبون"), pharmacy_, baseUrl);
        }
    }

    sync::SyncEngine &engine() { return engine_; }
    const cloudsim::CloudSim &sim() const { return sim_; }

private:
    QTemporaryDir dir_;
    cloudsim::CloudSim sim_;
    AlwaysOnline online_;
    sync::SyncEngine engine_;
    QString pharmacy_;
    QString token_;
};

DrainBench *g_bench = nullptr;

void BM_DrainQueuedWrites(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        g_bench->queue(count);
        state.ResumeTiming();
        waitFor(g_bench->engine().trySync());
        state.PauseTiming();
        if (sync::Outbox::current().count() != 0)
            state.SkipWithError("the outbox was not emptied");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DrainQueuedWrites)->Arg(100)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto services = vamlor::services::Services::forProgram();
    DrainBench bench;
    g_bench = &bench;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench = nullptr;
    vamlor::sync::SyncEngine::setInstance(nullptr);
    return 0;
}
