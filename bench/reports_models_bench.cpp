// What the reports cost as the books grow, beside the same work on small
// books (the realistic books of report_books.h: 100,000 sales, large, or
// 2,000, small, each with 20,000 stock items). The lookup of the
// sales by day is built on the live books first, as the dashboard builds it
// at sign-in.
//   ReportsApply    "تطبيق" on a range with the overview (tab 0) or the
//                   financial statements (tab 6) shown (range 0: the last
//                   16 days; 1: the last 30; 2: "هذه السنة", from the 1st
//                   of January; 3: all time, no bounds), to that tab's
//                   figures: the copy of the books taken on the interface
//                   thread, the computation on a worker, the result back.
//                   The other tabs follow on the worker, untimed: all_ms is
//                   the time until every tab is in; gap_ms is the longest
//                   step the interface thread took until then and over50 how
//                   many steps were over 50 ms; first_ms the page's opening
//                   computation on the books just opened (which waits, off
//                   the interface, for start-up's lookups, as the page does);
//   ReportsTab      one tab built alone over the live books, with what it
//                   reads (tabs 0 to 6);
//   ReportsCompute  every tab over the live books;
//   ReportsStoreTotals the store's period totals over a month, in one pass;
//   ReportsTakeCopy the interface thread's copy of the books;
//   ReportsKeptOwing the interface thread's alert counts from the kept
//                   customer and supplier figures;
//   ReportsCsv      the stock tab's CSV bytes.
// Goal on the large books: ReportsApply at most 200 ms for the overview and
// for the financial statements over every range, no step of the interface
// thread over 50 ms.

#include "bench_main.h"

#include "acc/accounting_db.h"
#include "acc/books_copy.h"
#include "acc/lookup_warmup.h"
#include "acc/party_ledger.h"
#include "acc/sales_book.h"
#include "acc/store_core.h"
#include "core/platform/clock.h"
#include "models/customers/customer_figures.h"
#include "models/reports/party_figures.h"
#include "models/reports/report_csv.h"
#include "models/suppliers/supplier_figures.h"
#include "models/reports/reports_model.h"
#include "report_books.h"
#include "report_ranges.h"
#include "ui_gaps.h"

#include <QEventLoop>

#include <chrono>
#include <optional>

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using bench::kPid;
using bench::kNowMs;
using bench::monthContext;
using bench::ReportBooks;
using bench::salesOf;
using namespace Qt::StringLiterals;

void BM_ReportsApply(benchmark::State &state)
{
    ReportBooks books(salesOf(state), true);
    platform::FixedClock clock(kNowMs);
    std::optional<models::reports::ReportsModel> made;
    QEventLoop loop;
    const auto allIn = [&] {
        while (made->computing())
            loop.exec();
    };
    bench::timeFirstCall(state, [&] {
        made.emplace(kPid, bench::reportSources(&clock));
        QObject::connect(&*made, &models::reports::ReportsModel::computingChanged, &loop, [&loop](bool computing) {
            if (!computing)
                loop.quit();
        });
        QObject::connect(&*made, &models::reports::ReportsModel::computed, &loop, &QEventLoop::quit);
        allIn(); // the opening computation
    });
    models::reports::ReportsModel &model = *made;
    const models::reports::ReportRange range = bench::appliedRange(int(state.range(2)));
    model.setFromInput(range.from.value_or(QString()));
    model.setToInput(range.to.value_or(QString()));
    model.chooseTab(int(state.range(1)));
    allIn();
    model.apply(); // the range's first computation, untimed
    allIn();
    bench::UiGaps gaps;
    double longest = 0;
    int over50 = 0;
    double allMs = 0;
    for (auto _ : state) {
        gaps.start();
        const auto started = std::chrono::steady_clock::now();
        model.apply();
        loop.exec(); // the shown tab's figures
        state.PauseTiming();
        allIn();
        allMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        gaps.stop();
        longest = std::max(longest, gaps.longestMs());
        over50 += gaps.over50();
        state.ResumeTiming();
    }
    state.counters["gap_ms"] = longest;
    state.counters["over50"] = over50;
    state.counters["all_ms"] = allMs / double(state.iterations());
}
BENCHMARK(BM_ReportsApply)
    ->ArgsProduct({{0, 1}, {0, 6}, {0, 1, 2, 3}})
    ->ArgNames({"large", "tab", "range"})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReportsCompute(benchmark::State &state)
{
    ReportBooks books(salesOf(state));
    const models::reports::ReportContext ctx = monthContext();
    for (auto _ : state)
        benchmark::DoNotOptimize(models::reports::computeReportTabs(AccountingDB::instance(), ctx, u"day"_s));
}
BENCHMARK(BM_ReportsCompute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReportsTab(benchmark::State &state)
{
    ReportBooks books(salesOf(state));
    const models::reports::ReportContext ctx = monthContext();
    for (auto _ : state) {
        models::reports::ReportTabMaker maker(AccountingDB::instance(), ctx, u"day"_s);
        benchmark::DoNotOptimize(maker.make(int(state.range(1))));
    }
}
BENCHMARK(BM_ReportsTab)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5, 6}})
    ->ArgNames({"large", "tab"})
    ->Unit(benchmark::kMillisecond);

// The store's period totals (sales, returns, cost of goods, expenses and the
// count of sales) over a month in one pass, as the computation asks them
// twice (the period and the one before).
void BM_ReportsStoreTotals(benchmark::State &state)
{
    ReportBooks books(salesOf(state));
    const js::Value range = monthContext().range.storeRange();
    AccountingDB &store = AccountingDB::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.periodSums(kPid, range));
}
BENCHMARK(BM_ReportsStoreTotals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The interface thread's share of a computation: the copy of the books.
void BM_ReportsTakeCopy(benchmark::State &state)
{
    ReportBooks books(salesOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(acc::BooksCopy::take());
}
BENCHMARK(BM_ReportsTakeCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The interface thread's other share: the overview alerts' counts from the
// customer and supplier figures kept of the books.
void BM_ReportsKeptOwing(benchmark::State &state)
{
    ReportBooks books(salesOf(state));
    models::CustomerFigures::instance().forget();
    models::SupplierFigures::instance().forget();
    (void)models::CustomerFigures::instance().books(js::Value(kPid));
    (void)models::SupplierFigures::instance().books(js::Value(kPid));
    for (auto _ : state)
        benchmark::DoNotOptimize(models::reports::keptOwingCounts(js::Value(kPid), false));
}
BENCHMARK(BM_ReportsKeptOwing)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReportsCsv(benchmark::State &state)
{
    ReportBooks books(salesOf(state));
    const QList<models::reports::ReportTab> tabs =
        models::reports::computeReportTabs(AccountingDB::instance(), monthContext(), u"day"_s);
    for (auto _ : state)
        benchmark::DoNotOptimize(models::reports::reportCsv(tabs.at(2).tables));
}
BENCHMARK(BM_ReportsCsv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN();
