// What the point of sale costs where the cashier feels it:
//   Keystroke        one keystroke in the item box to its local hits (the
//                    box's model: the first 20 hits and the list state), at
//                    200 and at 20,000 stock items. Goal: <= 2 ms.
//   UpdateCart30     the cart refresh of a 30-line cart (prices, dosage
//                    texts, the tickets handed to the preferences, the
//                    change notice). Goal: <= 1 ms.
//   SaveVsAddSale    the save from the button to the fresh ticket (checks,
//                    number, the sale with its till movement and points in
//                    one durable commit, the ticket reset) against the store's
//                    own durable addSale of a sale of the same three lines,
//                    alternating on books of 2,000 (arg 0) and 100,000 sales
//                    (arg 1) with 20,000 items; counters save_ms, addsale_ms
//                    and "x_addsale" (ratio of the medians). Goal: <= 1.5.
//                    The tickets' preference writes queued before each
//                    measured step are let finish first, so that neither
//                    step shares the disk with the other's leftovers.
// The books are made as the store benchmark makes them (cached under
// bench-cache/ beside this program).

#include "acc/acc_bootstrap.h"
#include "acc/acc_collections.h"
#include "acc/acc_persistence.h"
#include "acc/accounting_db.h"
#include "core/async/detach.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "core/platform/data_folder.h"
#include "core/settings/local_prefs.h"
#include "models/pos/pos_controller.h"
#include "models/pos/pos_search_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using models::PosController;
using namespace Qt::StringLiterals;

constexpr qint64 kPid = 7;

// Holds nothing: the books are written to the database in one go at the end.
class NoPersistence final : public acc::AccPersistence
{
public:
    void listWritten(const acc::CollectionChange &) override {}
    void mapWritten(const QString &, const js::Record &) override {}
    void requestUpload(std::function<void()>) override {}
    SendResult sendDelta(const QString &, const QList<SyncUpsert> &, const QStringList &, DeltaDone,
                         DeltaRejected) override
    {
        SendResult r;
        r.all = false;
        return r;
    }
    bool hasInFlight() const override { return false; }
    bool hasQueuedWrites() const override { return false; }
    QSet<QString> queuedEntities(const QString &) const override { return {}; }
};

const char *const kDrugs[] = {"باراسيتامول 500 ملغ أقراص", "أموكسيسيلين 250 ملغ شراب للأطفال",
                              "إيبوبروفين 400 ملغ أقراص ملبسة", "أوميبرازول 20 ملغ كبسولات",
                              "سيتريزين 10 ملغ أقراص", "ميتفورمين 850 ملغ أقراص"};
const char *const kMakers[] = {"ابن حيان للصناعات الدوائية", "يونيفارما", "آسيا فارما", "الفارس"};
const char *const kCustomers[] = {"زبون نقدي", "محمد أحمد العلي", "فاطمة حسن الخطيب", "عبد الرحمن يوسف"};

js::Record stockItem(int i)
{
    // As a purchase of a new item writes it.
    js::Record item;
    item.insert("pharmacyId"_L1, kPid);
    item.insert("name"_L1, QString(QString::fromUtf8(kDrugs[i % 6]) + u" رقم "_s + QString::number(i)));
    item.insert("barcode"_L1, u"62%1"_s.arg(i, 11, 10, QLatin1Char('0')));
    item.insert("category"_L1, u"أدوية"_s);
    item.insert("materialId"_L1, js::Value(nullptr));
    item.insert("materialType"_L1, js::Value(nullptr));
    item.insert("manufacturer"_L1, QString::fromUtf8(kMakers[i % 4]));
    item.insert("strength"_L1, u"500 ملغ"_s);
    item.insert("form"_L1, u"أقراص"_s);
    item.insert("qty"_L1, 1e9);
    item.insert("unitCostPrice"_L1, 875.35 + i % 100);
    item.insert("unitSalePrice"_L1, 1250.5 + i % 100);
    item.insert("expiryDate"_L1, u"2027-06-30"_s);
    item.insert("productionDate"_L1, u"2024-06-30"_s);
    item.insert("reorderLevel"_L1, 5);
    item.insert("batchNo"_L1, u"B%1"_s.arg(i % 977));
    item.insert("reservedQty"_L1, 0);
    return item;
}

// A three-line cash sale as the counter hands it to addSale.
js::Record saleOf(const QStringList &stockIds, qint64 n)
{
    js::List items;
    double total = 0;
    for (int k = 0; k < 3; ++k) {
        const qint64 s = (n * 7 + k * 13) % stockIds.size();
        const double qty = 1 + k;
        const double price = 1250.5 + double(s % 100);
        js::Record l;
        l.insert("stockId"_L1, stockIds.at(s));
        l.insert("name"_L1, QString(QString::fromUtf8(kDrugs[s % 6]) + u" رقم "_s + QString::number(s)));
        l.insert("qty"_L1, qty);
        l.insert("unitPrice"_L1, price);
        l.insert("unitCost"_L1, 875.35 + double(s % 100));
        l.insert("total"_L1, qty * price);
        items.append(l);
        total += qty * price;
    }
    js::Record s;
    s.insert("pharmacyId"_L1, kPid);
    s.insert("items"_L1, items);
    s.insert("totalAmount"_L1, total);
    s.insert("paidAmount"_L1, total);
    s.insert("customerId"_L1, js::Value(nullptr));
    s.insert("customerName"_L1, QString::fromUtf8(kCustomers[n % 4]));
    s.insert("paymentMethod"_L1, u"cash"_s);
    s.insert("note"_L1, QString());
    s.insert("createdBy"_L1, u"u_owner"_s);
    return s;
}

