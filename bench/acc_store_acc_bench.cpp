// What one accounting write costs as the books grow, on the realistic books
// (real_books.h) of 2,000 and 100,000 sales, just opened as the program
// opens them: accWriteAll of the sales collection in which one record
// changed. "Write" times the store's write alone (index, change detection,
// the hand-over to the persistence and, with the delta on, the delta of the
// changed record); "ReadChangeWrite" adds what an operation does before it:
// read the list, change one record, put it back (copy on write of the list).
// "Prepend" adds one record through accPrepend, which does not copy the list;
// "Replace" changes one record in place through accReplace. first_ms is the
// first such write on the books just opened (with the delta on it takes the
// baseline).
// The persistence here records nothing, so the numbers are the store's own.
// Goal: Prepend and Replace on the large books within 1.5x of the small ones.

#include "bench_main.h"

#include "acc/acc_persistence.h"
#include "acc/accounting_db.h"
#include "core/js/json.h"
#include "bench_books.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace vamlor;
using acc::AccountingDB;

class NullPersistence final : public acc::AccPersistence
{
public:
    void listWritten(const acc::CollectionChange &change) override { changed += change.changedIds.size(); }
    void mapWritten(const QString &, const js::Record &) override {}
    SendResult sendDelta(const QString &, const QList<SyncUpsert> &upserts, const QStringList &deletes, DeltaDone,
                         DeltaRejected) override
    {
        sent += upserts.size();
        return queuedAsOne(QStringLiteral("item"), upserts, deletes);
    }
    bool hasInFlight() const override { return false; }
    bool hasQueuedWrites() const override { return false; }
    QSet<QString> queuedEntities(const QString &) const override { return {}; }
    qsizetype changed = 0;
    qsizetype sent = 0;
};

int salesOf(const benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 100'000; }

// The books just opened (nothing built, nothing kept), the store's writes
// handed to a persistence that counts them. It is the process's: the store
// outlives the run until the next one opens the books again.
struct Store
{
    Store(const benchmark::State &state, bool delta) : db(bench::openRealBooks(salesOf(state), true))
    {
        static NullPersistence counting;
        counting.changed = 0;
        counting.sent = 0;
        persistence = &counting;
        db.persistence = persistence;
        db.pharmacyId = delta ? js::Value(bench::kPid) : js::Value();
        db.remoteEnabled = delta;
        size = db.accCount(AccountingDB::kSales());
    }
    AccountingDB &db;
    NullPersistence *persistence = nullptr;
    qsizetype size = 0;
};

// One sale as stored, read without decoding the others.
js::Record saleAt(qsizetype at)
{
    return AccountingDB::instance().accFieldsSnapshot(AccountingDB::kSales(), {}).recordAt(at);
}

js::List withOneChange(qsizetype at, qint64 n)
{
    js::List list = AccountingDB::instance().accReadAll(AccountingDB::kSales());
    js::Record r = list.at(at).toMap();
    r.insert(QStringLiteral("note"), QStringLiteral("edit %1").arg(n));
    list[at] = r;
    return list;
}

void writeOnly(benchmark::State &state, bool delta)
{
    Store store(state, delta);
    qint64 n = 0;
    {
        const js::List list = withOneChange(store.size / 2, ++n);
        bench::timeFirstCall(state, [&] { store.db.accWriteAll(AccountingDB::kSales(), list); });
    }
    const qsizetype changedBefore = store.persistence->changed;
    const qsizetype sentBefore = store.persistence->sent;
    for (auto _ : state) {
        state.PauseTiming();
        js::List list = withOneChange(store.size / 2, ++n);
        state.ResumeTiming();
        store.db.accWriteAll(AccountingDB::kSales(), list);
        state.PauseTiming();
        list = js::List(); // the old list is freed outside the timing
        state.ResumeTiming();
    }
    const double runs = double(std::max<qint64>(1, state.iterations()));
    state.counters["changed"] = double(store.persistence->changed - changedBefore) / runs;
    state.counters["sent"] = double(store.persistence->sent - sentBefore) / runs;
}

void readChangeWrite(benchmark::State &state, bool delta)
{
    Store store(state, delta);
    qint64 n = 0;
    const auto once = [&] { store.db.accWriteAll(AccountingDB::kSales(), withOneChange(store.size / 2, ++n)); };
    bench::timeFirstCall(state, once);
    for (auto _ : state)
        once();
}

// Adding one record through the entry point that does not copy the list.
void prepend(benchmark::State &state, bool delta)
{
    Store store(state, delta);
    js::Record r = saleAt(0);
    qint64 n = 0;
    const auto once = [&] {
        r.insert(QStringLiteral("id"), QStringLiteral("new%1").arg(++n));
        store.db.accPrepend(AccountingDB::kSales(), r);
    };
    bench::timeFirstCall(state, once);
    for (auto _ : state)
        once();
}

// Changing one record in place through accReplace.
void replace(benchmark::State &state, bool delta)
{
    Store store(state, delta);
    js::Record r = saleAt(store.size / 2);
    qint64 n = 0;
    const auto once = [&] {
        r.insert(QStringLiteral("note"), QStringLiteral("edit %1").arg(++n));
        store.db.accReplace(AccountingDB::kSales(), r);
    };
    bench::timeFirstCall(state, once);
    for (auto _ : state)
        once();
}

// Arg 0: the small books; 1: the large ones. Each run opens the books anew,
// so the counts are fixed.
void BM_Replace(benchmark::State &s) { replace(s, false); }
void BM_ReplaceWithDelta(benchmark::State &s) { replace(s, true); }
BENCHMARK(BM_Replace)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceWithDelta)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_Prepend(benchmark::State &s) { prepend(s, false); }
void BM_PrependWithDelta(benchmark::State &s) { prepend(s, true); }
BENCHMARK(BM_Prepend)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrependWithDelta)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_Write(benchmark::State &s) { writeOnly(s, false); }
void BM_WriteWithDelta(benchmark::State &s) { writeOnly(s, true); }
void BM_ReadChangeWrite(benchmark::State &s) { readChangeWrite(s, false); }
void BM_ReadChangeWriteWithDelta(benchmark::State &s) { readChangeWrite(s, true); }

// For scale: what a write would cost if it encoded every record to compare
// it with its baseline (the comparison text of the whole collection).
void BM_EncodeWholeCollection(benchmark::State &state)
{
    const js::List sales = bench::openRealBooks(salesOf(state)).accReadAll(AccountingDB::kSales());
    for (auto _ : state)
        for (const js::Value &v : sales)
            benchmark::DoNotOptimize(acc::syncJson(v.toMap()));
    state.counters["records"] = double(sales.size());
}

BENCHMARK(BM_EncodeWholeCollection)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteWithDelta)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadChangeWrite)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadChangeWriteWithDelta)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMicrosecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
