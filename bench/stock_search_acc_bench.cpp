// What a keystroke in an item search costs on the realistic books
// (real_books.h: 20,000 stock items with Arabic names, strengths and forms,
// 13-digit barcodes) at 2,000 and 100,000 sales: the first 20 hits of the
// shared stock rule (the counter's list), and the line field's local hits
// (first 10). Queries: a common letter, a name fragment, a fragment that
// matches a few items, digits of a barcode, a text that matches nothing, and
// two that match nothing although each of their letter pairs is in most
// items: one whose pairs are found together in fewer than half of them, and
// one whose pairs are all in every item.
// "IndexBuild" is the first search on the books just opened (the lookups are
// built lazily, then kept up to date by every write); first_ms likewise for
// each query.
// Goal: a keystroke on the large books within 1.5x of the small ones.

#include "bench_main.h"

#include "acc/accounting_db.h"
#include "acc/stock_search.h"
#include "bench_books.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>


namespace {

using namespace vamlor;
using acc::AccountingDB;

const QStringList &queries()
{
    static const QStringList q{QString::fromUtf8("ب"), QString::fromUtf8("سيتام"), QString::fromUtf8("رقم 1999"),
                               QStringLiteral("62000000199"), QString::fromUtf8("ظظظ"),
                               QString::fromUtf8("ص 1"), QString::fromUtf8("ملغ رقم")};
    return q;
}

int salesOf(const benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 100'000; }

const js::Value kPharmacy(bench::kPid);

// The first query of each size runs on the books just opened: its first_ms
// is the first keystroke after start-up; the others' the first of their
// query.
void search(benchmark::State &state, int limit)
{
    AccountingDB &store = bench::openRealBooks(salesOf(state), state.range(1) == 0);
    const QString q = queries().at(int(state.range(1)));
    const acc::StockSearch s(store);
    qsizetype hits = 0;
    const auto once = [&] {
        const js::List found = s.firstMatches(kPharmacy, q, limit);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    };
    bench::timeFirstCall(state, once);
    for (auto _ : state)
        once();
    state.counters["hits"] = double(hits);
    state.SetLabel(q.toStdString());
}

void BM_StockMatchesQueryFirst20(benchmark::State &state) { search(state, 20); }
void BM_LineFieldLocalHits(benchmark::State &state) { search(state, 10); }

// For scale: the first 20 hits by walking the pharmacy's stock with the rule.
void BM_WalkTheBooksFirst20(benchmark::State &state)
{
    AccountingDB &store = bench::openRealBooks(salesOf(state));
    const QString q = queries().at(int(state.range(1)));
    for (auto _ : state) {
        js::List out;
        for (const js::Value &v : store.getStock(kPharmacy))
            if (acc::stockMatchesQuery(v.toMap(), q) && out.size() < 20)
                out.append(v);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(q.toStdString());
}

void BM_IndexBuild(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        AccountingDB &store = bench::openRealBooks(salesOf(state), true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(acc::StockSearch(store).firstMatches(kPharmacy, QStringLiteral("zz"), 20));
    }
}

// Arg 0: the small books, 1: the large; then the query.
void sizesAndQueries(benchmark::internal::Benchmark *b)
{
    for (int n : {0, 1})
        for (int q = 0; q < int(queries().size()); ++q)
            b->Args({n, q});
}

BENCHMARK(BM_StockMatchesQueryFirst20)->Apply(sizesAndQueries)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineFieldLocalHits)->Apply(sizesAndQueries)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkTheBooksFirst20)->Apply(sizesAndQueries)->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

VAMLOR_BENCHMARK_MAIN()
