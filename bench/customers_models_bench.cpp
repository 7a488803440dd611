// What the customer pages cost as the books grow, each beside the same work
// on small books:
//   CustomersFirstOpen the customers page the first time: every customer's
//                   sales figures and debt read from the books, in steps of
//                   the event loop on small books and on the thread pool on
//                   large ones (longestStepMs: the longest turn of the loop);
//   CustomersReadAtOnce the same reading in one go (the debtors page);
//   CustomersOwnersIdle the idle steps after it: which customer each
//                   document belongs to, to follow the next change;
//   CustomersList   the page built again from the kept figures: rows and
//                   the five tiles (a page opened anew, a redraw);
//   CustomersAfterSale a credit sale through the store, the kept figures
//                   following it (its customer read again through the
//                   store's lookups) and the page built again;
//   CustomersSearch one keystroke in the page's search;
//   Statement       the statement of a customer with 2,000 rows;
//   Profile         the profile of that customer: card, tiles and statement.
// Small books: 2,000 sales and 100 customers; large: 100,000 sales and
// 5,000 customers, two journal entries per sale, a payment per customer.
// Goals: CustomersList (and AfterSale) at most 100 ms on the large books;
// Statement and Profile on the large books within 1.5x of the small ones;
// no step of CustomersFirstOpen or CustomersOwnersIdle above 50 ms.

#include "bench_main.h"

#include "customer_books.h"
#include "models/customers/customer_profile_model.h"
#include "models/customers/customers_list_model.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using namespace Qt::StringLiterals;
using bench::CustomerBooksFixture;
constexpr qint64 kPid = bench::kCustomersPid;

int salesOf(const benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 100'000; }
int customersOf(const benchmark::State &state) { return state.range(0) == 0 ? 100 : 5'000; }

// The first opening: every customer's figures read from the books.
void BM_CustomersFirstOpen(benchmark::State &state)
{
    CustomerBooksFixture books(salesOf(state), customersOf(state));
    models::CustomersListModel model(kPid, QString());
    double longest = 0;
    int steps = 0;
    // Each step is what the interface thread does in one go: the page's
    // opening (its loading state), each step of the reading, the page
    // shown.
    auto timed = [&](auto &&step) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = step();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ++steps;
        return result;
    };
    for (auto _ : state) {
        models::CustomerFigures::instance().forget();
        model.invalidate();
        if (!timed([&] { return model.view().loading; }))
            state.SkipWithError("the first opening did not load in steps");
        // Small books are read in steps here, large ones on the thread pool:
        // the event loop turns until the figures are kept.
        while (timed([&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return model.view().loading;
        })) {
        }
        benchmark::DoNotOptimize(timed([&] { return model.view(); }));
    }
    state.counters["longestStepMs"] = longest;
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
}

// The figures read at once (the debtors page), as the first opening did
// before it was read in steps.
void BM_CustomersReadAtOnce(benchmark::State &state)
{
    CustomerBooksFixture books(salesOf(state), customersOf(state));
    for (auto _ : state) {
        models::CustomerFigures::instance().forget();
        benchmark::DoNotOptimize(models::CustomerFigures::instance().books(kPid));
    }
}

// The idle steps after a reading: which customer each document belongs to,
// needed to follow the next change.
void BM_CustomersOwnersIdle(benchmark::State &state)
{
    CustomerBooksFixture books(salesOf(state), customersOf(state));
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        models::CustomerFigures::instance().forget();
        const auto kept = models::CustomerFigures::instance().books(kPid);
        state.ResumeTiming();
        for (bool complete = false; !complete;) {
            const auto start = std::chrono::steady_clock::now();
            complete = models::CustomerFigures::instance().completeOwnersStep();
            longest = std::max(longest,
                               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["longestStepMs"] = longest;
}

// The page built again (opened anew, or redrawn after a change) from the
// kept figures.
void BM_CustomersList(benchmark::State &state)
{
    CustomerBooksFixture books(salesOf(state), customersOf(state));
    models::CustomersListModel model(kPid, QString());
    (void)models::CustomerFigures::instance().books(kPid); // kept, as after the first opening
    (void)model.view();
    qsizetype rows = 0;
    for (auto _ : state) {
        model.invalidate();
        rows = model.view().shown.size();
    }
    state.counters["rows"] = double(rows);
}

// A credit sale to a customer through the store (its posting, the kept
// figures following it) and the page built again.
void BM_CustomersAfterSale(benchmark::State &state)
{
    CustomerBooksFixture books(salesOf(state), customersOf(state));
    models::CustomersListModel model(kPid, QString());
    (void)models::CustomerFigures::instance().books(kPid); // kept, as after the first opening
    (void)model.view();
    AccountingDB &store = AccountingDB::instance();
    int n = 0;
    for (auto _ : state) {
        js::Record s = bench::customerSaleOf(js::Value(kPid), 0, js::Value(QString::number(2 + n++ % 50)), 1200, 200);
        s.remove("id"_L1);
        s.remove("items"_L1);
        if (!store.addSale(s).isOk())
            state.SkipWithError("the sale was refused");
        model.invalidate();
        benchmark::DoNotOptimize(model.view());
    }
}

void BM_CustomersSearch(benchmark::State &state)
{
    CustomerBooksFixture books(salesOf(state), customersOf(state));
    models::CustomersListModel model(kPid, QString());
    (void)models::CustomerFigures::instance().books(kPid); // kept, as after the first opening
    (void)model.view();
    int n = 0;
    for (auto _ : state) {
        model.search = u"عميل رقم %1"_s.arg(1 + n++ % 9);
        benchmark::DoNotOptimize(model.view());
    }
}

void BM_Statement(benchmark::State &state)
{
    CustomerBooksFixture books(salesOf(state), customersOf(state));
    AccountingDB &store = AccountingDB::instance();
    qsizetype rows = 0;
    for (auto _ : state)
        rows = store.customerStatement(kPid, 1).size();
    state.counters["rows"] = double(rows);
}

void BM_Profile(benchmark::State &state)
{
    CustomerBooksFixture books(salesOf(state), customersOf(state));
    models::CustomerProfileModel model(kPid, u"1"_s);
    qsizetype rows = 0;
    for (auto _ : state) {
        model.reload();
        rows = model.statement(QString()).size();
    }
    state.counters["rows"] = double(rows);
}

// Arg 0: small books; 1: large books.
BENCHMARK(BM_CustomersFirstOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersReadAtOnce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersOwnersIdle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersAfterSale)->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
