// What the books cost where the cashier feels it, each figure beside the one
// it is judged against in the same run:
//   Commit            one bare SQLite commit of a small row, WAL with
//                     synchronous=FULL, in the same folder as the books: the
//                     floor a durable sale cannot go below.
//   DurableSale       addSale through the program's own persistence
//                     (LocalAccPersistence on LocalDb, a real file), committed
//                     before it returns, on books of 2,000 and 100,000 sales.
//                     Each sale alternates with a bare commit in its folder;
//                     counters: sale_ms and commit_ms (medians), "x_commit"
//                     (their ratio), sale_cpu_ms (the sale's processor time:
//                     what it adds to the disk's wait, whatever the disk).
//                     Goal: x_commit <= 1.5 at 2,000 sales, <= 2 at 100,000.
//   AfterStartup      a fresh store loaded from the database (AccBootstrap::
//                     load, then one turn of the event loop, which the
//                     program takes before anyone can sell), then its first
//                     and its second sale; /1 times the
//                     first, /2 the second. Counters: first_ms, second_ms,
//                     "first_x_second" (medians) and their processor times.
//                     Goal: first_x_second <= 2.
//   Startup           AccBootstrap::load of the large books in a new process
//                     (this program started again with --startup-child), from
//                     the start of the load until the store is ready, and the
//                     process's peak memory (VmHWM) then and after its first
//                     sale. Goal: <= 2 s and <= 600 MB.
// The books are made once by the store's own operations (20,000 stock items
// added, then every sale through addSale: three lines with Arabic names, its
// stock taken and its two journal entries posted), written to a database in
// bench-cache/ beside this program and copied for each run. Large books:
// 100,000 sales, 20,000 items, 200,000 journal entries; small ones: 2,000
// sales, 200 items. The database is made on the first run (about half a
// minute) and kept; delete bench-cache/ after changing how records are written.
//
// Run: cmake --preset release && cmake --build --preset release --target
// acc_durable_acc_bench && build/release/bench/acc_durable_acc_bench
// Diagnostics: VAMLOR_BENCH_TRACE=1 prints the statements of one durable sale
// and each first/second pair; VAMLOR_BENCH_MALLOC=1 makes the start-up child
// print the heap in use and its full /proc status.

#include "acc/acc_bootstrap.h"
#include "acc/acc_collections.h"
#include "acc/acc_persistence.h"
#include "acc/accounting_db.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "core/platform/data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>
#include <malloc.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace vamlor;
using acc::AccountingDB;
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
    // The event loop turns once after start-up, as in the program before
    // anyone can sell: the store's idle step after the load runs then.
    QCoreApplication::processEvents();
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

// ---- the commit floor ----------------------------------------------------------------

