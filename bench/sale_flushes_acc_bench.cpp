// How many times a sale waits for the disk, and on which thread: the store
// signed in to the cloud stand-in on loopback sells a three-line sale, then
// the event loop runs until its upload pass and the outbox are through and
// the work it handed to other threads has ended. Every fsync and fdatasync
// of the process is counted (this program puts its own in front of the C
// library's), split by the thread that made it.
//   /0  offline: the stand-in unreachable, the deltas stay queued
//   /1  online: the deltas are sent and answered
// Counters (means over the sales): sale_flushes, the interface thread's
// flushes until addSale returns; ui_flushes, the interface thread's in all,
// upload and answers included; aside_flushes, those of other threads;
// sale_ms, the median time until addSale returns; sale_KB, the bytes the
// process handed to write calls for it, on every thread (online the loopback
// server's too).
// Goal: ui_flushes online no more than offline, and no more than sale_flushes.
// The data folder lives under VAMLOR_BENCH_DIR, else the current folder.
//
// Its books are empty at the start, not the realistic books (real_books.h):
// what it counts is a sale's flushes, which do not grow with the books.

#include "bench_main.h"
#include "core/async/work_pool.h"
#include "disk_writes.h"
#include "flush_count.h"
#include "signed_in_stand_in.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <numeric>

namespace {

using namespace vamlor;
using bench::SignedInStandIn;

// The event loop after a sale: its kept writes applied, its upload pass and
// the outbox through, and the work handed to other threads ended.
void settleEvents()
{
    bench::settleUploads();
    async::workPool().waitForDone(5000);
    sync::OutboxStore::instance().waitForFiles();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_SaleFlushes(benchmark::State &state)
{
    const bool online = state.range(0) == 1;
    bench::flushes::countFromThisThread();
    SignedInStandIn standIn(QStringLiteral("sale-flushes-XXXXXX"));
    settleEvents();
    standIn.sim.setOffline(!online);
    const auto sell = [&](qint64 n) {
        // Its number and the sale in one operation, as the counter saves it.
        acc::StoreCore::Operation op(bench::store());
        const js::Record sale = standIn.saleOf(n);
        return bench::store().addSale(sale).isOk();
    };
    // The first sales take the collections' sync baselines: start-up work.
    for (qint64 n = 0; n < 3; ++n) {
        (void)sell(n);
        settleEvents();
    }
    std::vector<double> ms;
    double saleFlushes = 0, uiFlushes = 0, asideFlushes = 0;
    qint64 bytes = 0;
    qint64 n = 10;
    for (auto _ : state) {
        bench::flushes::reset();
        const qint64 b0 = bench::processWrittenBytes();
        QElapsedTimer t;
        t.start();
        if (!sell(n++))
            state.SkipWithError("a sale was refused");
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        saleFlushes += bench::flushes::onUiThread;
        settleEvents();
        bytes += bench::processWrittenBytes() - b0;
        uiFlushes += bench::flushes::onUiThread;
        asideFlushes += bench::flushes::aside;
    }
    const double count = double(state.iterations());
    state.counters["sale_flushes"] = saleFlushes / count;
    state.counters["ui_flushes"] = uiFlushes / count;
    state.counters["aside_flushes"] = asideFlushes / count;
    state.counters["sale_ms"] = bench::median(ms);
    state.counters["sale_KB"] = double(bytes) / count / 1024;
    state.counters["queued"] = double(sync::OutboxStore::instance().count());
}
BENCHMARK(BM_SaleFlushes)->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

VAMLOR_BENCHMARK_MAIN()
