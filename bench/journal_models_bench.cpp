// What the journal pages cost on the realistic books (real_books.h): 2,000
// sales (small) or 100,000 (large, 200,000 journal entries and more), the
// store just opened as the program opens it:
//   JournalFirstPage the register's first page with a type and a text filter
//                    (an account's name), with the totals of every kept
//                    entry;
//   TrialBalance     the balance of every account up to a day;
//   JournalSums      the register's figures of every entry, as read once
//                    after start-up away from the interface (on two cores
//                    the pages opened meanwhile share the machine with it).
// first_ms is the first call on the books just opened (it builds what the
// later calls find ready).
// Goal on the large books: JournalFirstPage at most 150 ms, TrialBalance at
// most 100 ms; JournalSums well under the half second a pharmacist takes to
// open a first page after start-up.

#include "bench_main.h"

#include "bench_books.h"
#include "acc/acc_collections.h"
#include "acc/journal_book.h"
#include "models/journal/journal_digest.h"
#include "models/journal/journal_register.h"
#include "models/journal/trial_balance_model.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;

int salesOf(const benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 100'000; }

void BM_JournalFirstPage(benchmark::State &state)
{
    bench::openRealBooks(salesOf(state), true);
    models::JournalRegister reg(js::Value(bench::kPid));
    reg.type = u"sale"_s;
    js::Record params;
    params.insert(models::ListPage::kQuery, u"الصندوق"_s);
    params.insert(models::ListPage::kPage, 1);
    params.insert(models::ListPage::kPerPage, 20);
    const auto load = [&] {
        models::JournalRegister::Totals totals;
        benchmark::DoNotOptimize(reg.load(params, &totals));
        benchmark::DoNotOptimize(totals.debit);
    };
    bench::timeFirstCall(state, load);
    for (auto _ : state)
        load();
}
BENCHMARK(BM_JournalFirstPage)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond);

void BM_TrialBalance(benchmark::State &state)
{
    bench::openRealBooks(salesOf(state), true);
    models::TrialBalanceModel model(js::Value(bench::kPid));
    model.picked = bench::realBooksEnd().addDays(-30).toString(Qt::ISODate);
    bench::timeFirstCall(state, [&] {
        model.apply();
        benchmark::DoNotOptimize(model.compute());
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(model.compute());
}
BENCHMARK(BM_TrialBalance)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond);

void BM_JournalSums(benchmark::State &state)
{
    bench::openRealBooks(salesOf(state), true);
    const acc::JournalBook &journal = acc::journalBook();
    const auto read = [&] {
        benchmark::DoNotOptimize(
            models::JournalSums(journal.accFieldsSnapshot(acc::CollectionKeys::kJournal(), {}), js::Value(bench::kPid)));
    };
    bench::timeFirstCall(state, read);
    for (auto _ : state)
        read();
}
BENCHMARK(BM_JournalSums)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN();