QString cacheRoot()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"bench-cache"_s);
}

// The folder holding a database of books of this size, made on first use.
QString booksFolder(int sales, int stock)
{
    const QString folder = QDir(cacheRoot()).filePath(u"books-%1-%2"_s.arg(sales).arg(stock));
    const QString done = QDir(folder).filePath(u"ready"_s);
    if (QFile::exists(done))
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    std::fprintf(stderr, "making books of %d sales in %s ...\n", sales, qPrintable(folder));

    platform::DataFolder::setOverride(folder);
    db::LocalDb::resetForTests();
    AccountingDB &store = AccountingDB::instance();
    store.resetForTests();
    store.resetSyncForTests();
    NoPersistence none;
    store.persistence = &none;
    store.pharmacyId = kPid;
    store.remoteEnabled = false;

    // A year of trade: the items bought in January 2025, then a sale every
    // five minutes (record ids come from the clock).
    platform::FixedClock clock(QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch());
    platform::Clock::setInstance(&clock);
    QStringList stockIds;
    for (int i = 0; i < stock; ++i) {
        clock.advanceMs(1000);
        stockIds.append(js::jsStr(store.addStockItem(stockItem(i)).value("id"_L1)));
    }
    for (int n = 0; n < sales; ++n) {
        clock.advanceMs(300'000);
        if (!store.addSale(saleOf(stockIds, n)).value("ok"_L1).toBool())
            qFatal("a sale was refused while making the books");
    }
    platform::Clock::setInstance(nullptr);
    db::LocalDb &db = db::LocalDb::instance();
    for (const acc::CollectionDef &def : acc::collectionTable()) {
        if (def.isMap)
            continue;
        const js::List list = store.accReadAll(QString(def.key));
        if (!list.isEmpty())
            db.replaceEntity(AccountingDB::accEntityOf(QString(def.key)), list);
    }
    db.cacheGet(AccountingDB::kSettings(), store.settingsByPharmacy);
    db.cacheGet(AccountingDB::kCounters(), store.counters);
    store.persistence = nullptr;
    store.resetForTests();
    store.resetSyncForTests();
    db::LocalDb::resetForTests();
    QFile f(done);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot mark the books ready");
    return folder;
}

// Copies the books' database into a run folder, and waits until the copy
// is on the disk: its writeback would otherwise share the disk with the
// commits measured next.
void copyBooks(const QString &books, const QTemporaryDir &dir)
{
    if (!QFile::copy(QDir(books).filePath(u"vamlor_local.db"_s), dir.filePath(u"vamlor_local.db"_s)))
        qFatal("cannot copy the books");
    ::sync();
}

// Opens the copy as the program does at start-up: a new store, loaded from
// the database with its own persistence.
void startStore(const QString &folder)
{
    platform::DataFolder::setOverride(folder);
    db::LocalDb::resetForTests();
    AccountingDB &store = AccountingDB::instance();
    store.persistence = nullptr;
    store.resetForTests();
    store.resetSyncForTests();
    QCoro::waitFor(acc::AccBootstrap::load());
    store.pharmacyId = kPid;
}

void stopStore()
{
    QCoreApplication::processEvents();
    AccountingDB &store = AccountingDB::instance();
    store.resetForTests();
    store.resetSyncForTests();
    db::LocalDb::resetForTests();
}

QStringList stockIdsOfStore()
{
    QStringList ids;
    for (const js::Value &v : AccountingDB::instance().accReadAll(AccountingDB::kStock()))
        ids.append(js::jsStr(v.toMap().value("id"_L1)));
    return ids;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The processor time of the last timedSale: the sale's own work, without
// the waits for the disk.
double g_saleCpu = 0;

double timedSale(const QStringList &stockIds, qint64 n)
{
    const double c0 = threadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const js::Record r = AccountingDB::instance().addSale(saleOf(stockIds, n));
    const auto t1 = std::chrono::steady_clock::now();
    g_saleCpu = threadCpuSeconds() - c0;
    if (!r.value("ok"_L1).toBool())
        qFatal("the sale was refused");
    return std::chrono::duration<double>(t1 - t0).count();
}



QCoro::Task<api::SafetyCheckResult> notAsked()
{
    co_return api::SafetyCheckResult{};
}
QCoro::Task<std::optional<qint64>> noNumber()
{
    co_return std::nullopt;
}
QCoro::Task<QString> cashier()
{
    co_return u"كاشير"_s;
}
QCoro::Task<bool> yes()
{
    co_return true;
}

PosController::Backend quietBackend()
{
    PosController::Backend b;
    b.checkInteractions = [](js::List) { return notAsked(); };
    b.checkAllergy = [](QString, js::List, QString) { return notAsked(); };
    b.pharmacyToken = [] { return QString(); };
    b.reserveNumber = [](js::Value) { return noNumber(); };
    b.userName = [](QString) { return cashier(); };
    b.reportEInvoice = [](js::Record) {};
    return b;
}

double median(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t.empty() ? 0 : t[t.size() / 2];
}

// Stock only, in memory (no persistence): what the searches and the cart read.
void memoryStock(int count)
{
    AccountingDB &store = AccountingDB::instance();
    store.resetForTests();
    js::List list;
    for (int i = 0; i < count; ++i) {
        js::Record item = stockItem(i);
        item.insert("id"_L1, u"st%1"_s.arg(i));
        item.insert("qty"_L1, 50);
        list.append(item);
    }
    store.accWriteAllLocal(AccountingDB::kStock(), list);
}

void BM_Keystroke(benchmark::State &state)
{
    memoryStock(int(state.range(0)));
    models::PosSearchModel::Backend none; // the catalogue request is not the keystroke's wait
    models::PosSearchModel model(kPid, none);
    const QStringList typed{u"ب"_s, u"باراسيتا"_s, u"رقم 19"_s, u"6200000001"_s, u"ظظظ"_s};
    model.input(typed.at(0)); // the lookups are built once
    int i = 0;
    for (auto _ : state) {
        model.input(typed.at(i++ % typed.size()));
        benchmark::DoNotOptimize(model.localHits());
    }
}

void BM_UpdateCart30(benchmark::State &state)
{
    memoryStock(20'000);
    QTemporaryDir dir;
    settings::LocalPrefs prefs(dir.filePath(u"prefs.json"_s));
    settings::LocalPrefs::setInstance(&prefs);
    {
        PosController pos(kPid, quietBackend());
        pos.init();
        for (int i = 0; i < 30; ++i)
            pos.addToCart(js::Value(u"st%1"_s.arg(i * 37)), u"pack"_s);
        for (auto _ : state) {
            pos.updateCart();
            QCoreApplication::processEvents(); // the started checks end at once
        }
        state.counters["lines"] = pos.cartSize();
    }
    prefs.waitForWrites();
    settings::LocalPrefs::setInstance(nullptr);
}

void BM_SaveVsAddSale(benchmark::State &state)
{
    const bool large = state.range(0) == 1;
    QDir().mkpath(cacheRoot());
    const QString books = booksFolder(large ? 100'000 : 2'000, large ? 20'000 : 200);
    QTemporaryDir dir(QDir(cacheRoot()).filePath(u"run-XXXXXX"_s));
    copyBooks(books, dir);
    startStore(dir.path());
    const QStringList stockIds = stockIdsOfStore();
    settings::LocalPrefs prefs(dir.filePath(u"prefs.json"_s));
    settings::LocalPrefs::setInstance(&prefs);
    std::vector<double> saves, adds;
    {
        PosController pos(kPid, quietBackend());
        pos.init();
        qint64 n = 5'000'000;
        // The first sale after start-up is not this benchmark's subject.
        (void)AccountingDB::instance().addSale(saleOf(stockIds, n++));
        for (auto _ : state) {
            state.PauseTiming();
            for (int k = 0; k < 3; ++k)
                pos.addToCart(js::Value(stockIds.at((n * 7 + k * 13) % stockIds.size())), u"pack"_s);
            QCoreApplication::processEvents();
            // The tickets written while the cart was filled are on the disk
            // before the button is pressed: their writes are not the save's.
            prefs.waitForWrites();
            state.ResumeTiming();
            const auto t0 = std::chrono::steady_clock::now();
            PosController::Confirm confirm = [](QString) { return yes(); };
            const PosController::SaveOutcome out = QCoro::waitFor(pos.saveActiveTicket(std::move(confirm)));
            const auto t1 = std::chrono::steady_clock::now();
            if (out.kind != PosController::SaveKind::Saved)
                qFatal("the save was refused: %s", qPrintable(out.message));
            const double save = std::chrono::duration<double>(t1 - t0).count();
            state.SetIterationTime(save);
            saves.push_back(save);
            state.PauseTiming();
            QCoreApplication::processEvents();
            prefs.waitForWrites();
            const auto a0 = std::chrono::steady_clock::now();
            const js::Record r = AccountingDB::instance().addSale(saleOf(stockIds, n++));
            adds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a0).count());
            if (!r.value("ok"_L1).toBool())
                qFatal("the sale was refused");
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    prefs.waitForWrites();
    settings::LocalPrefs::setInstance(nullptr);
    state.counters["save_ms"] = median(saves) * 1e3;
    state.counters["addsale_ms"] = median(adds) * 1e3;
    state.counters["x_addsale"] = median(adds) > 0 ? median(saves) / median(adds) : 0;
    stopStore();
}

} // namespace

BENCHMARK(BM_Keystroke)->Arg(200)->Arg(20'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateCart30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveVsAddSale)->Arg(0)->Arg(1)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    std::fflush(stdout);
    std::_Exit(0);
}
