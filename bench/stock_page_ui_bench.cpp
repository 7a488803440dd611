// What the stock pages cost as the books grow, at 200 and at 20,000 stock
// items with 2,000 and 200,000 sale lines (the movement log keeps only its
// newest 2,000, so the lines of documents carry the weight):
//
// ListFirstPage: the stock list's load of one page: the activity of every
//   item from every document line, search, status filter, a sort by name in
//   natural order and the first 20 rows (goal at 20,000 items: <= 50 ms).
// ListSortByShelf: the same with a text sort where a third of the items have
//   no shelf and no filter at all.
// ListSortColumn: the ListSortByShelf load under each of the 13 sortable
//   columns in turn (the third argument is the column's place in the
//   header), at the large size only.
// ListNextPage: page 2 of the shelf sort while the books stay the same.
// ExpiryRows: the expiry page's rows under "all" (dated items up to 180 days,
//   stable sort by days).
// ItemLedgerBusy: the ledger of an item named in a tenth of the sale lines.
// ItemLedgerQuiet: the ledger of an ordinary item in the same books.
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
#include "fresh_books.h"

#include <QApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace vamlor;
using acc::AccountingDB;

int loadedItems = -1;

void fillBooks(int items, int lines)
{
    if (loadedItems == items)
        return;
    loadedItems = items;
    AccountingDB &db = bench::freshBooks();
    static const char *const bases[] = {"باراسيتامول", "أموكسيسيلين", "إيبوبروفين", "كريم مرطب", "شراب السعال",
                                        "Panadol",     "Brufen",      "فيتامين سي"};
    std::mt19937 rng(5);
    const QDate today = QDate::currentDate();
    js::List stock;
    for (int i = 0; i < items; ++i) {
        js::Record r;
        r.insert(QStringLiteral("id"), QStringLiteral("st%1").arg(i));
        r.insert(QStringLiteral("pharmacyId"), QStringLiteral("p1"));
        r.insert(QStringLiteral("name"), QString(QString::fromUtf8(bases[rng() % 8]) + QStringLiteral(" %1").arg(rng() % 2000)));
        r.insert(QStringLiteral("barcode"), QString::number(6290000000000LL + qint64(rng() % 9999999999LL)));
        r.insert(QStringLiteral("category"), i % 3 ? QStringLiteral("أدوية") : QStringLiteral("تجميل"));
        if (i % 3)
            r.insert(QStringLiteral("shelfLocation"), QStringLiteral("A%1").arg(rng() % 40));
        r.insert(QStringLiteral("qty"), int(rng() % 60) - 5);
        r.insert(QStringLiteral("reorderLevel"), int(rng() % 10));
        r.insert(QStringLiteral("unitCostPrice"), 100 + int(rng() % 5000));
        r.insert(QStringLiteral("unitSalePrice"), 150 + int(rng() % 7000));
        r.insert(QStringLiteral("expiryDate"), today.addDays(int(rng() % 500) - 60).toString(Qt::ISODate));
        stock.append(r);
    }
    db.accWriteAllLocal(AccountingDB::kStock(), stock);
    js::List sales;
    const qint64 start = QDateTime(today.addDays(-365), QTime(9, 0)).toMSecsSinceEpoch();
    for (int s = 0; s < lines / 2; ++s) {
        js::Record sale;
        sale.insert(QStringLiteral("id"), QStringLiteral("sl%1").arg(s));
        sale.insert(QStringLiteral("pharmacyId"), QStringLiteral("p1"));
        sale.insert(QStringLiteral("date"),
                    QDateTime::fromMSecsSinceEpoch(start + qint64(s) * 60000, Qt::UTC).toString(Qt::ISODateWithMs));
        js::List saleLines;
        for (int l = 0; l < 2; ++l) {
            js::Record line;
            // Every tenth line sells the busy item st7.
            const int item = (s * 2 + l) % 10 == 0 ? 7 : int(rng() % items);
            line.insert(QStringLiteral("stockId"), QStringLiteral("st%1").arg(item));
            line.insert(QStringLiteral("qty"), 1);
            saleLines.append(line);
        }
        sale.insert(QStringLiteral("items"), saleLines);
        sales.append(sale);
    }
    db.accWriteAllLocal(AccountingDB::kSales(), sales);
    // The lookups behind the activity rule are built once after start-up and
    // then kept up to date by every write; ActivityIndexBuild measures that.
    db.activeStockIds(QStringLiteral("p1"));
    acc::StockSearch(db).firstMatches(QStringLiteral("p1"), QStringLiteral("x"), 1);
}

