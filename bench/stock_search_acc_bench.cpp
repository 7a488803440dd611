// What a keystroke in an item search costs as the stock grows: the first 20
// hits of the shared stock rule (the counter's list), and the line field's
// local hits (first 10), at 200 and at 20,000 stock items of realistic shape
// (Arabic and Latin names with strengths and forms, 13-digit barcodes, some
// extra and loose barcodes), two pharmacies in one store. Queries: a common
// letter, a name fragment, a fragment that matches a few items, digits of a
// barcode, and a text that matches nothing. "IndexBuild" is the one-off cost
// of the first search after start-up (the lookups are built lazily, then kept
// up to date by every write).

#include "bench_main.h"

#include "acc/accounting_db.h"
#include "acc/stock_search.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace vamlor;
using acc::AccountingDB;

const QStringList &queries()
{
    static const QStringList q{QString::fromUtf8("ب"), QString::fromUtf8("سيتام"), QString::fromUtf8("كريم 5"),
                               QStringLiteral("62911"), QString::fromUtf8("ظظظ")};
    return q;
}

void fillStock(int count)
{
    static const char *const bases[] = {"باراسيتامول", "أموكسيسيلين", "إيبوبروفين", "أوميبرازول", "ميتفورمين",
                                        "Panadol",     "Brufen",      "Augmentin",  "كريم مرطب",  "شراب السعال",
                                        "فيتامين سي",  "Zyrtec"};
    static const char *const forms[] = {"أقراص", "كبسولات", "شراب", "مرهم", "حقن", "tablets"};
    std::mt19937 rng(11);
    js::List l;
    for (int i = 0; i < count; ++i) {
        js::Record r;
        r.insert(QStringLiteral("id"), QStringLiteral("st%1").arg(i));
        r.insert(QStringLiteral("pharmacyId"), i % 10 == 0 ? QStringLiteral("p2") : QStringLiteral("p1"));
        const QString name = QString::fromUtf8(bases[rng() % 12]) + QStringLiteral(" %1 ").arg(rng() % 1000)
                             + QString::fromUtf8(forms[rng() % 6]);
        r.insert(QStringLiteral("name"), name);
        r.insert(QStringLiteral("barcode"), QString::number(6290000000000LL + qint64(rng() % 9999999999LL)));
        if (i % 4 == 0)
            r.insert(QStringLiteral("barcodes"), js::List{QString::number(8000000000000LL + rng() % 999999999LL)});
        if (i % 8 == 0)
            r.insert(QStringLiteral("looseBarcode"), QStringLiteral("L%1").arg(rng() % 100000));
        r.insert(QStringLiteral("qty"), int(rng() % 50));
        r.insert(QStringLiteral("unitSalePrice"), 1.25 + (rng() % 5000) / 100.0);
        l.append(r);
    }
    AccountingDB::instance().accWriteAllLocal(AccountingDB::kStock(), l);
}

void search(benchmark::State &state, int limit)
{
    fillStock(int(state.range(0)));
    const QString q = queries().at(int(state.range(1)));
    const acc::StockSearch s(AccountingDB::instance());
    s.firstMatches(QStringLiteral("p1"), q, limit); // builds the lookups once
    qsizetype hits = 0;
    for (auto _ : state) {
        const js::List found = s.firstMatches(QStringLiteral("p1"), q, limit);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits"] = double(hits);
    state.SetLabel(q.toStdString());
}

void BM_StockMatchesQueryFirst20(benchmark::State &state) { search(state, 20); }
void BM_LineFieldLocalHits(benchmark::State &state) { search(state, 10); }

// For scale: the first 20 hits by walking the pharmacy's stock with the rule.
void BM_WalkTheBooksFirst20(benchmark::State &state)
{
    fillStock(int(state.range(0)));
    const QString q = queries().at(int(state.range(1)));
    for (auto _ : state) {
        js::List out;
        for (const js::Value &v : AccountingDB::instance().getStock(QStringLiteral("p1")))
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
        fillStock(int(state.range(0)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(acc::StockSearch(AccountingDB::instance()).firstMatches(QStringLiteral("p1"), QStringLiteral("zz"), 20));
    }
}

void sizesAndQueries(benchmark::internal::Benchmark *b)
{
    for (int n : {200, 20'000})
        for (int q = 0; q < 5; ++q)
            b->Args({n, q});
}

BENCHMARK(BM_StockMatchesQueryFirst20)->Apply(sizesAndQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineFieldLocalHits)->Apply(sizesAndQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkTheBooksFirst20)->Apply(sizesAndQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexBuild)->Arg(200)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

VAMLOR_BENCHMARK_MAIN()
