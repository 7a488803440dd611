// What the counter's operations cost as the books grow. Each runs beside the
// same operation on small books (2,000 sales, 200 stock items) and on large
// ones (100,000 sales, 20,000 stock items, two journal entries per sale):
//   AddSale     a three-line cash sale: the sale stored, three stock items
//               changed, two journal entries posted, the rows written to the
//               local database and the deltas put in the outbox;
//   CustomerSale the same sale to a customer (100 customers beside 5,000),
//               with the loyalty points it earns him (goal: within 1.5x of
//               the walk-in sale on the same books; earn_us the points);
//   Barcode     finding a stock item by a barcode at the counter;
//   Statement   the statement of a customer with 2,000 sales on account.
// Goal: AddSale on the large books within 1.5x of the small ones. The local
// database here is a real one on disk: its commits dominate AddSale/x/1.

#include "bench_main.h"

#include "acc/acc_persistence.h"
#include "acc/accounting_db.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/platform/data_folder.h"
#include "core/sync/outbox.h"
#include "fresh_books.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

constexpr qint64 kPid = 7;
constexpr int kStatementRows = 2'000;

// Writes what the store hands over as the program's persistence does (rows
// of the changed records, deltas into the outbox), but at once, so that the
// cost lands inside the timed operation.
class RowPersistence final : public acc::AccPersistence
{
public:
    void listWritten(const acc::CollectionChange &c) override
    {
        if (!writeRows)
            return;
        db::LocalDb &db = db::LocalDb::instance();
        const QString entity = acc::accEntityOf(c.key);
        if (c.wholeList) {
            db.replaceEntity(entity, c.list);
            return;
        }
        if (!c.changedRecords.isEmpty())
            db.upsertRecords(entity, c.changedRecords,
                             c.newAtFront ? db::LocalDb::NewRecords::Prepend : db::LocalDb::NewRecords::Append);
        if (!c.removedIds.isEmpty())
            db.deleteRecords(entity, c.removedIds);
    }
    void mapWritten(const QString &key, const js::Record &map) override
    {
        db::LocalDb::instance().cacheGet(key, map);
    }
    SendResult sendDelta(const QString &entity, const QList<SyncUpsert> &upserts, const QStringList &deletes, DeltaDone,
                   DeltaRejected) override
    {
        if (!writeRows)
            return queuedAsOne(u"item"_s, upserts, deletes);
        js::List ups;
        for (const SyncUpsert &u : upserts) {
            js::Record item;
            item.insert("record"_L1, u.record);
            item.insert("base"_L1, u.base);
            ups.append(item);
        }
        js::List dels;
        for (const QString &id : deletes)
            dels.append(id);
        js::Record body;
        body.insert("upserts"_L1, ups);
        body.insert("deletes"_L1, dels);
        const QString id =
            sync::Outbox::current().enqueue(u"PATCH"_s, u"/pharmacy-data/"_s + entity, body, u"token"_s,
                                            u"مزامنة "_s + entity, u"7"_s, u"https://example.invalid/api"_s);
        return queuedAsOne(id, upserts, deletes);
    }
    bool hasInFlight() const override { return false; }
    bool hasQueuedWrites() const override { return false; }
    QSet<QString> queuedEntities(const QString &) const override { return {}; }
    bool writeRows = true;
};

js::Record line(int stock, double qty, double price)
{
    js::Record l;
    l.insert("stockId"_L1, u"st%1"_s.arg(stock));
    l.insert("name"_L1, u"صنف رقم %1"_s.arg(stock));
    l.insert("qty"_L1, qty);
    l.insert("unitPrice"_L1, price);
    l.insert("unitCost"_L1, price * 0.7);
    l.insert("total"_L1, qty * price);
    return l;
}

