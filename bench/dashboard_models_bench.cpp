// What the dashboard and the forecast page cost on the realistic books
// (real_books.h): 2,000 sales (small) or 100,000 (large; 20,000 stock items,
// 5,000 customers, purchases), the store just opened as the program opens
// it, at the end of the books' last day of trade:
//   DashboardRebuild the dashboard's figures read again after a change of
//                    the stock (the other figures kept): stock in hand and
//                    its alerts;
//   DashboardAfterSale the same after a change of the sales alone: today's
//                    sales, the latest six and the week's best sellers (a
//                    sale at the counter also names the stock and the till,
//                    which DashboardRebuild reads);
//   ForecastPage     the forecast page's four tables built (30 days of sales,
//                    supplier prices, reorder suggestions and plan).
// first_ms is the first build on the books just opened (the dashboard's
// first view after start-up).
// Goal: DashboardRebuild and DashboardAfterSale at most 30 ms on the large books.

#include "bench_main.h"

#include "acc/acc_notifiers.h"
#include "bench_books.h"
#include "core/platform/clock.h"
#include "models/dashboard/dashboard_model.h"
#include "models/forecast/forecast_model.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using bench::kPid;

int salesOf(const benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 100'000; }

// The books just opened, seen at 19:00 on their last day of trade.
struct DashboardBooks
{
    explicit DashboardBooks(const benchmark::State &state)
    {
        bench::openRealBooks(salesOf(state), true);
        platform::Clock::setInstance(&clock);
    }
    ~DashboardBooks() { platform::Clock::setInstance(nullptr); }

    platform::FixedClock clock{QDateTime(bench::realBooksEnd(), QTime(19, 0), Qt::UTC).toMSecsSinceEpoch()};
};

void rebuildAfter(benchmark::State &state, const QString &collection, bool readTiles)
{
    DashboardBooks books(state);
    std::unique_ptr<models::DashboardModel> model;
    bench::timeFirstCall(state, [&] {
        model = std::make_unique<models::DashboardModel>(kPid);
        benchmark::DoNotOptimize(model->tiles());
    });
    acc::BooksChange changed;
    changed.collections.insert(collection, {});
    for (auto _ : state) {
        acc::AccNotifiers::instance().tellBooksChanged(changed);
        model->rebuild();
        if (readTiles)
            benchmark::DoNotOptimize(model->tiles());
        benchmark::DoNotOptimize(model->bestSellers());
    }
}

void BM_DashboardRebuild(benchmark::State &state)
{
    rebuildAfter(state, AccountingDB::kStock(), true);
}

void BM_DashboardAfterSale(benchmark::State &state)
{
    rebuildAfter(state, AccountingDB::kSales(), false);
}

void BM_ForecastPage(benchmark::State &state)
{
    DashboardBooks books(state);
    const models::ForecastModel model(kPid);
    const auto tables = [&] { benchmark::DoNotOptimize(model.tables(platform::Clock::instance().nowMs())); };
    bench::timeFirstCall(state, tables);
    for (auto _ : state)
        tables();
}

} // namespace

BENCHMARK(BM_DashboardRebuild)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardAfterSale)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForecastPage)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond);

VAMLOR_BENCHMARK_MAIN()