struct BareDb
{
    explicit BareDb(const QString &folder)
    {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(u"floor.db"_s));
        if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
            qFatal("cannot open the floor database");
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = FULL");
        exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, data TEXT NOT NULL)");
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t (id, data) VALUES (?1, ?2)", -1, &insert, nullptr);
    }
    ~BareDb()
    {
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    void exec(const char *sql)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("bare database: %s", sqlite3_errmsg(db));
    }
    // One small row, one transaction, one commit.
    double commitOnce(qint64 n)
    {
        static const char row[] = R"({"id":"sl1","total":7511.5,"customerName":"زبون نقدي"})";
        const auto t0 = std::chrono::steady_clock::now();
        exec("BEGIN IMMEDIATE");
        sqlite3_bind_int64(insert, 1, n % 1000);
        sqlite3_bind_text(insert, 2, row, int(sizeof row - 1), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            qFatal("bare insert failed");
        sqlite3_reset(insert);
        exec("COMMIT");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
};

double median(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t.empty() ? 0 : t[t.size() / 2];
}

void BM_Commit(benchmark::State &state)
{
    QTemporaryDir dir(QDir(cacheRoot()).filePath(u"run-XXXXXX"_s));
    BareDb bare(dir.path());
    qint64 n = 0;
    for (auto _ : state)
        state.SetIterationTime(bare.commitOnce(n++));
}

// Arg: 0 small books, 1 large books. The sales alternate with bare commits in
// the same folder, so both see the disk in the same state; "x_commit" is the
// ratio of their medians.
void BM_DurableSale(benchmark::State &state)
{
    const bool large = state.range(0) == 1;
    QDir().mkpath(cacheRoot());
    const QString books = booksFolder(large ? 100'000 : 2'000, large ? 20'000 : 200);
    QTemporaryDir dir(QDir(cacheRoot()).filePath(u"run-XXXXXX"_s));
    copyBooks(books, dir);
    startStore(dir.path());
    const QStringList stockIds = stockIdsOfStore();
    BareDb bare(dir.path());
    // The first sale after start-up is AfterStartup's subject, not this one's.
    qint64 n = 1'000'000;
    (void)timedSale(stockIds, n++);
    QCoreApplication::processEvents();
    if (qEnvironmentVariableIsSet("VAMLOR_BENCH_TRACE")) {
        // Shows what one sale writes: every statement with its time.
        sqlite3_trace_v2(
            db::LocalDb::instance().db(), SQLITE_TRACE_PROFILE,
            [](unsigned, void *, void *p, void *x) {
                std::fprintf(stderr, "%8.1f us  %.160s\n", double(*static_cast<sqlite3_int64 *>(x)) / 1e3,
                             sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(p)));
                return 0;
            },
            nullptr);
        (void)timedSale(stockIds, n++);
        sqlite3_trace_v2(db::LocalDb::instance().db(), 0, nullptr, nullptr);
        QCoreApplication::processEvents();
    }
    std::vector<double> sales, commits, cpus;
    for (auto _ : state) {
        const double t = timedSale(stockIds, n++);
        state.SetIterationTime(t);
        sales.push_back(t);
        cpus.push_back(g_saleCpu);
        state.PauseTiming();
        // The upload pass the sale asked for runs from the event loop, as in
        // the program; it is not part of the sale's wait.
        QCoreApplication::processEvents();
        commits.push_back(bare.commitOnce(n));
        state.ResumeTiming();
    }
    const double floor = median(commits);
    state.counters["sale_ms"] = median(sales) * 1e3;
    state.counters["commit_ms"] = floor * 1e3;
    state.counters["x_commit"] = floor > 0 ? median(sales) / floor : 0;
    state.counters["sale_cpu_ms"] = median(cpus) * 1e3;
    stopStore();
}

// Arg 0: 1 times the first sale after start-up, 2 the second. Every
// iteration loads a fresh store from the same database copy (the first sale
// of each is rolled back by taking a new copy).
void BM_AfterStartup(benchmark::State &state)
{
    const int which = int(state.range(0));
    QDir().mkpath(cacheRoot());
    const QString books = booksFolder(100'000, 20'000);
    std::vector<double> firsts, seconds, firstCpus, secondCpus;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir(QDir(cacheRoot()).filePath(u"run-XXXXXX"_s));
        copyBooks(books, dir);
        startStore(dir.path());
        const QStringList stockIds = stockIdsOfStore();
        state.ResumeTiming();
        const double first = timedSale(stockIds, 2'000'001);
        firstCpus.push_back(g_saleCpu);
        QCoreApplication::processEvents();
        const double second = timedSale(stockIds, 2'000'002);
        secondCpus.push_back(g_saleCpu);
        state.SetIterationTime(which == 1 ? first : second);
        firsts.push_back(first);
        seconds.push_back(second);
        if (qEnvironmentVariableIsSet("VAMLOR_BENCH_TRACE"))
            std::fprintf(stderr, "first %.3f ms, second %.3f ms\n", first * 1e3, second * 1e3);
        state.PauseTiming();
        stopStore();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = median(firsts) * 1e3;
    state.counters["second_ms"] = median(seconds) * 1e3;
    state.counters["first_x_second"] = median(seconds) > 0 ? median(firsts) / median(seconds) : 0;
    state.counters["first_cpu_ms"] = median(firstCpus) * 1e3;
    state.counters["second_cpu_ms"] = median(secondCpus) * 1e3;
}

// ---- start-up in a new process ---------------------------------------------------------

qint64 peakKb()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The child: loads the books in `folder`, prints "load_ms peak_kb
// peak_after_sale_kb" and ends.
int startupChild(const QString &folder)
{
    platform::DataFolder::setOverride(folder);
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(acc::AccBootstrap::load());
    const qint64 loadNs = timer.nsecsElapsed();
    const qint64 peakLoad = peakKb();
    if (qEnvironmentVariableIsSet("VAMLOR_BENCH_MALLOC")) {
        const struct mallinfo2 mi = mallinfo2();
        std::fprintf(stderr, "in use %zu MB, arena %zu MB, mmap %zu MB\n", mi.uordblks >> 20, mi.arena >> 20, mi.hblkhd >> 20);
        malloc_trim(0);
        QFile st(u"/proc/self/status"_s); st.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "%s\n", st.readAll().constData());
    }
    AccountingDB::instance().pharmacyId = kPid;
    QCoreApplication::processEvents(); // the idle step after the load, as in startStore
    (void)timedSale(stockIdsOfStore(), 3'000'001);
    QCoreApplication::processEvents();
    std::printf("%.3f %lld %lld\n", double(loadNs) / 1e6, static_cast<long long>(peakLoad),
                static_cast<long long>(peakKb()));
    std::fflush(stdout);
    std::_Exit(0); // the books' teardown is not start-up's business
}

void BM_Startup(benchmark::State &state)
{
    QDir().mkpath(cacheRoot());
    const QString books = booksFolder(100'000, 20'000);
    std::vector<double> peaks, salePeaks;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir(QDir(cacheRoot()).filePath(u"run-XXXXXX"_s));
        copyBooks(books, dir);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {u"--startup-child"_s, dir.path()});
        if (!child.waitForFinished(120'000) || child.exitCode() != 0) {
            state.SkipWithError("the start-up child failed");
            return;
        }
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 3) {
            state.SkipWithError("the start-up child printed no figures");
            return;
        }
        state.SetIterationTime(f[0].toDouble() / 1e3);
        peaks.push_back(f[1].toDouble() / 1024);
        salePeaks.push_back(f[2].toDouble() / 1024);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = median(peaks);
    state.counters["peak_after_sale_MB"] = median(salePeaks);
}

BENCHMARK(BM_Commit)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DurableSale)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfterStartup)->Arg(1)->Arg(2)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--startup-child") == 0)
        return startupChild(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
