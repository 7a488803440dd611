// What the customer pages cost to open, model and widget together, offscreen
// with the event loop running as in the program, on books as a start of the
// program leaves them (no figures kept; the lookups built on the thread pool
// after the load, the page opened at once or once they are):
//   CustomersPage   the customers list with its tiles;
//   DebtorsPage     the debtors page;
//   ProfilePage     the profile of the customer with the long statement
//                   (5,000 rows on the large books).
// "first_ms": from the page's making to its first paint showing its rows;
// "longest_step_ms": the longest time the interface thread went without
// returning to its event loop meanwhile (a page loading in steps answers
// input between them); "again_ms" and "again_step_ms": the same for the
// page opened a second time. Small books: 2,000 sales and 100 customers;
// large: 100,000 sales and 5,000 customers.
// Goals on the large books: first view <= 100 ms (the profile <= 150 ms), no
// step above 50 ms, within 1.5x of the small books.

#include "bench_widgets_main.h"
#include "customer_books.h"
#include "page_opening.h"

#include "ui/screens/customers/customer_debts_screen.h"
#include "ui/screens/customers/customer_profile_screen.h"
#include "ui/screens/customers/customers_screen.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;
using bench::CustomerBooksFixture;

const js::Value kPharmacy(bench::kCustomersPid);

void measure(benchmark::State &state, const bench::PageMaker &make, int statementSales)
{
    const bool large = state.range(0) == 1;
    bench::measureOpenings(
        state,
        [&] {
            return std::make_shared<CustomerBooksFixture>(large ? 100'000 : 2'000, large ? 5'000 : 100,
                                                          statementSales, false);
        },
        make);
}

void BM_CustomersPage(benchmark::State &state)
{
    measure(state, [] { return new ui::CustomersScreen(kPharmacy, QString()); }, 1'000);
}

void BM_DebtorsPage(benchmark::State &state)
{
    measure(state, [] { return new ui::CustomerDebtsScreen(kPharmacy); }, 1'000);
}

void BM_ProfilePage(benchmark::State &state)
{
    const bool large = state.range(0) == 1;
    measure(state, [] { return new ui::CustomerProfileScreen(kPharmacy, u"1"_s); }, large ? 2'500 : 100);
}

} // namespace

// Args: small (0) or large (1) books; the page opened as soon as they are
// loaded (0) or once start-up's lookups are built (1). The worst of the
// iterations is kept.
BENCHMARK(BM_CustomersPage)->Args({0, 0})->Args({1, 0})->Args({1, 1})->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebtorsPage)->Args({0, 0})->Args({1, 0})->Args({1, 1})->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfilePage)->Args({0, 0})->Args({1, 0})->Args({1, 1})->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

VAMLOR_WIDGETS_BENCHMARK_MAIN()