js::Record sale(const QString &id, int stockCount, int n, const js::Value &customerId, double paid)
{
    js::List items;
    for (int k = 0; k < 3; ++k)
        items.append(line((n * 7 + k * 13) % stockCount, 1 + k, 1250.5 + k));
    js::Record s;
    if (!id.isEmpty())
        s.insert("id"_L1, id);
    s.insert("pharmacyId"_L1, kPid);
    s.insert("date"_L1, u"2025-03-%1T10:00:00.000Z"_s.arg(1 + n % 28, 2, 10, QLatin1Char('0')));
    s.insert("items"_L1, items);
    s.insert("totalAmount"_L1, 1250.5 + 2 * 1251.5 + 3 * 1252.5);
    s.insert("paidAmount"_L1, paid);
    s.insert("customerId"_L1, customerId);
    s.insert("customerName"_L1, customerId.isNull() ? u"زبون نقدي"_s : u"محمد أحمد"_s);
    s.insert("paymentMethod"_L1, u"cash"_s);
    return s;
}

js::Record journalEntry(int n, const char *type)
{
    js::List lines;
    js::Record d, c;
    d.insert("account"_L1, u"1010"_s);
    d.insert("debit"_L1, 7511);
    d.insert("credit"_L1, 0);
    c.insert("account"_L1, u"4010"_s);
    c.insert("debit"_L1, 0);
    c.insert("credit"_L1, 7511);
    lines.append(d);
    lines.append(c);
    js::Record e;
    e.insert("id"_L1, u"je%1%2"_s.arg(n).arg(QLatin1StringView(type)));
    e.insert("pharmacyId"_L1, kPid);
    e.insert("date"_L1, u"2025-03-07T10:00:00.000Z"_s);
    e.insert("ref"_L1, u"sl%1"_s.arg(n));
    e.insert("type"_L1, QString::fromLatin1(type));
    e.insert("description"_L1, u"فاتورة بيع"_s);
    e.insert("lines"_L1, lines);
    return e;
}

// Books of the given size, loaded as start-up loads them, bound to the
// pharmacy with the delta upload on.
struct Books
{
    Books(int sales, int stock, int customerCount = 1)
    {
        platform::DataFolder::setOverride(dir.path());
        db::LocalDb::resetForTests();
        AccountingDB &store = bench::freshBooks();

        js::List stockItems;
        for (int i = 0; i < stock; ++i) {
            js::Record item;
            item.insert("id"_L1, u"st%1"_s.arg(i));
            item.insert("pharmacyId"_L1, kPid);
            item.insert("name"_L1, u"صنف رقم %1"_s.arg(i));
            item.insert("barcode"_L1, u"62%1"_s.arg(i, 11, 10, QLatin1Char('0')));
            item.insert("qty"_L1, 1e9);
            item.insert("unitsPerPack"_L1, 10);
            item.insert("unitCostPrice"_L1, 875.35);
            item.insert("unitSalePrice"_L1, 1250.5);
            stockItems.append(item);
        }
        js::List salesList;
        // Packed as each entry is made, as the program loads them: the maps
        // of the whole journal never exist at once.
        QList<js::PackedRecord> journal;
        for (int n = 0; n < sales; ++n) {
            const bool onAccount = n % (sales / kStatementRows) == 0;
            salesList.append(sale(u"sl%1"_s.arg(n), stock, n, onAccount ? js::Value(1) : js::Value(nullptr),
                                  onAccount ? 0 : 7511));
            journal.append(js::packedOf(journalEntry(n, "sale")));
            journal.append(js::packedOf(journalEntry(n, "cogs")));
        }
        js::List customers;
        for (int i = 1; i <= customerCount; ++i) {
            js::Record customer;
            customer.insert("id"_L1, i);
            customer.insert("pharmacyId"_L1, kPid);
            customer.insert("name"_L1, i == 1 ? u"محمد أحمد"_s : u"عميل رقم %1"_s.arg(i));
            customer.insert("phone"_L1, u"0944%1"_s.arg(i, 6, 10, QLatin1Char('0')));
            customer.insert("loyaltyPoints"_L1, 0);
            customers.append(customer);
        }

        store.loadAll({}, {{AccountingDB::kStock(), stockItems}, {AccountingDB::kSales(), salesList},
                           {AccountingDB::kCustomers(), customers}},
                      {}, {{AccountingDB::kJournal(), std::move(journal)}});
        store.persistence = &persistence;
        store.pharmacyId = kPid;
        store.remoteEnabled = true;
        stockCount = stock;
    }
    ~Books()
    {
        bench::endBooks();
        db::LocalDb::resetForTests();
    }
    QTemporaryDir dir;
    RowPersistence persistence;
    int stockCount = 0;
};

