// What the expiry and stock pages cost to open, model and widget together,
// offscreen with the event loop running as in the program (see
// page_opening.h), on books of 20,000 stock items, 5,000 customers and
// 2,000 (small) or 100,000 (large) sales. Goals on the large books: first
// view <= 100 ms, no step above 50 ms, within 1.5x of the small books.

#include "bench_widgets_main.h"
#include "customer_books.h"
#include "page_opening.h"

#include "models/access/current_session.h"
#include "ui/screens/expiry/expiry_screen.h"
#include "ui/screens/stock/stock_screen.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vamlor;
using bench::CustomerBooksFixture;

void measure(benchmark::State &state, const bench::PageMaker &make)
{
    const bool large = state.range(0) == 1;
    bench::measureOpenings(
        state,
        [&] {
            return std::make_shared<CustomerBooksFixture>(large ? 100'000 : 2'000, 5'000, 1'000, false,
                                                          models::CurrentSession::currentAccPid(), 20'000);
        },
        make);
}

void BM_ExpiryPage(benchmark::State &state)
{
    measure(state, [] { return new ui::ExpiryScreen(std::nullopt); });
}

void BM_StockPage(benchmark::State &state)
{
    measure(state, [] { return new ui::StockScreen(std::nullopt); });
}

} // namespace

// Args: small (0) or large (1) books; the page opened as soon as they are
// loaded (0) or once start-up's lookups are built (1).
BENCHMARK(BM_ExpiryPage)->Args({0, 0})->Args({1, 0})->Args({1, 1})->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockPage)->Args({0, 0})->Args({1, 0})->Args({1, 1})->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

VAMLOR_WIDGETS_BENCHMARK_MAIN()
