// What the suppliers page costs as the books grow, beside the same work on
// small books:
//   SuppliersFirstView the page the first time: its first build (the
//                    figures' reading begun, the names shown with the
//                    figures loading: first_ms), then the turns of the event
//                    loop until every supplier's purchases, total and
//                    account are read (in steps on small books, on the
//                    thread pool on large ones; longest_step_ms), and the
//                    build that shows them (until_figures_ms: from the
//                    opening to the figures);
//   SuppliersReadAtOnce the same figures read in one go and the page built;
//   SuppliersKeystroke one keystroke in the search: the page built again
//                    from the kept figures;
//   SuppliersAfterPurchase a credit purchase through the store, the kept
//                    figures following it (its supplier's account read
//                    again) and the page built again;
//   SuppliersReadEachBuild the page built as it was before the figures were
//                    kept: each supplier's total and account read from the
//                    books on every build.
// On the realistic books (real_books.h), just opened: 2,000 sales (small) or
// 100,000 (large: 1,000 purchases from 40 suppliers, a payment for every
// tenth, each with its posting). first_ms is the first view on the books
// just opened.
// Goal on the large books: FirstView, its longest step, Keystroke and
// AfterPurchase at most 50 ms.

#include "bench_main.h"

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "bench_books.h"
#include "core/js/js_values.h"
#include "models/suppliers/supplier_figures.h"
#include "models/suppliers/suppliers_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

const js::Value kPid(bench::kPid);
constexpr int kSuppliers = bench::RealShape::kSuppliers;

// The realistic books just opened (committed changes reach the kept
// figures as in the program).
struct SupplierBooksFixture
{
    explicit SupplierBooksFixture(int sales)
    {
        AccountingDB &store = bench::openRealBooks(sales, true);
        models::SupplierFigures::instance().forget();
        for (const js::Value &v : store.getSuppliers(kPid))
            supplierIds.append(v.toMap().value("id"_L1));
    }
    ~SupplierBooksFixture() { models::SupplierFigures::instance().forget(); }

    js::List supplierIds;
};

int salesOf(const benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 100'000; }

// The page's build: rows for the search and the four tiles.
qsizetype build(const models::SuppliersModel &model, const QString &search)
{
    const QList<models::SuppliersModel::Row> rows = model.rows(search);
    benchmark::DoNotOptimize(model.tiles(rows));
    return rows.size();
}

void BM_SuppliersFirstView(benchmark::State &state)
{
    SupplierBooksFixture books(salesOf(state));
    const models::SuppliersModel model(kPid);
    double longestStep = 0;
    double untilRead = 0;
    int steps = 0;
    bool firstRun = true;
    for (auto _ : state) {
        models::SupplierFigures::instance().forget();
        QElapsedTimer first;
        first.start();
        // The page's first build: the figures are not kept, their reading
        // begins and the page shows the names with its loading state.
        if (model.figuresKept())
            state.SkipWithError("the figures were kept before the first view");
        if (model.names(QString()).size() != kSuppliers)
            state.SkipWithError("the names are not all shown");
        const double firstMs = double(first.nsecsElapsed()) / 1e6;
        state.SetIterationTime(firstMs / 1e3);
        longestStep = std::max(longestStep, firstMs);
        // The turns of the event loop until the figures are read (in steps
        // on small books, on the thread pool on large ones), then the build
        // that shows them.
        steps = 0;
        bool kept = false;
        while (!kept) {
            QElapsedTimer step;
            step.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            kept = model.figuresKept();
            longestStep = std::max(longestStep, double(step.nsecsElapsed()) / 1e6);
            ++steps;
        }
        QElapsedTimer shown;
        shown.start();
        if (build(model, QString()) != kSuppliers)
            state.SkipWithError("the rows are not all shown");
        longestStep = std::max(longestStep, double(shown.nsecsElapsed()) / 1e6);
        untilRead = double(first.nsecsElapsed()) / 1e6;
        // The first on the books just opened also builds what later views find.
        if (std::exchange(firstRun, false))
            state.counters["first_ms"] = firstMs;
    }
    state.counters["longest_step_ms"] = longestStep;
    state.counters["steps"] = steps;
    state.counters["until_figures_ms"] = untilRead;
}

void BM_SuppliersReadAtOnce(benchmark::State &state)
{
    SupplierBooksFixture books(salesOf(state));
    const models::SuppliersModel model(kPid);
    for (auto _ : state) {
        models::SupplierFigures::instance().forget();
        benchmark::DoNotOptimize(build(model, QString()));
    }
}

void BM_SuppliersKeystroke(benchmark::State &state)
{
    SupplierBooksFixture books(salesOf(state));
    const models::SuppliersModel model(kPid);
    (void)build(model, QString()); // kept, as after the first view
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(build(model, u"رقم %1"_s.arg(1 + n++ % 9)));
}

void BM_SuppliersAfterPurchase(benchmark::State &state)
{
    SupplierBooksFixture books(salesOf(state));
    const models::SuppliersModel model(kPid);
    (void)build(model, QString());
    AccountingDB &store = AccountingDB::instance();
    int n = 0;
    for (auto _ : state) {
        js::Record p;
        p.insert("pharmacyId"_L1, kPid);
        p.insert("supplierId"_L1, books.supplierIds.at(n++ % books.supplierIds.size()));
        p.insert("items"_L1, js::List{});
        p.insert("totalAmount"_L1, 750);
        p.insert("paidAmount"_L1, 0);
        store.addPurchase(p);
        benchmark::DoNotOptimize(build(model, QString()));
    }
}

void BM_SuppliersReadEachBuild(benchmark::State &state)
{
    SupplierBooksFixture books(salesOf(state));
    const AccountingDB &store = AccountingDB::instance();
    for (auto _ : state) {
        double sum = 0;
        for (const js::Value &v : store.getSuppliers(kPid)) {
            const js::Value id = v.toMap().value("id"_L1);
            sum += store.supplierTotalPurchases(kPid, id) + store.supplierOwedAmount(kPid, id);
        }
        benchmark::DoNotOptimize(sum);
    }
}

// Arg 0: small books; 1: large books.
BENCHMARK(BM_SuppliersFirstView)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuppliersReadAtOnce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuppliersKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuppliersAfterPurchase)->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuppliersReadEachBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
