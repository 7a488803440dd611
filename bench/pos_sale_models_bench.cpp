// What the point of sale costs where the cashier feels it:
//   Keystroke        one keystroke in the item box to its local hits (the
//                    box's model: the first 20 hits and the list state);
//                    first_ms the first, on the books just opened, until
//                    its hits are in (the lookups are built on the thread
//                    pool meanwhile). Goal: <= 2 ms.
//   UpdateCart30     the cart refresh of a 30-line cart (prices, dosage
//                    texts, the tickets handed to the preferences, the
//                    change notice). Goal: <= 1 ms.
//   SaveVsAddSale    the save from the button to the fresh ticket (checks,
//                    number, the sale with its till movement and points in
//                    one durable commit, the ticket reset) against the store's
//                    own durable addSale of a sale of the same three lines,
//                    alternating on books of 2,000 (arg 0) and 100,000 sales
//                    (arg 1) with 20,000 items; counters save_ms, addsale_ms
//                    and "x_addsale" (ratio of the medians). Goal: <= 1.5.
//                    The tickets' preference writes queued before each
//                    measured step are let finish first, so that neither
//                    step shares the disk with the other's leftovers.
// All on the realistic books (real_books.h) of 2,000 (arg 0) and 100,000
// sales (arg 1), 20,000 stock items each, cached under bench-cache/ beside
// this program.

#include "bench_books.h"
#include "core/services/services.h"

#include "acc/acc_bootstrap.h"
#include "acc/acc_collections.h"
#include "acc/acc_persistence.h"
#include "acc/accounting_db.h"
#include "core/async/detach.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "core/platform/data_folder.h"
#include "core/settings/local_prefs.h"
#include "models/pos/pos_controller.h"
#include "models/pos/pos_search_model.h"

// The point of sale the tests use, which asks no server.
#include "../tests/support/offline_pos_backend.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using models::PosController;
using namespace Qt::StringLiterals;

using namespace vamlor::bench;

QCoro::Task<bool> yes()
{
    co_return true;
}

int salesOf(const benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 100'000; }

void BM_Keystroke(benchmark::State &state)
{
    bench::openRealBooks(salesOf(state), true);
    models::PosSearchModel::Backend none; // the catalogue request is not the keystroke's wait
    models::PosSearchModel model(kPid, none);
    const QStringList typed{u"ب"_s, u"باراسيتا"_s, u"رقم 19"_s, u"6200000001"_s, u"ظظظ"_s};
    // The first, on books just opened, waits for the lookups start-up
    // builds on the thread pool: until its hits are in.
    bench::timeFirstCall(state, [&] {
        model.input(typed.at(0));
        QElapsedTimer waited;
        waited.start();
        while (model.localHits().isEmpty() && waited.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    if (model.localHits().isEmpty())
        state.SkipWithError("the first keystroke found nothing");
    int i = 0;
    for (auto _ : state) {
        model.input(typed.at(i++ % typed.size()));
        benchmark::DoNotOptimize(model.localHits());
    }
}

void BM_UpdateCart30(benchmark::State &state)
{
    bench::openRealBooks(salesOf(state));
    const QStringList stockIds = bench::stockIdsOfStore();
    QTemporaryDir dir;
    settings::LocalPrefs prefs(dir.filePath(u"prefs.json"_s));
    settings::LocalPrefs::setInstance(&prefs);
    {
        PosController pos(kPid, test::offlinePosBackend());
        pos.init();
        for (int i = 0; i < 30; ++i)
            pos.addToCart(js::Value(stockIds.at(i * 37)), u"pack"_s);
        const auto once = [&] {
            pos.updateCart();
            QCoreApplication::processEvents(); // the started checks end at once
        };
        bench::timeFirstCall(state, once);
        for (auto _ : state)
            once();
        state.counters["lines"] = pos.cartSize();
    }
    prefs.waitForWrites();
    settings::LocalPrefs::setInstance(nullptr);
}

void BM_SaveVsAddSale(benchmark::State &state)
{
    const BooksCopy run(state.range(0) == 1);
    const QTemporaryDir &dir = run.dir;
    const QStringList &stockIds = run.stockIds;
    settings::LocalPrefs prefs(dir.filePath(u"prefs.json"_s));
    settings::LocalPrefs::setInstance(&prefs);
    std::vector<double> saves, adds;
    {
        PosController pos(kPid, test::offlinePosBackend());
        pos.init();
        qint64 n = 5'000'000;
        // The first sale after start-up is not this benchmark's subject.
        (void)sellAsCounter(stockIds, n++);
        for (auto _ : state) {
            state.PauseTiming();
            for (int k = 0; k < 3; ++k)
                pos.addToCart(js::Value(stockIds.at((n * 7 + k * 13) % stockIds.size())), u"pack"_s);
            QCoreApplication::processEvents();
            // The tickets written while the cart was filled are on the disk
            // before the button is pressed: their writes are not the save's.
            prefs.waitForWrites();
            state.ResumeTiming();
            const auto t0 = std::chrono::steady_clock::now();
            PosController::Confirm confirm = [](QString) { return yes(); };
            const PosController::SaveOutcome out = QCoro::waitFor(pos.saveActiveTicket(std::move(confirm)));
            const auto t1 = std::chrono::steady_clock::now();
            if (out.kind != PosController::SaveKind::Saved)
                qFatal("the save was refused: %s", qPrintable(out.message));
            const double save = std::chrono::duration<double>(t1 - t0).count();
            state.SetIterationTime(save);
            saves.push_back(save);
            state.PauseTiming();
            QCoreApplication::processEvents();
            prefs.waitForWrites();
            const auto a0 = std::chrono::steady_clock::now();
            const acc::OpResult<js::Record> r = sellAsCounter(stockIds, n++);
            adds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a0).count());
            if (!r.isOk())
                qFatal("the sale was refused");
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    prefs.waitForWrites();
    settings::LocalPrefs::setInstance(nullptr);
    state.counters["save_ms"] = median(saves) * 1e3;
    state.counters["addsale_ms"] = median(adds) * 1e3;
    state.counters["x_addsale"] = median(adds) > 0 ? median(saves) / median(adds) : 0;
    stopStore();
}

} // namespace

// Arg 0: the small books; 1: the large ones.
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateCart30)->Arg(0)->Arg(1)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveVsAddSale)->Arg(0)->Arg(1)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto services = vamlor::services::Services::forProgram();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    std::fflush(stdout);
    vamlor::bench::closeRealBooks();
    std::_Exit(0);
}
