// What the suppliers page costs as the books grow, beside the same work on
// small books:
//   SuppliersFirstView the page the first time: its first build (the
//                    figures' reading begun, the page in its loading
//                    state), then the steps of the event loop that read
//                    every supplier's purchases, total and account
//                    (longest_step_ms), and the build that shows them
//                    (until_shown_ms: from the opening to the rows);
//   SuppliersReadAtOnce the same figures read in one go and the page built;
//   SuppliersKeystroke one keystroke in the search: the page built again
//                    from the kept figures;
//   SuppliersAfterPurchase a credit purchase through the store, the kept
//                    figures following it (its supplier's account read
//                    again) and the page built again;
//   SuppliersReadEachBuild the page built as it was before the figures were
//                    kept: each supplier's total and account read from the
//                    books on every build.
// Small books: 200 purchases; large: 20,000; 40 suppliers, a payment for
// every tenth purchase, a return for every fiftieth, each with its posting.
// Goal on the large books: FirstView, its longest step, Keystroke and
// AfterPurchase at most 50 ms.

#include "bench_main.h"

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/packed_record.h"
#include "models/suppliers/supplier_figures.h"
#include "models/suppliers/suppliers_model.h"
#include "fresh_books.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

const js::Value kPid(u"ph1"_s);
constexpr int kSuppliers = 40;

QString dateOf(int n)
{
    return u"2026-%1-%2T09:%3:00.000Z"_s.arg(1 + n % 12, 2, 10, QLatin1Char('0'))
        .arg(1 + n % 28, 2, 10, QLatin1Char('0'))
        .arg(n % 60, 2, 10, QLatin1Char('0'));
}

js::Record line(const QString &account, double debit, double credit)
{
    js::Record l;
    l.insert("account"_L1, account);
    l.insert("debit"_L1, debit);
    l.insert("credit"_L1, credit);
    return l;
}

js::Record entryOf(const QString &ref, const char *type, const QString &date, js::List lines)
{
    js::Record e;
    e.insert("id"_L1, QString(u"je-"_s + QString::fromLatin1(type) + ref));
    e.insert("pharmacyId"_L1, kPid);
    e.insert("date"_L1, date);
    e.insert("ref"_L1, ref);
    e.insert("type"_L1, QString::fromLatin1(type));
    e.insert("lines"_L1, lines);
    return e;
}

struct SupplierBooksFixture
{
    explicit SupplierBooksFixture(int purchases)
    {
        AccountingDB &store = bench::freshBooks();
        const QString ap = AccountingDB::acc("AP"_L1);
        const QString cash = AccountingDB::acc("CASH"_L1);
        const QString inventory = AccountingDB::acc("INVENTORY"_L1);
        js::List suppliers, purchaseList, payments, returns;
        QList<js::PackedRecord> journal;
        for (int s = 0; s < kSuppliers; ++s) {
            js::Record r;
            r.insert("id"_L1, u"sup%1"_s.arg(s));
            r.insert("pharmacyId"_L1, kPid);
            r.insert("name"_L1, u"مستودع الأدوية رقم %1"_s.arg(s));
            r.insert("contactPerson"_L1, u"أحمد"_s);
            r.insert("phone"_L1, u"09%1"_s.arg(s, 8, 10, QLatin1Char('0')));
            suppliers.append(r);
        }
        for (int n = 0; n < purchases; ++n) {
            const QString id = u"pu%1"_s.arg(n);
            const QString supplier = u"sup%1"_s.arg(n % kSuppliers);
            const double total = 1000 + n % 500;
            const double paid = n % 3 == 0 ? 0 : total;
            js::Record item;
            item.insert("stockId"_L1, u"st%1"_s.arg(n % 300));
            item.insert("name"_L1, u"صنف رقم %1"_s.arg(n % 300));
            item.insert("qty"_L1, 10);
            item.insert("unitCost"_L1, total / 10);
            js::Record p;
            p.insert("id"_L1, id);
            p.insert("pharmacyId"_L1, kPid);
            p.insert("date"_L1, dateOf(n));
            p.insert("supplierId"_L1, supplier);
            p.insert("supplierName"_L1, u"مستودع الأدوية رقم %1"_s.arg(n % kSuppliers));
            p.insert("invoiceNo"_L1, u"A-2026-%1"_s.arg(n));
            p.insert("items"_L1, js::List{item});
            p.insert("totalAmount"_L1, total);
            p.insert("paidAmount"_L1, paid);
            purchaseList.append(p);
            js::List lines{line(inventory, total, 0)};
            if (paid > 0)
                lines.append(line(cash, 0, paid));
            if (total > paid)
                lines.append(line(ap, 0, total - paid));
            journal.append(js::packedOf(entryOf(id, "purchase", dateOf(n), lines)));
            if (n % 10 == 0) {
                const QString pay = u"spay%1"_s.arg(n);
                js::Record r;
                r.insert("id"_L1, pay);
                r.insert("pharmacyId"_L1, kPid);
                r.insert("supplierId"_L1, supplier);
                r.insert("amount"_L1, 300);
                r.insert("method"_L1, u"نقدي"_s);
                r.insert("date"_L1, dateOf(n + 1));
                payments.append(r);
                journal.append(js::packedOf(
                    entryOf(pay, "supplier_payment", dateOf(n + 1), {line(ap, 300, 0), line(cash, 0, 300)})));
            }
            if (n % 50 == 0) {
                const QString ret = u"rp%1"_s.arg(n);
                js::Record r;
                r.insert("id"_L1, ret);
                r.insert("pharmacyId"_L1, kPid);
                r.insert("purchaseId"_L1, id);
                r.insert("supplierId"_L1, supplier);
                r.insert("totalAmount"_L1, 100);
                r.insert("date"_L1, dateOf(n + 2));
                r.insert("items"_L1, js::List{});
                returns.append(r);
                journal.append(js::packedOf(
                    entryOf(ret, "purchase_return", dateOf(n + 2), {line(ap, 100, 0), line(inventory, 0, 100)})));
            }
        }
        store.loadAll({},
                      {{AccountingDB::kSuppliers(), suppliers},
                       {AccountingDB::kPurchases(), purchaseList},
                       {AccountingDB::kSupplierPayments(), payments},
                       {AccountingDB::kPurchaseReturns(), returns}},
                      {}, {{AccountingDB::kJournal(), std::move(journal)}});
        // Committed changes reach the kept figures as in the program.
        store.onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
        models::SupplierFigures::instance().forget();
    }
    ~SupplierBooksFixture()
    {
        models::SupplierFigures::instance().forget();
        bench::endBooks();
    }
};