int salesOf(benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 100'000; }
int stockOf(benchmark::State &state) { return state.range(0) == 0 ? 200 : 20'000; }

// Arg 1 of AddSale: 1 writes the local database and the outbox, 0 measures
// the store alone (the deltas are still computed).
void BM_AddSale(benchmark::State &state)
{
    Books books(salesOf(state), stockOf(state));
    books.persistence.writeRows = state.range(1) == 1;
    AccountingDB &store = AccountingDB::instance();
    // The first write of each collection takes its sync baseline: start-up
    // work, not the sale's.
    (void)store.addSale(sale({}, books.stockCount, 0, js::Value(nullptr), 7511));
    int n = 1;
    for (auto _ : state) {
        const acc::OpResult<js::Record> result = store.addSale(sale({}, books.stockCount, ++n, js::Value(nullptr), 7511));
        if (!result.isOk())
            state.SkipWithError("the sale was refused");
    }
}

void BM_CustomerSale(benchmark::State &state)
{
    Books books(salesOf(state), stockOf(state), state.range(0) == 0 ? 100 : 5'000);
    qint64 earnNs = 0;
    books.persistence.writeRows = state.range(1) == 1;
    AccountingDB &store = AccountingDB::instance();
    (void)store.addSale(sale({}, books.stockCount, 0, js::Value(nullptr), 7511));
    int n = 1;
    for (auto _ : state) {
        const js::Value customer(2 + n % 97);
        AccountingDB::Operation op(store);
        const acc::OpResult<js::Record> result = store.addSale(sale({}, books.stockCount, ++n, customer, 7511));
        if (!result.isOk())
            state.SkipWithError("the sale was refused");
        QElapsedTimer probe; probe.start();
        store.earnLoyaltyPoints(kPid, customer, 7511, result.value().value("id"_L1));
        earnNs += probe.nsecsElapsed();
    }
    state.counters["earn_us"] = double(earnNs) / 1e3 / double(state.iterations());
}

void BM_Barcode(benchmark::State &state)
{
    Books books(salesOf(state), stockOf(state));
    AccountingDB &store = AccountingDB::instance();
    qint64 n = 0;
    for (auto _ : state) {
        const QString code = u"62%1"_s.arg((n++ * 7919) % books.stockCount, 11, 10, QLatin1Char('0'));
        if (!store.findStockByNameOrBarcode(kPid, QString(), code))
            state.SkipWithError("barcode not found");
    }
}

void BM_Statement(benchmark::State &state)
{
    Books books(salesOf(state), stockOf(state));
    AccountingDB &store = AccountingDB::instance();
    qsizetype rows = 0;
    for (auto _ : state)
        rows = store.customerStatement(kPid, 1).size();
    state.counters["rows"] = double(rows);
}

// The journal is held packed: a walk that needs every line decodes every
// entry; one that looks for a few kinds of entry reads only their fields.
void BM_TrialBalance(benchmark::State &state)
{
    Books books(salesOf(state), stockOf(state));
    AccountingDB &store = AccountingDB::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.trialBalance(kPid));
}

void BM_FxTotals(benchmark::State &state)
{
    Books books(salesOf(state), stockOf(state));
    AccountingDB &store = AccountingDB::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.fxGainLossForPeriod(kPid, js::Value(), js::Value()));
}

// The first statement after the books are loaded builds the journal's
// lookup by reference.
void BM_FirstStatement(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            Books books(salesOf(state), stockOf(state));
            AccountingDB &store = AccountingDB::instance();
            state.ResumeTiming();
            benchmark::DoNotOptimize(store.customerStatement(kPid, 1).size());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

// Arg 0: small books; 1: large books.
BENCHMARK(BM_AddSale)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0})->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CustomerSale)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0})->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Barcode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Statement)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrialBalance)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FxTotals)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStatement)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