void setUp(const benchmark::State &state)
{
    fillBooks(int(state.range(0)), int(state.range(1)));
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
    models::StockListModel model(QStringLiteral("p1"));
    model.tapSort(sortKey);
    for (auto _ : state) {
        writeUntimed(state);
        benchmark::DoNotOptimize(model.fetchPage(pageParams(q, status)));
    }
    return model.resultCount();
}

void ListFirstPage(benchmark::State &state)
{
    state.counters["kept"] = double(loadAfterEachWrite(state, QStringLiteral("اسم الصنف"), "كريم", "ok"));
}

void ListSortByShelf(benchmark::State &state)
{
    state.counters["kept"] = double(loadAfterEachWrite(state, QStringLiteral("الرف"), "", ""));
}

void ListSortColumn(benchmark::State &state)
{
    const auto &column = models::StockListModel::sortColumns().at(int(state.range(2)));
    state.SetLabel(column.key.toStdString());
    loadAfterEachWrite(state, column.key, "", "");
}

// The next page of the same result while the books stay the same.
void ListNextPage(benchmark::State &state)
{
    setUp(state);
    models::StockListModel model(QStringLiteral("p1"));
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
    models::ExpiryModel model(QStringLiteral("p1"), std::nullopt);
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
        events = AccountingDB::instance().itemLedger(QStringLiteral("p1"), item)->value(
                     QStringLiteral("events")).toArray().size();
    state.counters["events"] = double(events);
}

void ItemLedgerBusy(benchmark::State &state)
{
    itemLedgerOf(state, QStringLiteral("st7"));
}

// An ordinary item's ledger in the same books (a handful of lines).
void ItemLedgerQuiet(benchmark::State &state)
{
    itemLedgerOf(state, QStringLiteral("st8"));
}

void StockCsv(benchmark::State &state)
{
    setUp(state);
    models::StockListModel model(QStringLiteral("p1"));
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = format::csv::fileBytes(model.exportText()).size();
    state.counters["bytes"] = double(bytes);
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Args({200, 2000})->Args({20000, 200000})->Unit(benchmark::kMillisecond);
}

BENCHMARK(ListFirstPage)->Apply(sizes);
BENCHMARK(ListSortByShelf)->Apply(sizes);
BENCHMARK(ListSortColumn)->Apply([](benchmark::internal::Benchmark *b) {
    for (int column = 0; column < 13; ++column)
        b->Args({20000, 200000, column});
    b->Unit(benchmark::kMillisecond);
});
BENCHMARK(ListNextPage)->Apply(sizes);
BENCHMARK(ExpiryRows)->Apply(sizes);
BENCHMARK(ItemLedgerBusy)->Apply(sizes);
BENCHMARK(ItemLedgerQuiet)->Apply(sizes);
BENCHMARK(StockCsv)->Apply(sizes);

} // namespace

namespace {
// The activity of every item, recomputed from every document line (the
// store's list) against the kept lookups (the set the pages use).
void ActivityScan(benchmark::State &state)
{
    setUp(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(vamlor::acc::AccountingDB::instance().stockActivityIds(QStringLiteral("p1")));
}
// After any write of the books (a sale at the counter), the first load
// computes the set again.
void ActivityLookupsAfterWrite(benchmark::State &state)
{
    setUp(state);
    auto &db = vamlor::acc::AccountingDB::instance();
    for (auto _ : state) {
        writeUntimed(state);
        benchmark::DoNotOptimize(db.activeStockIds(QStringLiteral("p1")));
    }
}
// The status badge of every item.
void StatusAll(benchmark::State &state)
{
    setUp(state);
    const auto stock = vamlor::acc::AccountingDB::instance().getStock(QStringLiteral("p1"));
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
