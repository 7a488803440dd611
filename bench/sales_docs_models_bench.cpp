// What the sales documents' pages cost on the realistic books
// (real_books.h): 2,000 sales (small) or 100,000 (large), the store just
// opened as the program opens it:
//   SalesListFirstPage  the first page of the sales list with a one-day
//                       filter (the page opens on today: the books' last
//                       day of trade);
//   ReturnableMap       what each line of a 30-line sale may still give back,
//                       over the returns made against it (as the returns page
//                       builds its rows). The books hold no returns: the
//                       sale and 60 returns against it are made through the
//                       store first.
// first_ms is the first call on the books just opened.

#include "bench_main.h"

#include "bench_books.h"
#include "core/js/js_values.h"
#include "models/returns/returnable_qty.h"
#include "models/sales/sales_list_model.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using bench::kPid;
using namespace Qt::StringLiterals;

int salesOf(const benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 100'000; }

void SalesListFirstPage(benchmark::State &state)
{
    bench::openRealBooks(salesOf(state), true);
    models::SalesListModel model{js::Value(kPid)};
    const QString today = bench::realBooksEnd().toString(u"yyyy-MM-dd"_s);
    model.setFrom(today);
    model.setTo(today);
    js::Record params;
    params.insert("q"_L1, QString());
    params.insert("page"_L1, 1);
    params.insert("per_page"_L1, 20);
    qint64 total = 0;
    const auto fetch = [&] {
        const models::ListPage page = model.fetchPage(params);
        total = page.total;
        benchmark::DoNotOptimize(page.items.size());
    };
    bench::timeFirstCall(state, fetch);
    for (auto _ : state)
        fetch();
    state.counters["today"] = double(total);
}
BENCHMARK(SalesListFirstPage)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond);

// A walk-in sale of 30 lines, and returns of one pack of its lines in turn.
js::Value busySaleWithReturns(AccountingDB &store, int returns)
{
    const QStringList stockIds = bench::stockIdsOfStore();
    js::Record sale = bench::counterSale(stockIds, 2, store.nextInvoiceNumber(kPid));
    js::List lines;
    double total = 0;
    for (int k = 0; k < 30; ++k) {
        js::Record line = bench::counterSale(stockIds, 4 * k + 2, QString()).value("items"_L1).toArray().at(0).toMap();
        line.insert("qty"_L1, 5);
        line.insert("lineTotal"_L1, 5 * js::pf(line.value("unitPrice"_L1)));
        total += js::pf(line.value("lineTotal"_L1));
        lines.append(line);
    }
    sale.insert("items"_L1, lines);
    sale.insert("totalAmount"_L1, total);
    sale.insert("paidAmount"_L1, total);
    const acc::OpResult<js::Record> sold = store.addSale(sale);
    if (!sold.isOk())
        qFatal("the busy sale was refused");
    const js::Value id = sold.value().value("id"_L1);
    for (int r = 0; r < returns; ++r) {
        js::Record line = lines.at(r % 30).toMap();
        line.insert("qty"_L1, 1);
        line.insert("lineTotal"_L1, line.value("unitPrice"_L1));
        js::Record ret;
        ret.insert("pharmacyId"_L1, kPid);
        ret.insert("saleId"_L1, id);
        ret.insert("items"_L1, js::List{line});
        ret.insert("totalAmount"_L1, line.value("unitPrice"_L1));
        store.addSalesReturn(ret);
    }
    return id;
}

void ReturnableMap(benchmark::State &state)
{
    AccountingDB &store = bench::openRealBooks(salesOf(state), true);
    const js::Value busy = busySaleWithReturns(store, 60);
    const js::Record sale = *store.findById(AccountingDB::kSales(), busy);
    int returns = 0;
    const auto remaining = [&] {
        const js::List mine = models::ReturnableQty::returnsOfSale(js::Value(kPid), busy);
        const QList<double> left = models::ReturnableQty::remaining(sale, mine);
        returns = int(mine.size());
        benchmark::DoNotOptimize(left.size());
    };
    bench::timeFirstCall(state, remaining);
    for (auto _ : state)
        remaining();
    state.counters["returns"] = returns;
}
BENCHMARK(ReturnableMap)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMicrosecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