int purchasesOf(const benchmark::State &state) { return state.range(0) == 0 ? 200 : 20'000; }

// The page's build: rows for the search and the four tiles.
qsizetype build(const models::SuppliersModel &model, const QString &search)
{
    const QList<models::SuppliersModel::Row> rows = model.rows(search);
    benchmark::DoNotOptimize(model.tiles(rows));
    return rows.size();
}

void BM_SuppliersFirstView(benchmark::State &state)
{
    SupplierBooksFixture books(purchasesOf(state));
    const models::SuppliersModel model(kPid);
    double longestStep = 0;
    double untilRead = 0;
    int steps = 0;
    for (auto _ : state) {
        models::SupplierFigures::instance().forget();
        QElapsedTimer first;
        first.start();
        // The page's first build: the figures are not kept, their reading
        // begins and the page shows its loading state.
        const bool kept = model.figuresKept();
        benchmark::DoNotOptimize(kept);
        const double firstMs = double(first.nsecsElapsed()) / 1e6;
        state.SetIterationTime(firstMs / 1e3);
        // The steps of the event loop that read them, then the build that
        // shows them.
        double whole = firstMs;
        steps = 0;
        bool more = true;
        while (more) {
            QElapsedTimer step;
            step.start();
            more = models::SupplierFigures::instance().readStep();
            const double ms = double(step.nsecsElapsed()) / 1e6;
            longestStep = std::max(longestStep, ms);
            whole += ms;
            ++steps;
        }
        QElapsedTimer shown;
        shown.start();
        if (build(model, QString()) != kSuppliers)
            state.SkipWithError("the rows are not all shown");
        const double shownMs = double(shown.nsecsElapsed()) / 1e6;
        longestStep = std::max(longestStep, shownMs);
        untilRead = whole + shownMs;
    }
    state.counters["longest_step_ms"] = longestStep;
    state.counters["steps"] = steps;
    state.counters["until_shown_ms"] = untilRead;
}

void BM_SuppliersReadAtOnce(benchmark::State &state)
{
    SupplierBooksFixture books(purchasesOf(state));
    const models::SuppliersModel model(kPid);
    for (auto _ : state) {
        models::SupplierFigures::instance().forget();
        benchmark::DoNotOptimize(build(model, QString()));
    }
}

void BM_SuppliersKeystroke(benchmark::State &state)
{
    SupplierBooksFixture books(purchasesOf(state));
    const models::SuppliersModel model(kPid);
    (void)build(model, QString()); // kept, as after the first view
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(build(model, u"رقم %1"_s.arg(1 + n++ % 9)));
}

void BM_SuppliersAfterPurchase(benchmark::State &state)
{
    SupplierBooksFixture books(purchasesOf(state));
    const models::SuppliersModel model(kPid);
    (void)build(model, QString());
    AccountingDB &store = AccountingDB::instance();
    int n = 0;
    for (auto _ : state) {
        js::Record p;
        p.insert("pharmacyId"_L1, kPid);
        p.insert("supplierId"_L1, u"sup%1"_s.arg(n++ % kSuppliers));
        p.insert("items"_L1, js::List{});
        p.insert("totalAmount"_L1, 750);
        p.insert("paidAmount"_L1, 0);
        store.addPurchase(p);
        benchmark::DoNotOptimize(build(model, QString()));
    }
}

void BM_SuppliersReadEachBuild(benchmark::State &state)
{
    SupplierBooksFixture books(purchasesOf(state));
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
BENCHMARK(BM_SuppliersFirstView)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuppliersReadAtOnce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuppliersKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuppliersAfterPurchase)->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuppliersReadEachBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
