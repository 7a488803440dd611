// What the dashboard and the forecast page cost as the books grow, each
// beside the same work on small books:
//   DashboardRebuild the dashboard's figures read again after a change of
//                    the stock (the other figures kept): stock in hand and
//                    its alerts;
//   DashboardAfterSale the same after a change of the sales alone: today's
//                    sales, the latest six and the week's best sellers (a
//                    sale at the counter also names the stock and the till,
//                    which DashboardRebuild reads);
//   ForecastPage     the forecast page's four tables built (30 days of sales,
//                    supplier prices, reorder suggestions and plan).
// Small books: 2,000 sales over 120 days and 1,000 stock items; large:
// 100,000 sales and 20,000 stock items, with 5,000 customers, 2,000 expenses
// and 5,000 purchases.
// Goal: DashboardRebuild and DashboardAfterSale at most 30 ms on the large books.

#include "bench_main.h"

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "core/js/packed_record.h"
#include "core/platform/clock.h"
#include "models/dashboard/dashboard_model.h"
#include "models/forecast/forecast_model.h"
#include "fresh_books.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

constexpr qint64 kPid = 7;
constexpr qint64 kSpanMs = 120LL * 86'400'000;

QString isoAt(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

struct DashboardBooks
{
    DashboardBooks(int sales, int stock)
    {
        AccountingDB &store = bench::freshBooks();
        const qint64 now = platform::Clock::instance().nowMs();
        QList<js::PackedRecord> stockRows, salesRows;
        for (int i = 0; i < stock; ++i) {
            js::Record item;
            item.insert("id"_L1, u"st%1"_s.arg(i));
            item.insert("pharmacyId"_L1, kPid);
            item.insert("name"_L1, u"صنف دوائي رقم %1"_s.arg(i));
            item.insert("qty"_L1, i % 50);
            item.insert("reorderLevel"_L1, i % 7 == 0 ? 10 : 0);
            item.insert("maxLevel"_L1, 40);
            item.insert("unitCostPrice"_L1, 900 + i % 100);
            item.insert("expiryDate"_L1, QDateTime::fromMSecsSinceEpoch(now).date().addDays(i % 400).toString(Qt::ISODate));
            item.insert("shelfLocation"_L1, u"A-%1"_s.arg(i % 30));
            stockRows.append(js::packedOf(item));
        }
        for (int n = 0; n < sales; ++n) {
            js::List lines;
            for (int k = 0; k < 3; ++k) {
                const int s = (n * 7 + k * 13) % stock;
                js::Record l;
                l.insert("stockId"_L1, u"st%1"_s.arg(s));
                l.insert("name"_L1, u"صنف دوائي رقم %1"_s.arg(s));
                l.insert("qty"_L1, 1 + k);
                l.insert("unitPrice"_L1, 1250.5);
                lines.append(l);
            }
            js::Record sale;
            sale.insert("id"_L1, u"sl%1"_s.arg(n));
            sale.insert("pharmacyId"_L1, kPid);
            sale.insert("invoiceNo"_L1, u"INV-%1"_s.arg(n));
            // Newest first, as the store keeps them.
            sale.insert("date"_L1, isoAt(now - qint64(n) * (kSpanMs / sales)));
            sale.insert("totalAmount"_L1, 7503);
            sale.insert("paymentMethod"_L1, u"نقدي"_s);
            sale.insert("items"_L1, lines);
            salesRows.append(js::packedOf(sale));
        }
        js::List customers, expenses, purchases;
        for (int c = 0; c < 5'000; ++c)
            customers.append(js::Record{{u"id"_s, c}, {u"pharmacyId"_s, kPid}, {u"name"_s, u"عميل %1"_s.arg(c)}});
        for (int e = 0; e < 2'000; ++e)
            expenses.append(js::Record{{u"id"_s, u"ex%1"_s.arg(e)}, {u"pharmacyId"_s, kPid},
                                       {u"date"_s, isoAt(now - qint64(e) * 3'600'000 * 12)}, {u"amount"_s, 25.5}});
        for (int p = 0; p < 5'000; ++p) {
            js::List lines;
            for (int k = 0; k < 3; ++k)
                lines.append(js::Record{{u"name"_s, u"صنف دوائي رقم %1"_s.arg((p * 3 + k) % stock)},
                                        {u"unitCost"_s, 900 + (p + k) % 40}});
            purchases.append(js::Record{{u"id"_s, u"pu%1"_s.arg(p)}, {u"pharmacyId"_s, kPid},
                                        {u"supplierName"_s, u"مورد %1"_s.arg(p % 12)},
                                        {u"date"_s, isoAt(now - qint64(p) * 3'600'000)}, {u"items"_s, lines}});
        }
        store.loadAll({},
                      {{AccountingDB::kCustomers(), customers},
                       {AccountingDB::kExpenses(), expenses},
                       {AccountingDB::kPurchases(), purchases}},
                      {}, {{AccountingDB::kStock(), std::move(stockRows)}, {AccountingDB::kSales(), std::move(salesRows)}});
        // The store's lookups are built on their first use and kept.
        (void)models::DashboardFigures::read(kPid, now);
    }
    ~DashboardBooks() { bench::endBooks(); }
};

int salesOf(const benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 100'000; }
int stockOf(const benchmark::State &state) { return state.range(0) == 0 ? 1'000 : 20'000; }

void BM_DashboardRebuild(benchmark::State &state)
{
    DashboardBooks books(salesOf(state), stockOf(state));
    models::DashboardModel model(kPid);
    acc::BooksChange stocked;
    stocked.collections.insert(AccountingDB::kStock(), {});
    for (auto _ : state) {
        acc::AccNotifiers::instance().tellBooksChanged(stocked);
        model.rebuild();
        benchmark::DoNotOptimize(model.tiles());
        benchmark::DoNotOptimize(model.bestSellers());
    }
}

void BM_DashboardAfterSale(benchmark::State &state)
{
    DashboardBooks books(salesOf(state), stockOf(state));
    models::DashboardModel model(kPid);
    acc::BooksChange sold;
    sold.collections.insert(AccountingDB::kSales(), {});
    for (auto _ : state) {
        acc::AccNotifiers::instance().tellBooksChanged(sold);
        model.rebuild();
        benchmark::DoNotOptimize(model.bestSellers());
    }
}

void BM_ForecastPage(benchmark::State &state)
{
    DashboardBooks books(salesOf(state), stockOf(state));
    const models::ForecastModel model(kPid);
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.tables(platform::Clock::instance().nowMs()));
    }
}

} // namespace

BENCHMARK(BM_DashboardRebuild)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardAfterSale)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForecastPage)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond);

VAMLOR_BENCHMARK_MAIN()
