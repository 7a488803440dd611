// What the sales documents' pages cost as the books grow, beside the same on
// small books (2,000 sales) and large ones (100,000 sales, 20,000 returns):
//   SalesListFirstPage  the first page of the sales list with a one-day
//                       filter (the page opens on today);
//   ReturnableMap       what each line of a 30-line sale may still give back,
//                       over the returns made against it (as the returns page
//                       builds its rows).

#include "bench_main.h"

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "models/returns/returnable_qty.h"
#include "models/sales/sales_list_model.h"
#include "fresh_books.h"

#include <QCoreApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

constexpr qint64 kPid = 7;
const QString kBusySale = u"slBUSY"_s;

js::Record line(int i, bool withPosition)
{
    js::Record l;
    l.insert("stockId"_L1, QString(u"st"_s + QString::number(i % 12))); // repeated items
    l.insert("name"_L1, QString(u"Item "_s + QString::number(i % 12)));
    l.insert("qty"_L1, 5);
    if (i % 3 == 0)
        l.insert("unit"_L1, u"loose"_s);
    l.insert("unitPrice"_L1, 100);
    l.insert("lineTotal"_L1, 450);
    if (withPosition)
        l.insert("saleLine"_L1, i);
    return l;
}

// Sales newest first, one every 15 minutes back from now; every 50th return
// goes against the busy sale (half of them without line positions).
void loadBooks(int sales)
{
    AccountingDB &db = bench::freshBooks();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    js::List list;
    js::List busyLines;
    for (int i = 0; i < 30; ++i)
        busyLines.append(line(i, false));
    for (int i = 0; i < sales; ++i) {
        js::Record s;
        s.insert("id"_L1, i == 0 ? kBusySale : QString(u"sl"_s + QString::number(i)));
        s.insert("pharmacyId"_L1, kPid);
        s.insert("invoiceNo"_L1, QString(u"INV-"_s + QString::number(sales - i)));
        s.insert("date"_L1, QDateTime::fromMSecsSinceEpoch(now - qint64(i) * 15 * 60 * 1000, Qt::UTC)
                                .toString(Qt::ISODateWithMs));
        s.insert("customerName"_L1, u"عميل نقدي"_s);
        s.insert("paymentMethod"_L1, i % 4 == 0 ? u"بطاقة"_s : u"نقدي"_s);
        s.insert("totalAmount"_L1, 450);
        s.insert("paidAmount"_L1, 450);
        js::List items;
        if (i == 0)
            items = busyLines;
        else
            items.append(line(i, false));
        s.insert("items"_L1, items);
        list.append(s);
    }
    db.accLoadLocal(AccountingDB::kSales(), list);

    js::List returns;
    const int count = sales / 5;
    for (int i = 0; i < count; ++i) {
        js::Record r;
        r.insert("id"_L1, QString(u"rs"_s + QString::number(i)));
        r.insert("pharmacyId"_L1, kPid);
        const bool busy = i % 50 == 0;
        r.insert("saleId"_L1, busy ? kBusySale : QString(u"sl"_s + QString::number(1 + i % (sales - 1))));
        js::List items;
        items.append(line(busy ? (i / 50) % 30 : 0, busy && i % 100 == 0));
        js::Record first = items.first().toMap();
        first.insert("qty"_L1, 1);
        items[0] = first;
        r.insert("items"_L1, items);
        r.insert("totalAmount"_L1, 90);
        returns.append(r);
    }
    db.accLoadLocal(AccountingDB::kSalesReturns(), returns);
}

void SalesListFirstPage(benchmark::State &state)
{
    loadBooks(int(state.range(0)));
    models::SalesListModel model{js::Value(kPid)};
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    model.setFrom(today);
    model.setTo(today);
    js::Record params;
    params.insert("q"_L1, QString());
    params.insert("page"_L1, 1);
    params.insert("per_page"_L1, 20);
    qint64 total = 0;
    for (auto _ : state) {
        const models::ListPage page = model.fetchPage(params);
        total = page.total;
        benchmark::DoNotOptimize(page.items.size());
    }
    state.counters["today"] = double(total);
}
BENCHMARK(SalesListFirstPage)->Arg(2'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void ReturnableMap(benchmark::State &state)
{
    loadBooks(int(state.range(0)));
    const js::Record sale = *AccountingDB::instance().findById(AccountingDB::kSales(), js::Value(kBusySale));
    int returns = 0;
    for (auto _ : state) {
        const js::List mine = models::ReturnableQty::returnsOfSale(js::Value(kPid), js::Value(kBusySale));
        const QList<double> left = models::ReturnableQty::remaining(sale, mine);
        returns = int(mine.size());
        benchmark::DoNotOptimize(left.size());
    }
    state.counters["returns"] = returns;
}
BENCHMARK(ReturnableMap)->Arg(2'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
