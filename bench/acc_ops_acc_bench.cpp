// What the counter's operations cost on the realistic books (real_books.h):
// 2,000 sales (small) or 100,000 (large: 20,000 stock items, 5,000
// customers, two journal entries per sale), the store just opened as the
// program opens it, with its own persistence:
//   AddSale     a three-line walk-in sale as the counter writes it: the sale
//               stored, three stock items changed, two journal entries
//               posted, the operation committed to the local database;
//   CustomerSale the same sale paid in cash by one of the customers, with
//               the loyalty points it earns him (goal: within 1.5x of the
//               walk-in sale on the same books; earn_us the points);
//   Barcode     finding a stock item by a barcode at the counter;
//   Statement   the statement of customer 1 (two rows for every 40th sale);
//   FirstStatement the same on books just opened (it builds the journal's
//               lookup by reference).
// Arg 1 of AddSale and CustomerSale: 1 with the program's persistence (its
// commits on the disk dominate), 0 the store alone. first_ms is the first
// call on the books just opened.
// Goal: AddSale on the large books within 1.5x of the small ones.

#include "bench_main.h"

#include "bench_books.h"
#include "core/js/js_values.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using bench::kPid;
using namespace Qt::StringLiterals;

int salesOf(const benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 100'000; }

// The books just opened; without `persist` the store keeps its changes to
// itself.
struct Books
{
    Books(const benchmark::State &state, bool persist) : store(bench::openRealBooks(salesOf(state), true))
    {
        // Kept for the process: the store outlives this run until the next
        // one opens the books again.
        static bench::NoPersistence none;
        if (!persist)
            store.persistence = &none;
        stockIds = bench::stockIdsOfStore();
    }
    AccountingDB &store;
    QStringList stockIds;
};

void BM_AddSale(benchmark::State &state)
{
    Books books(state, state.range(1) == 1);
    qint64 n = 0;
    bench::timeFirstCall(state, [&] { (void)books.store.addSale(bench::walkInSale(books.stockIds, n++)); });
    for (auto _ : state) {
        if (!books.store.addSale(bench::walkInSale(books.stockIds, n++)).isOk())
            state.SkipWithError("the sale was refused");
    }
}

void BM_CustomerSale(benchmark::State &state)
{
    Books books(state, state.range(1) == 1);
    AccountingDB &store = books.store;
    qint64 earnNs = 0;
    qint64 k = 0;
    const auto sell = [&](bool timeEarn) {
        // Sales 8k+5 go to a customer who pays at once.
        const qint64 n = 8 * k++ + 5;
        const js::Record input = bench::counterSale(books.stockIds, n, store.nextInvoiceNumber(kPid));
        AccountingDB::Operation op(store);
        const acc::OpResult<js::Record> result = store.addSale(input);
        if (!result.isOk())
            state.SkipWithError("the sale was refused");
        QElapsedTimer probe;
        probe.start();
        store.earnLoyaltyPoints(kPid, bench::buyerOf(n), js::pf(input.value("totalAmount"_L1)),
                                result.value().value("id"_L1));
        if (timeEarn)
            earnNs += probe.nsecsElapsed();
    };
    bench::timeFirstCall(state, [&] { sell(false); });
    for (auto _ : state)
        sell(true);
    state.counters["earn_us"] = double(earnNs) / 1e3 / double(state.iterations());
}

void BM_Barcode(benchmark::State &state)
{
    AccountingDB &store = bench::openRealBooks(salesOf(state), true);
    qint64 n = 0;
    const auto find = [&] {
        const QString code = bench::drugBarcode((n++ * 7919) % bench::RealShape::kStock);
        if (!store.findStockByNameOrBarcode(kPid, QString(), code))
            state.SkipWithError("barcode not found");
    };
    bench::timeFirstCall(state, find);
    for (auto _ : state)
        find();
}

void BM_Statement(benchmark::State &state)
{
    AccountingDB &store = bench::openRealBooks(salesOf(state), true);
    qsizetype rows = 0;
    bench::timeFirstCall(state, [&] { rows = store.customerStatement(kPid, 1).size(); });
    for (auto _ : state)
        rows = store.customerStatement(kPid, 1).size();
    state.counters["rows"] = double(rows);
}

// The journal is held packed: a walk that needs every line decodes every
// entry; one that looks for a few kinds of entry reads only their fields.
void BM_TrialBalance(benchmark::State &state)
{
    AccountingDB &store = bench::openRealBooks(salesOf(state), true);
    bench::timeFirstCall(state, [&] { benchmark::DoNotOptimize(store.trialBalance(kPid)); });
    for (auto _ : state)
        benchmark::DoNotOptimize(store.trialBalance(kPid));
}

void BM_FxTotals(benchmark::State &state)
{
    AccountingDB &store = bench::openRealBooks(salesOf(state), true);
    const auto totals = [&] { benchmark::DoNotOptimize(store.fxGainLossForPeriod(kPid, js::Value(), js::Value())); };
    bench::timeFirstCall(state, totals);
    for (auto _ : state)
        totals();
}

// The first statement after the books are opened builds the journal's
// lookup by reference.
void BM_FirstStatement(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        AccountingDB &store = bench::openRealBooks(salesOf(state), true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.customerStatement(kPid, 1).size());
    }
}

// Arg 0: small books; 1: large books.
BENCHMARK(BM_AddSale)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0})->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CustomerSale)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0})->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Barcode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Statement)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrialBalance)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FxTotals)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStatement)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
