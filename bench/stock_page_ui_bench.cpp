// What the stock pages' models cost as the books grow, on the realistic
// books (real_books.h) of 2,000 and 100,000 sales, 20,000 stock items each
// (the movement log keeps only its newest 2,000, so the lines of documents
// carry the weight; pages_ui_bench times the pages themselves):
//
// ListFirstPage: the stock list's load of one page: the activity of every
//   item from every document line, search, status filter, a sort by name in
//   natural order and the first 20 rows (goal at 20,000 items: <= 50 ms).
// ListSortByShelf: the same with a text sort where a third of the items have
//   no shelf and no filter at all.
// ListSortColumn: the ListSortByShelf load under each of the 13 sortable
//   columns in turn (the second argument is the column's place in the
//   header), at the large size only.
// ListNextPage: page 2 of the shelf sort while the books stay the same.
// ExpiryRows: the expiry page's rows under "all" (dated items up to 180 days,
//   stable sort by days).
// ItemLedger: the ledger of one item.
// StockCsv: the CSV text and bytes of the whole stock (built on a worker
//   thread by the pages).
// ActivityScan / ActivityLookupsAfterWrite: which items are active, from
//   every document line (the store's list) and through the kept lookups after
//   a write (the set the pages use; between writes it is kept).
// StatusAll: the status badge of every item.

#include "acc/accounting_db.h"
#include "acc/stock_search.h"
#include "core/format/csv_writer.h"
#include "core/platform/clock.h"
#include "core/services/services.h"
#include "models/expiry/expiry_model.h"
#include "models/stock/stock_list_model.h"
#include "bench_books.h"

#include <QApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>


namespace {

using namespace vamlor;
using acc::AccountingDB;

const js::Value kPharmacy(bench::kPid);

void setUp(const benchmark::State &state)
{
    AccountingDB &db = bench::openRealBooks(int(state.range(0)));
    // The lookups behind the activity rule are built once after start-up and
    // then kept up to date by every write.
    db.activeStockIds(kPharmacy);
    acc::StockSearch(db).firstMatches(kPharmacy, QStringLiteral("x"), 1);
}

js::Record pageParams(const char *q, const char *status)
{
    js::Record p;
    p.insert(QStringLiteral("q"), QString::fromUtf8(q));
    p.insert(QStringLiteral("page"), 1);
    p.insert(QStringLiteral("per_page"), 20);
    p.insert(QStringLiteral("cat"), QString());
    p.insert(QStringLiteral("status"), QString::fromLatin1(status));
    return p;
}

// A write of the books (a sale at the counter) before each run, outside the
// timing: nothing of the last load is kept.
void writeUntimed(benchmark::State &state)
{
    state.PauseTiming();
    AccountingDB::instance().accWriteAllLocal(AccountingDB::kBranches(), {});
    state.ResumeTiming();
}

// The stock list's load of one page under sortKey after each write; gives
// how many items the last load kept.
qsizetype loadAfterEachWrite(benchmark::State &state, const QString &sortKey, const char *q, const char *status)
{
    setUp(state);
    models::StockListModel model(kPharmacy);
    model.tapSort(sortKey);
    for (auto _ : state) {
        writeUntimed(state);
        benchmark::DoNotOptimize(model.fetchPage(pageParams(q, status)));
    }
    return model.resultCount();
}

void ListFirstPage(benchmark::State &state)
{
    state.counters["kept"] = double(loadAfterEachWrite(state, QStringLiteral("اسم الصنف"), "شراب", "ok"));
}

void ListSortByShelf(benchmark::State &state)
{
    state.counters["kept"] = double(loadAfterEachWrite(state, QStringLiteral("الرف"), "", ""));
}

void ListSortColumn(benchmark::State &state)
{
    const auto &column = models::StockListModel::sortColumns().at(int(state.range(1)));
    state.SetLabel(column.key.toStdString());
    loadAfterEachWrite(state, column.key, "", "");
}

// The next page of the same result while the books stay the same.
void ListNextPage(benchmark::State &state)
{
    setUp(state);
    models::StockListModel model(kPharmacy);
    model.tapSort(QStringLiteral("الرف"));
    js::Record params = pageParams("", "");
    model.fetchPage(params);
    params.insert(QStringLiteral("page"), 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.fetchPage(params));
}

void ExpiryRows(benchmark::State &state)
{
    setUp(state);
    models::ExpiryModel model(kPharmacy, std::nullopt);
    qsizetype rows = 0;
    for (auto _ : state)
        rows = model.computeRows().size();
    state.counters["rows"] = double(rows);
}

// The ledger of one item; gives how many events it lists.
void itemLedgerOf(benchmark::State &state, const QString &item)
{
    setUp(state);
    qsizetype events = 0;
    for (auto _ : state)
        events = AccountingDB::instance().itemLedger(kPharmacy, item)->value(
                     QStringLiteral("events")).toArray().size();
    state.counters["events"] = double(events);
}

void ItemLedger(benchmark::State &state)
{
    setUp(state);
    // The eighth item made, sold from the books' first day on.
    const auto item = AccountingDB::instance().findStockByNameOrBarcode(kPharmacy, QString(), bench::drugBarcode(7));
    itemLedgerOf(state, js::jsStr(item.value_or(js::Record()).value(QStringLiteral("id"))));
}

void StockCsv(benchmark::State &state)
{
    setUp(state);
    models::StockListModel model(kPharmacy);
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = format::csv::fileBytes(model.exportText()).size();
    state.counters["bytes"] = double(bytes);
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(2'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(ListFirstPage)->Apply(sizes);
BENCHMARK(ListSortByShelf)->Apply(sizes);
BENCHMARK(ListSortColumn)->Apply([](benchmark::internal::Benchmark *b) {
    for (int column = 0; column < 13; ++column)
        b->Args({100'000, column});
    b->Unit(benchmark::kMillisecond);
});
BENCHMARK(ListNextPage)->Apply(sizes);
BENCHMARK(ExpiryRows)->Apply(sizes);
BENCHMARK(ItemLedger)->Apply(sizes);
BENCHMARK(StockCsv)->Apply(sizes);

} // namespace

namespace {
// The activity of every item, recomputed from every document line (the
// store's list) against the kept lookups (the set the pages use).
void ActivityScan(benchmark::State &state)
{
    setUp(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(vamlor::acc::AccountingDB::instance().stockActivityIds(kPharmacy));
}
// After any write of the books (a sale at the counter), the first load
// computes the set again.
void ActivityLookupsAfterWrite(benchmark::State &state)
{
    setUp(state);
    auto &db = vamlor::acc::AccountingDB::instance();
    for (auto _ : state) {
        writeUntimed(state);
        benchmark::DoNotOptimize(db.activeStockIds(kPharmacy));
    }
}
// The status badge of every item.
void StatusAll(benchmark::State &state)
{
    setUp(state);
    const auto stock = vamlor::acc::AccountingDB::instance().getStock(kPharmacy);
    const qint64 now = vamlor::acc::nowMs();
    for (auto _ : state)
        for (const auto &v : stock)
            benchmark::DoNotOptimize(vamlor::models::StockListModel::statusOf(v.toMap(), now));
}
BENCHMARK(ActivityScan)->Apply(sizes);
BENCHMARK(ActivityLookupsAfterWrite)->Apply(sizes);
BENCHMARK(StatusAll)->Apply(sizes);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const auto services = vamlor::services::Services::forProgram();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
