// What the reports cost as the books grow, beside the same work on small
// books (large: 100,000 sales of three lines over a year, 20,000 stock items,
// 200,000 journal entries; small: a hundredth of each):
//   ReportsApply    "تطبيق" on a month to every tab's figures: the copy of
//                   the books taken on the interface thread, the computation
//                   on a worker, the result back; counters give the longest
//                   step the interface thread took meanwhile (gap_ms) and
//                   how many steps were over 50 ms;
//   ReportsCompute  the computation alone over the live books;
//   ReportsStoreTotals the store's four period totals once;
//   ReportsTakeCopy the interface thread's copy of the books;
//   ReportsCsv      the stock tab's CSV bytes.
// Goal on the large books: ReportsApply (overview and financial statements)
// at most 200 ms, no step of the interface thread over 50 ms.

#include "bench_main.h"

#include "acc/accounting_db.h"
#include "acc/books_copy.h"
#include "core/platform/clock.h"
#include "models/reports/report_csv.h"
#include "models/reports/reports_model.h"
#include "report_books.h"
#include "ui_gaps.h"

#include <QEventLoop>

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using bench::kPid;
using bench::kNowMs;
using bench::monthContext;
using bench::ReportBooks;
using bench::sizesOf;
using namespace Qt::StringLiterals;

models::reports::ReportsModel::Sources sources(platform::Clock *clock)
{
    models::reports::ReportsModel::Sources s;
    s.takeBooks = [] { return acc::BooksCopy::take(); };
    s.rate = [] { return 0.0; };
    s.currencySymbol = [] { return u"ل.س"_s; };
    s.clock = clock;
    return s;
}

void BM_ReportsApply(benchmark::State &state)
{
    ReportBooks books(sizesOf(state));
    platform::FixedClock clock(kNowMs);
    models::reports::ReportsModel model(kPid, sources(&clock));
    QEventLoop loop;
    QObject::connect(&model, &models::reports::ReportsModel::computed, &loop, &QEventLoop::quit);
    loop.exec(); // the opening computation
    bench::UiGaps gaps;
    double longest = 0;
    int over50 = 0;
    for (auto _ : state) {
        gaps.start();
        model.apply();
        loop.exec();
        gaps.stop();
        longest = std::max(longest, gaps.longestMs());
        over50 += gaps.over50();
    }
    state.counters["gap_ms"] = longest;
    state.counters["over50"] = over50;
}
BENCHMARK(BM_ReportsApply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportsCompute(benchmark::State &state)
{
    ReportBooks books(sizesOf(state));
    const models::reports::ReportContext ctx = monthContext();
    for (auto _ : state)
        benchmark::DoNotOptimize(models::reports::computeReportTabs(AccountingDB::instance(), ctx, u"day"_s));
}
BENCHMARK(BM_ReportsCompute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The store's own period totals (sales, returns, cost of goods, expenses)
// over a month, as the computation asks them twice (the period and the one
// before): each walks the pharmacy's whole list.
void BM_ReportsStoreTotals(benchmark::State &state)
{
    ReportBooks books(sizesOf(state));
    const js::Value range = monthContext().range.storeRange();
    AccountingDB &store = AccountingDB::instance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.totalSales(kPid, range));
        benchmark::DoNotOptimize(store.totalSalesReturns(kPid, range));
        benchmark::DoNotOptimize(store.totalCOGS(kPid, range));
        benchmark::DoNotOptimize(store.totalExpenses(kPid, range));
    }
}
BENCHMARK(BM_ReportsStoreTotals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The interface thread's share of a computation: the copy of the books.
void BM_ReportsTakeCopy(benchmark::State &state)
{
    ReportBooks books(sizesOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(acc::BooksCopy::take());
}
BENCHMARK(BM_ReportsTakeCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReportsCsv(benchmark::State &state)
{
    ReportBooks books(sizesOf(state));
    const QList<models::reports::ReportTab> tabs =
        models::reports::computeReportTabs(AccountingDB::instance(), monthContext(), u"day"_s);
    for (auto _ : state)
        benchmark::DoNotOptimize(models::reports::reportCsv(tabs.at(2).tables));
}
BENCHMARK(BM_ReportsCsv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN();
