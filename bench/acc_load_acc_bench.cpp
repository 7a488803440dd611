// What start-up costs as the books grow: AccBootstrap::load (every collection
// read from the local database in stored order, pharmacy ids normalised, the
// store filled) with 100,000 sales, 20,000 stock items and 200,000 journal
// entries ("/100" runs the same at a hundredth, so the ratio shows how the
// cost grows). Goal at full size: under 2 s. The records carry their pharmacy
// id as a number, as the store writes it; ids stored as text cost one record
// copy each at load (their normalisation).

#include "bench_main.h"

#include "acc/acc_bootstrap.h"
#include "acc/accounting_db.h"
#include "core/db/local_db.h"
#include "core/platform/data_folder.h"
#include "fresh_books.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;

js::List makeRecords(const char *prefix, int count, int fields)
{
    js::List out;
    for (int i = 0; i < count; ++i) {
        js::Record r;
        r.insert(QStringLiteral("id"), QString(QString::fromLatin1(prefix) + QString::number(1741341600000LL + i)));
        r.insert(QStringLiteral("pharmacyId"), 7);
        r.insert(QStringLiteral("date"), QStringLiteral("2025-03-07T10:00:00.000Z"));
        for (int f = 0; f < fields; ++f)
            r.insert(QStringLiteral("f%1").arg(f), 12.5 + f);
        out.append(r);
    }
    return out;
}

void BM_Load(benchmark::State &state)
{
    bench::freshBooks();
    const int divisor = int(state.range(0));
    QTemporaryDir dir;
    platform::DataFolder::setOverride(dir.path());
    db::LocalDb::resetForTests();
    db::LocalDb &db = db::LocalDb::instance();
    db.replaceEntity(QStringLiteral("sales"), makeRecords("sl", 100'000 / divisor, 8));
    db.replaceEntity(QStringLiteral("stock"), makeRecords("st", 20'000 / divisor, 12));
    db.replaceEntity(QStringLiteral("journal"), makeRecords("je", 200'000 / divisor, 4));
    for (auto _ : state) {
        QCoro::waitFor(acc::AccBootstrap::load());
        benchmark::DoNotOptimize(acc::AccountingDB::instance().accReadAll(acc::AccountingDB::kSales()).size());
    }
    bench::endBooks();
    db::LocalDb::resetForTests();
}

// The two halves of the load: reading the rows, and filling the store.
void BM_ReadRows(benchmark::State &state)
{
    const int divisor = int(state.range(0));
    QTemporaryDir dir;
    platform::DataFolder::setOverride(dir.path());
    db::LocalDb::resetForTests();
    db::LocalDb &db = db::LocalDb::instance();
    db.replaceEntity(QStringLiteral("sales"), makeRecords("sl", 100'000 / divisor, 8));
    db.replaceEntity(QStringLiteral("journal"), makeRecords("je", 200'000 / divisor, 4));
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.loadEntityOrdered(QStringLiteral("sales")).size());
        benchmark::DoNotOptimize(db.loadEntityOrdered(QStringLiteral("journal")).size());
    }
    db::LocalDb::resetForTests();
}

void BM_FillStore(benchmark::State &state)
{
    const int divisor = int(state.range(0));
    const QList<std::pair<QString, js::List>> lists{
        {acc::AccountingDB::kSales(), makeRecords("sl", 100'000 / divisor, 8)},
        {acc::AccountingDB::kJournal(), makeRecords("je", 200'000 / divisor, 4)}};
    acc::AccountingDB &store = bench::freshBooks();
    for (auto _ : state)
        store.loadAll({}, lists, {});
    bench::endBooks();
}

BENCHMARK(BM_ReadRows)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FillStore)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

VAMLOR_BENCHMARK_MAIN()
