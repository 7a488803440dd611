// What one accounting write costs as the books grow: accWriteAll of a sales
// collection in which one record changed, at 1,000 and at 100,000 records.
// "Write" times the store's write alone (index, change detection, the hand-
// over to the persistence and, with the delta on, the delta of the changed
// record); "ReadChangeWrite" adds what an operation does before it: read the
// list, change one record, put it back (copy on write of the list).
// "Prepend" adds one record through accPrepend, which does not copy the list;
// "Replace" changes one record in place through accReplace.
// The persistence here records nothing, so the numbers are the store's own.

#include "bench_main.h"

#include "acc/acc_persistence.h"
#include "acc/accounting_db.h"
#include "core/js/json.h"
#include "fresh_books.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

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

// Sale records shaped like the synchronised ones: Arabic names, money with two
// decimals, three lines each; about 700 bytes of JSON.
js::List makeSales(int count)
{
    static const char *const customers[] = {"محمد أحمد العلي", "فاطمة حسن الخطيب", "عبد الرحمن يوسف",
                                            "زبون نقدي"};
    static const char *const drugs[] = {"باراسيتامول 500 ملغ", "أموكسيسيلين 250 ملغ شراب",
                                        "إيبوبروفين 400 ملغ", "أوميبرازول 20 ملغ كبسولات"};
    std::mt19937 rng(1);
    std::string out = "[";
    char buf[512];
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        std::snprintf(
            buf, sizeof buf,
            R"({"id":"sl%08d","pharmacyId":7,"number":"S-%06d","date":"2024-12-%02dT10:%02d:00.000Z",)"
            R"("customerName":"%s","method":"cash","total":%d.%02d,"paid":%d,"items":[)",
            i, i + 1, int(1 + rng() % 28), int(rng() % 60), customers[rng() % 4], int(rng() % 90000),
            int(rng() % 100), int(rng() % 90000));
        out += buf;
        for (int line = 0; line < 3; ++line) {
            std::snprintf(buf, sizeof buf, R"(%s{"stockId":"st%05d","name":"%s","qty":%d,"price":%d.%02d})",
                          line ? "," : "", int(rng() % 20000), drugs[rng() % 4], int(1 + rng() % 5),
                          int(rng() % 9000), int(rng() % 100));
            out += buf;
        }
        out += R"(],"note":"","createdBy":"u_owner"})";
    }
    out += ']';
    return js::parseJson(QByteArrayView(out.data(), qsizetype(out.size()))).value.toArray();
}

struct Store
{
    explicit Store(int size, bool delta)
    {
        AccountingDB &db = bench::freshBooks();
        db.persistence = &persistence;
        db.pharmacyId = delta ? js::Value(7) : js::Value();
        db.remoteEnabled = delta;
        db.accLoadLocal(AccountingDB::kSales(), makeSales(size));
        // The first write takes the baseline; the runs measure later writes.
        db.accWriteAll(AccountingDB::kSales(), db.accReadAll(AccountingDB::kSales()));
    }
    ~Store() { bench::endBooks(); }
    NullPersistence persistence;
};

js::List withOneChange(qsizetype at, qint64 n)
{
    js::List list = AccountingDB::instance().accReadAll(AccountingDB::kSales());
    js::Record r = list.at(at).toMap();
    r.insert(QStringLiteral("paid"), n);
    list[at] = r;
    return list;
}

void writeOnly(benchmark::State &state, bool delta)
{
    const int size = int(state.range(0));
    Store store(size, delta);
    qint64 n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        js::List list = withOneChange(size / 2, ++n);
        state.ResumeTiming();
        AccountingDB::instance().accWriteAll(AccountingDB::kSales(), list);
        state.PauseTiming();
        list = js::List(); // the old list is freed outside the timing
        state.ResumeTiming();
    }
    state.counters["changed"] = double(store.persistence.changed) / double(n);
    state.counters["sent"] = double(store.persistence.sent) / double(n);
}

void readChangeWrite(benchmark::State &state, bool delta)
{
    const int size = int(state.range(0));
    Store store(size, delta);
    qint64 n = 0;
    for (auto _ : state)
        AccountingDB::instance().accWriteAll(AccountingDB::kSales(), withOneChange(size / 2, ++n));
}

// Adding one record through the entry point that does not copy the list.
void prepend(benchmark::State &state, bool delta)
{
    Store store(int(state.range(0)), delta);
    js::Record r = AccountingDB::instance().accReadAll(AccountingDB::kSales()).at(0).toMap();
    qint64 n = 0;
    for (auto _ : state) {
        r.insert(QStringLiteral("id"), QStringLiteral("new%1").arg(++n));
        AccountingDB::instance().accPrepend(AccountingDB::kSales(), r);
    }
}

// Changing one record in place through accReplace.
void replace(benchmark::State &state, bool delta)
{
    const int size = int(state.range(0));
    Store store(size, delta);
    js::Record r = AccountingDB::instance().accReadAll(AccountingDB::kSales()).at(size / 2).toMap();
    qint64 n = 0;
    for (auto _ : state) {
        r.insert(QStringLiteral("note"), QStringLiteral("edit %1").arg(++n));
        AccountingDB::instance().accReplace(AccountingDB::kSales(), r);
    }
}

void BM_Replace(benchmark::State &s) { replace(s, false); }
void BM_ReplaceWithDelta(benchmark::State &s) { replace(s, true); }
BENCHMARK(BM_Replace)->Arg(1'000)->Arg(100'000)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceWithDelta)->Arg(1'000)->Arg(100'000)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_Prepend(benchmark::State &s) { prepend(s, false); }
void BM_PrependWithDelta(benchmark::State &s) { prepend(s, true); }
BENCHMARK(BM_Prepend)->Arg(1'000)->Arg(100'000)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrependWithDelta)->Arg(1'000)->Arg(100'000)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_Write(benchmark::State &s) { writeOnly(s, false); }
void BM_WriteWithDelta(benchmark::State &s) { writeOnly(s, true); }
void BM_ReadChangeWrite(benchmark::State &s) { readChangeWrite(s, false); }
void BM_ReadChangeWriteWithDelta(benchmark::State &s) { readChangeWrite(s, true); }

// For scale: what a write would cost if it encoded every record to compare
// it with its baseline (the comparison text of the whole collection).
void BM_EncodeWholeCollection(benchmark::State &state)
{
    const js::List sales = makeSales(int(state.range(0)));
    for (auto _ : state)
        for (const js::Value &v : sales)
            benchmark::DoNotOptimize(acc::syncJson(v.toMap()));
}

BENCHMARK(BM_EncodeWholeCollection)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteWithDelta)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadChangeWrite)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadChangeWriteWithDelta)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
