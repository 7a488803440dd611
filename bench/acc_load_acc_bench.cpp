// What start-up's load costs as the books grow, on the realistic books
// (real_books.h) of 2,000 and 100,000 sales, read from a copy of their
// database in this process (startup_acc_bench times the whole start-up in a
// process of its own, with its peak memory):
//   Load       AccBootstrap::load: every collection read from the local
//              database in stored order, pharmacy ids normalised, the store
//              filled;
//   ReadRows   its first half: the sales and the journal read from the
//              database;
//   FillStore  its second half: the store filled with them.
// Goal at 100,000 sales: the load under 1.5 s.

#include "bench_main.h"

#include "acc/acc_bootstrap.h"
#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "bench_books.h"
#include "core/db/local_db.h"
#include "core/platform/data_folder.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vamlor;
using acc::AccountingDB;

// A copy of the books of this many sales as the process's data folder,
// made once per size.
void useCopyOf(int sales)
{
    static int copied = -1;
    static std::unique_ptr<QTemporaryDir> dir;
    if (copied == sales)
        return;
    QDir().mkpath(bench::cacheRoot());
    const QString books = bench::realBooks(sales);
    dir = std::make_unique<QTemporaryDir>(QDir(bench::cacheRoot()).filePath(QStringLiteral("run-XXXXXX")));
    bench::copyBooks(books, *dir);
    platform::DataFolder::setOverride(dir->path());
    db::LocalDb::resetForTests();
    copied = sales;
}

void BM_Load(benchmark::State &state)
{
    useCopyOf(int(state.range(0)));
    for (auto _ : state) {
        bench::freshBooks();
        QCoro::waitFor(acc::AccBootstrap::load());
        benchmark::DoNotOptimize(AccountingDB::instance().accCount(AccountingDB::kSales()));
        state.PauseTiming();
        // Start-up's work on the thread pool ends before the books do.
        QCoreApplication::processEvents();
        bench::endBooks();
        state.ResumeTiming();
    }
}

void BM_ReadRows(benchmark::State &state)
{
    useCopyOf(int(state.range(0)));
    db::LocalDb &db = db::LocalDb::instance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.loadEntityOrdered(acc::accEntityOf(AccountingDB::kSales())).size());
        benchmark::DoNotOptimize(db.loadEntityPacked(acc::accEntityOf(AccountingDB::kJournal())).size());
    }
}

void BM_FillStore(benchmark::State &state)
{
    useCopyOf(int(state.range(0)));
    db::LocalDb &db = db::LocalDb::instance();
    const QList<std::pair<QString, js::List>> lists{
        {AccountingDB::kSales(), db.loadEntityOrdered(acc::accEntityOf(AccountingDB::kSales()))}};
    const QList<js::PackedRecord> journal = db.loadEntityPacked(acc::accEntityOf(AccountingDB::kJournal()));
    for (auto _ : state) {
        AccountingDB &store = bench::freshBooks();
        store.loadAll({}, lists, {}, {{AccountingDB::kJournal(), journal}});
        state.PauseTiming();
        bench::endBooks();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ReadRows)->Arg(2'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FillStore)->Arg(2'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load)->Arg(2'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

VAMLOR_BENCHMARK_MAIN()
