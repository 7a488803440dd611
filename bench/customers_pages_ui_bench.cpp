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
#include "ui_gaps.h"

#include "acc/lookup_warmup.h"
#include "core/async/detach.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/screens/customers/customer_debts_screen.h"
#include "ui/screens/customers/customer_profile_screen.h"
#include "ui/screens/customers/customers_screen.h"

#include <QApplication>
#include <QElapsedTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;
using bench::CustomerBooksFixture;

const js::Value kPharmacy(bench::kCustomersPid);

struct Opening
{
    double firstMs = -1;
    double longestStepMs = 0;
};

using PageMaker = std::function<QWidget *()>;
using RowsShown = std::function<int(QWidget *)>;

// Opens a page, runs the event loop until it shows rows and has painted
// them, then closes it as the frame does.
Opening open(const PageMaker &make, const RowsShown &rows)
{
    bench::UiGaps gaps;
    Opening o;
    gaps.start();
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QWidget> page(make());
    page->resize(1400, 900);
    page->show();
    while (clock.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (rows(page.get()) > 0) {
            // The paint that shows them.
            page->repaint();
            o.firstMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    gaps.stop();
    o.longestStepMs = gaps.longestMs();
    page->hide();
    page.reset();
    QCoreApplication::processEvents();
    return o;
}

int gridRows(QWidget *page)
{
    const auto *grid = page->findChild<ui::KvGrid *>();
    return grid ? grid->rowCount() : 0;
}

void measure(benchmark::State &state, const PageMaker &make, int statementSales)
{
    const bool large = state.range(0) == 1;
    Opening first, again;
    for (auto _ : state) {
        CustomerBooksFixture books(large ? 100'000 : 2'000, large ? 5'000 : 100, statementSales, false);
        // Start-up builds the books' heavy lookups on the thread pool once
        // they are loaded; the page opens at once, or once that is done.
        QCoro::Task<> warming =
            acc::LookupWarmup::warm(acc::AccountingDB::instance(), acc::LookupWarmup::afterLoad());
        if (state.range(1) == 1)
            QCoro::waitFor(std::move(warming));
        else
            async::detach(std::move(warming));
        QCoreApplication::processEvents();
        const Opening o = open(make, gridRows);
        const Opening a = open(make, gridRows);
        if (o.firstMs < 0 || a.firstMs < 0)
            state.SkipWithError("the page showed no rows");
        first.firstMs = std::max(first.firstMs, o.firstMs);
        first.longestStepMs = std::max(first.longestStepMs, o.longestStepMs);
        again.firstMs = std::max(again.firstMs, a.firstMs);
        again.longestStepMs = std::max(again.longestStepMs, a.longestStepMs);
        state.SetIterationTime(o.firstMs / 1e3);
    }
    state.counters["first_ms"] = first.firstMs;
    state.counters["longest_step_ms"] = first.longestStepMs;
    state.counters["again_ms"] = again.firstMs;
    state.counters["again_step_ms"] = again.longestStepMs;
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
