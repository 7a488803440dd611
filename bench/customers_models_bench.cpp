// What the customer pages cost as the books grow, each beside the same work
// on small books:
//   CustomersFirstOpen the customers page the first time: every customer's
//                   sales figures and debt read from the books in steps of
//                   the event loop (longestStepMs: the longest of them);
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

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "models/customers/customer_figures.h"
#include "models/customers/customer_profile_model.h"
#include "models/customers/customers_list_model.h"
#include "fresh_books.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

constexpr qint64 kPid = 7;
constexpr int kStatementSales = 1'000; // a sale on account with a part paid gives two rows

js::Record saleOf(int n, const js::Value &customer, double total, double paid)
{
    js::Record line;
    line.insert("stockId"_L1, u"st%1"_s.arg(n % 200));
    line.insert("name"_L1, u"صنف رقم %1"_s.arg(n % 200));
    line.insert("qty"_L1, 2);
    line.insert("unitPrice"_L1, total / 2);
    line.insert("lineTotal"_L1, total);
    js::Record s;
    s.insert("id"_L1, u"sl%1"_s.arg(n));
    s.insert("pharmacyId"_L1, kPid);
    s.insert("invoiceNo"_L1, u"INV-2026-%1"_s.arg(n, 6, 10, QLatin1Char('0')));
    s.insert("customerId"_L1, customer);
    s.insert("date"_L1, u"2026-03-%1T10:%2:00.000Z"_s.arg(1 + n % 28, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10, QLatin1Char('0')));
    s.insert("totalAmount"_L1, total);
    s.insert("paidAmount"_L1, paid);
    s.insert("paymentMethod"_L1, paid < total ? u"دين (آجل)"_s : u"نقدي"_s);
    s.insert("items"_L1, js::List{line});
    return s;
}

js::Record entryOf(const QString &ref, const char *type, const QString &date, double amount)
{
    js::Record debit;
    debit.insert("account"_L1, u"1010"_s);
    debit.insert("debit"_L1, amount);
    debit.insert("credit"_L1, 0);
    js::Record credit;
    credit.insert("account"_L1, u"4010"_s);
    credit.insert("debit"_L1, 0);
    credit.insert("credit"_L1, amount);
    js::Record e;
    e.insert("id"_L1, QString(u"je-"_s + QString::fromLatin1(type) + ref));
    e.insert("pharmacyId"_L1, kPid);
    e.insert("date"_L1, date);
    e.insert("ref"_L1, ref);
    e.insert("type"_L1, QString::fromLatin1(type));
    e.insert("lines"_L1, js::List{debit, credit});
    return e;
}

// Customer 1 is the one with the long statement; the others share the
// remaining sales. Half of the sales with a customer carry his id as text,
// as the counter writes it.
struct CustomerBooksFixture
{
    CustomerBooksFixture(int sales, int customers)
    {
        AccountingDB &store = bench::freshBooks();
        js::List customerList, salesList, payments;
        // Packed as each entry is made, as the program loads them: the maps
        // of the whole journal never exist at once.
        QList<js::PackedRecord> journal;
        for (int c = 1; c <= customers; ++c) {
            js::Record r;
            r.insert("id"_L1, c);
            r.insert("pharmacyId"_L1, kPid);
            r.insert("name"_L1, u"عميل رقم %1"_s.arg(c));
            r.insert("phone"_L1, u"09%1"_s.arg(c, 8, 10, QLatin1Char('0')));
            r.insert("loyaltyPoints"_L1, c % 50);
            customerList.append(r);
            js::Record p;
            p.insert("id"_L1, u"pay%1"_s.arg(c));
            p.insert("pharmacyId"_L1, kPid);
            p.insert("customerId"_L1, c);
            p.insert("amount"_L1, 100);
            p.insert("date"_L1, u"2026-03-28T12:00:00.000Z"_s);
            payments.append(p);
            journal.append(js::packedOf(entryOf(u"pay%1"_s.arg(c), "customer_payment", u"2026-03-28T12:00:00.000Z"_s, 100)));
        }
        const int every = sales / kStatementSales;
        for (int n = 0; n < sales; ++n) {
            int customer = n % every == 0 ? 1 : 2 + n % (customers - 1);
            if (customer != 1 && n % 3 == 2)
                customer = 0; // a walk-in buyer
            const js::Value id = customer == 0 ? js::Value(nullptr)
                                 : n % 2 ? js::Value(QString::number(customer))
                                         : js::Value(customer);
            // Customer 1 buys on account with a part paid: two rows a sale.
            const bool credit = customer == 1 || (customer != 0 && n % 4 == 0);
            js::Record s = saleOf(n, id, 1500, credit ? 500 : 1500);
            salesList.append(s);
            journal.append(js::packedOf(entryOf(u"sl%1"_s.arg(n), "sale", s.value("date"_L1).toString(), 1500)));
            journal.append(js::packedOf(entryOf(u"sl%1"_s.arg(n), "cogs", s.value("date"_L1).toString(), 900)));
        }
        store.loadAll({}, {{AccountingDB::kCustomers(), customerList}, {AccountingDB::kSales(), salesList},
                           {AccountingDB::kCustomerPayments(), payments}},
                      {}, {{AccountingDB::kJournal(), std::move(journal)}});
        // Committed changes reach the pages' kept figures as in the program.
        store.onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
        models::CustomerFigures::instance().forget();
        // The store's lookups are built on their first use and kept.
        (void)store.customerStatement(kPid, 1);
    }
    ~CustomerBooksFixture()
    {
        models::CustomerFigures::instance().forget();
        bench::endBooks();
    }
};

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
        while (timed([] { return models::CustomerFigures::instance().readStep(); })) {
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
        js::Record s = saleOf(0, js::Value(QString::number(2 + n++ % 50)), 1200, 200);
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
