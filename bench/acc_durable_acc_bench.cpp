// What the books cost where the cashier feels it, each figure beside the one
// it is judged against in the same run:
//   Commit            one bare SQLite commit of a small row, WAL with
//                     synchronous=FULL, in the same folder as the books: the
//                     floor a durable sale cannot go below.
//   DurableSale       addSale through the program's own persistence
//                     (LocalAccPersistence on LocalDb, a real file), committed
//                     before it returns, on books of 2,000 and 100,000 sales.
//                     Each sale alternates with a bare commit in its folder,
//                     and with a bare commit of the same rows (the records
//                     the sale wrote, as JSON, one transaction);
//                     counters: sale_ms (until addSale returns: median),
//                     settled_ms (with the turn of the event loop after it,
//                     which applies kept writes to their tables a batch of
//                     sales at a time: mean), commit_ms and rows_commit_ms
//                     (medians), "x_commit" (settled_ms against the mean of
//                     the bare commits: means on both sides, as the disk's
//                     slow flushes fall on both), "x_rows" (the same against
//                     the bare commits of the same rows),
//                     sale_KB and rows_commit_KB (the bytes each hands to the
//                     system to write, on every thread, log copies included:
//                     means; commit_KB: until addSale returns), sale_flushes (the sale's flushes to the disk,
//                     on every thread until its bare commits: mean),
//                     sale_cpu_ms (the sale's processor time: what it adds
//                     to the disk's wait, whatever the disk), apply_ms and
//                     apply_cpu_ms (that turn of the event loop: means),
//                     log_MB (the largest the write-ahead log grew: a log
//                     that never starts over puts every write past the end
//                     of its file).
//                     Goal: x_commit <= 1.5 at 2,000 sales, <= 2 at 100,000;
//                     x_rows <= 1.5; sale_KB <= 64. This machine's own disk
//                     may flush far faster than a counter PC's, or swing with
//                     its other work: VAMLOR_BENCH_SLOW_DISK (flush_count.h)
//                     gives each flush a counter disk's cost as well.
//   CustomerSale      the same three lines sold walk-in and on account to
//                     one of 5,000 customers with loyalty points, alternating
//                     on the large books, each with its kept writes applied;
//                     "x_walkin" (customer_ms against walkin_ms, medians).
//                     Goal: x_walkin <= 1.5.
//   TillDay           a day of 3,000 walk-in cash sales on the small books
//                     with the till open, each adding its takings to the
//                     session in the sale's operation as the counter does,
//                     each timed with its kept writes applied. Counters:
//                     first_ms and last_ms (medians of the first and the
//                     last 100), "x_first" (their ratio), the same of the
//                     processor time (first_cpu_ms, last_cpu_ms,
//                     x_first_cpu), the same of the till's own part of it
//                     (till_first_cpu_us, till_last_cpu_us,
//                     x_first_till_cpu), first_mean_ms, last_mean_ms and
//                     x_first_mean (means, which count the sale that lands
//                     on a flush of the database file), and first_sale_KB and
//                     sale_KB (bytes handed to the system to write, means
//                     of the first and the last 100).
//                     Goal: x_first <= 1.2, pinned to two cores too; on a
//                     counter's disk with VAMLOR_BENCH_SLOW_DISK.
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
// The realistic books (real_books.h): made once by the store's own
// operations, written to a database in bench-cache/ beside this program and
// copied for each run. Large books: 100,000 sales, 200,000 journal entries;
// small ones: 2,000 sales; both with 20,000 stock items and 5,000 customers.
// Delete bench-cache/ after changing how records are written.
//
// Run: cmake --preset release && cmake --build --preset release --target
// acc_durable_acc_bench && build/release/bench/acc_durable_acc_bench
// Diagnostics: VAMLOR_BENCH_TRACE=1 prints the statements of one durable sale (and of the last of TillDay)
// and of its kept writes' applying, and each first/second pair; VAMLOR_BENCH_MALLOC=1 makes the start-up child
// print the heap in use and its full /proc status.

#include "bench_books.h"
#include "disk_writes.h"
#include "flush_count.h"
#include "core/services/services.h"

#include "acc/acc_bootstrap.h"
#include "acc/acc_notifiers.h"
#include "acc/acc_collections.h"
#include "acc/acc_persistence.h"
#include "acc/accounting_db.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/platform/data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
#include <numeric>
#include <optional>
#include <vector>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

using namespace vamlor::bench;

// ---- the commit floor ----------------------------------------------------------------

struct BareDb
{
    explicit BareDb(const QString &folder)
    {
        // An empty folder (a temporary folder that could not be made) would
        // put the file in the working folder, the sources' own.
        if (folder.isEmpty())
            qFatal("no folder for the floor database");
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
    // These rows, one transaction, one commit.
    double commitRows(const std::vector<QByteArray> &rows, qint64 n)
    {
        const auto t0 = std::chrono::steady_clock::now();
        exec("BEGIN IMMEDIATE");
        for (size_t i = 0; i < rows.size(); ++i) {
            sqlite3_bind_int64(insert, 1, 1000 + (n * 64 + qint64(i)) % 100'000);
            sqlite3_bind_text(insert, 2, rows[i].constData(), int(rows[i].size()), SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE)
                qFatal("bare insert failed");
            sqlite3_reset(insert);
        }
        exec("COMMIT");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
};

// Every statement of the books' database with its time, on stderr.
void traceStatements(bool on)
{
    if (!on) {
        sqlite3_trace_v2(db::LocalDb::instance().db(), 0, nullptr, nullptr);
        return;
    }
    sqlite3_trace_v2(
        db::LocalDb::instance().db(), SQLITE_TRACE_PROFILE,
        [](unsigned, void *, void *p, void *x) {
            char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(p));
            std::fprintf(stderr, "%8.1f us  %7zu B  %.160s\n", double(*static_cast<sqlite3_int64 *>(x)) / 1e3,
                         sql ? std::strlen(sql) : 0, sql);
            sqlite3_free(sql);
            return 0;
        },
        nullptr);
}

void BM_Commit(benchmark::State &state)
{
    QDir().mkpath(cacheRoot());
    QTemporaryDir dir(QDir(cacheRoot()).filePath(u"run-XXXXXX"_s));
    BareDb bare(dir.path());
    qint64 n = 0;
    for (auto _ : state)
        state.SetIterationTime(bare.commitOnce(n++));
}

// Arg: 0 small books, 1 large books. The sales alternate with bare commits in
// the same folder, so both see the disk in the same state; "x_commit" is the
// ratio of their means.
void BM_DurableSale(benchmark::State &state)
{
    const BooksCopy run(state.range(0) == 1);
    const QTemporaryDir &dir = run.dir;
    const QStringList &stockIds = run.stockIds;
    BareDb bare(dir.path());
    // The first sale after start-up is AfterStartup's subject, not this one's.
    qint64 n = 1'000'000;
    (void)timedSale(stockIds, n++);
    QCoreApplication::processEvents();
    if (qEnvironmentVariableIsSet("VAMLOR_BENCH_TRACE")) {
        // Shows what one sale writes: every statement with its time.
        traceStatements(true);
        (void)timedSale(stockIds, n++);
        std::fprintf(stderr, "-- its kept writes applied:\n");
        db::LocalDb::instance().settleWithin(QDeadlineTimer(QDeadlineTimer::Forever));
        traceStatements(false);
        QCoreApplication::processEvents();
    }
    std::vector<double> sales, settled, commits, rowCommits, cpus, applies, applyCpus;
    const QString log = QDir(dir.path()).filePath(u"vamlor_local.db-wal"_s);
    qint64 largestLog = 0;
    // The records each sale wrote, for the bare commit of the same rows.
    std::vector<std::pair<QString, QString>> written;
    const QMetaObject::Connection told = QObject::connect(
        &acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, [&written](const acc::BooksChange &change) {
            for (auto it = change.collections.cbegin(); it != change.collections.cend(); ++it)
                for (const QString &id : it->changed)
                    written.emplace_back(it.key(), id);
        });
    qint64 saleBytes = 0, rowBytes = 0, ownBytes = 0;
    double saleFlushes = 0;
    bench::flushes::countFromThisThread();
    for (auto _ : state) {
        written.clear();
        bench::flushes::reset();
        const qint64 b0 = processWrittenBytes();
        const double t = timedSale(stockIds, n++);
        ownBytes += processWrittenBytes() - b0;
        // The sale's kept writes reach their tables from the event loop
        // after it, with those of the sales before it when they wait for a
        // batch: disk work the sales cause, timed with the sale that
        // applies them. The upload pass the sale asked for runs from the
        // same turn of the event loop, as in the program.
        const double a0 = threadCpuSeconds();
        const auto s0 = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        const double apply = std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
        applyCpus.push_back(threadCpuSeconds() - a0);
        applies.push_back(apply);
        state.SetIterationTime(t + apply);
        sales.push_back(t);
        settled.push_back(t + apply);
        cpus.push_back(g_saleCpu);
        state.PauseTiming();
        std::vector<QByteArray> rows;
        for (const auto &[key, id] : written)
            if (const std::optional<js::Record> record = AccountingDB::instance().findById(key, js::Value(id)))
                rows.push_back(js::toJson(*record));
        // The bare commits are this thread's writes; what the sale handed
        // to other threads (the log's copy into the file) counts as the sale's.
        const qint64 mine = threadWrittenBytes();
        saleFlushes += bench::flushes::onUiThread + bench::flushes::aside;
        commits.push_back(bare.commitOnce(n));
        const qint64 r0 = threadWrittenBytes();
        rowCommits.push_back(bare.commitRows(rows, n));
        rowBytes += threadWrittenBytes() - r0;
        saleBytes += processWrittenBytes() - b0 - (threadWrittenBytes() - mine);
        largestLog = std::max(largestLog, QFileInfo(log).size());
        state.ResumeTiming();
    }
    QObject::disconnect(told);
    const double floor = median(commits);
    const double rowFloor = median(rowCommits);
    const auto mean = [](const std::vector<double> &v) {
        return v.empty() ? 0.0 : std::accumulate(v.cbegin(), v.cend(), 0.0) / double(v.size());
    };
    const double commitMean = mean(commits);
    const double rowCommitMean = mean(rowCommits);
    const double count = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    // Most sales apply nothing and one in a batch applies them all: the
    // settled cost of a sale is their mean.
    const double settledMean = std::accumulate(settled.cbegin(), settled.cend(), 0.0) / double(std::max<size_t>(1, settled.size()));
    state.counters["sale_ms"] = median(sales) * 1e3;
    state.counters["settled_ms"] = settledMean * 1e3;
    state.counters["commit_ms"] = floor * 1e3;
    state.counters["x_commit"] = commitMean > 0 ? settledMean / commitMean : 0;
    state.counters["rows_commit_ms"] = rowFloor * 1e3;
    state.counters["x_rows"] = rowCommitMean > 0 ? settledMean / rowCommitMean : 0;
    state.counters["sale_KB"] = double(saleBytes) / count / 1024;
    state.counters["rows_commit_KB"] = double(rowBytes) / count / 1024;
    state.counters["commit_KB"] = double(ownBytes) / count / 1024;
    state.counters["sale_flushes"] = saleFlushes / count;
    state.counters["sale_cpu_ms"] = median(cpus) * 1e3;
    state.counters["apply_ms"] = std::accumulate(applies.cbegin(), applies.cend(), 0.0) / count * 1e3;
    state.counters["apply_cpu_ms"] = std::accumulate(applyCpus.cbegin(), applyCpus.cend(), 0.0) / count * 1e3;
    state.counters["log_MB"] = double(largestLog) / 1e6;
    stopStore();
}

// The same three lines sold to a walk-in buyer and, on account, to one of
// the books' 5,000 customers, who earns loyalty points for it (the sale and
// the points in one operation, as the counter saves them); each timed until
// its kept writes are applied. The two alternate on the large books, which
// comes first alternating too. Counters: walkin_ms, customer_ms (medians)
// and "x_walkin" (their ratio). Goal: <= 1.5.
void BM_CustomerSale(benchmark::State &state)
{
    const BooksCopy run(true);
    db::LocalDb &db = db::LocalDb::instance();
    const auto settledSale = [&](qint64 n, int buyer) {
        const double t = timedSale(run.stockIds, n, buyer);
        const auto s0 = std::chrono::steady_clock::now();
        db.settleWithin(QDeadlineTimer(QDeadlineTimer::Forever));
        const double all = t + std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
        QCoreApplication::processEvents();
        return all;
    };
    qint64 n = 6'000'000;
    (void)settledSale(n++, 0); // the first sale after start-up is not the subject
    std::vector<double> walkIns, customers;
    for (auto _ : state) {
        const int buyer = 2 + int((n * 7919) % (RealShape::kCustomers - 1));
        const bool walkInFirst = n % 2 == 0;
        double walkIn = 0, customer = 0;
        (walkInFirst ? walkIn : customer) = settledSale(n, walkInFirst ? 0 : buyer);
        (walkInFirst ? customer : walkIn) = settledSale(n, walkInFirst ? buyer : 0);
        ++n;
        state.SetIterationTime(customer);
        walkIns.push_back(walkIn);
        customers.push_back(customer);
    }
    state.counters["walkin_ms"] = median(walkIns) * 1e3;
    state.counters["customer_ms"] = median(customers) * 1e3;
    state.counters["x_walkin"] = median(walkIns) > 0 ? median(customers) / median(walkIns) : 0;
    stopStore();
}

void BM_TillDay(benchmark::State &state)
{
    constexpr int kDay = 3'000;
    constexpr int kEnds = 100;
    const BooksCopy run(false);
    AccountingDB &store = AccountingDB::instance();
    db::LocalDb &db = db::LocalDb::instance();
    if (const auto open = store.currentTillSession(kPid))
        (void)store.closeTillSession(open->value("id"_L1), js::Value(0), js::Value(QString()));
    js::Record opening;
    opening.insert("pharmacyId"_L1, kPid);
    opening.insert("cashierName"_L1, u"كاشير"_s);
    opening.insert("openingBalance"_L1, 50'000);
    const acc::OpResult<js::Record> session = store.openTillSession(opening);
    if (!session)
        qFatal("the till did not open");
    const js::Value sessionId = session.value().value("id"_L1);
    // The till's own part of each sale's processor time, apart from the
    // sale's: what the day's length would show in first.
    std::vector<double> firsts, lasts, firstCpus, lastCpus, firstTills, lastTills;
    qint64 firstBytes = 0, lastBytes = 0;
    qint64 n = 8'000'000;
    for (auto _ : state) {
        for (int i = 0; i < kDay; ++i) {
            if (i == kDay - 1 && qEnvironmentVariableIsSet("VAMLOR_BENCH_TRACE"))
                traceStatements(true);
            const qint64 b0 = processWrittenBytes();
            const double c0 = threadCpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            double tillCpu = 0;
            {
                acc::StoreCore::Operation op(store);
                const acc::OpResult<js::Record> sale = sellAsCounter(run.stockIds, n++);
                if (!sale)
                    qFatal("the sale was refused");
                js::Record movement;
                movement.insert("type"_L1, u"in"_s);
                movement.insert("amount"_L1, sale.value().value("totalAmount"_L1));
                movement.insert("reason"_L1, QString(u"فاتورة بيع #"_s + js::jsStr(sale.value().value("invoiceNumber"_L1))));
                movement.insert("source"_L1, u"sale"_s);
                movement.insert("saleId"_L1, sale.value().value("id"_L1));
                const double tc0 = threadCpuSeconds();
                if (!store.addTillMovement(sessionId, movement))
                    qFatal("the till refused the takings");
                tillCpu = threadCpuSeconds() - tc0;
            }
            db.settleWithin(QDeadlineTimer(QDeadlineTimer::Forever));
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double cpu = threadCpuSeconds() - c0;
            QCoreApplication::processEvents();
            if (i < kEnds) {
                firsts.push_back(t);
                firstCpus.push_back(cpu);
                firstTills.push_back(tillCpu);
                firstBytes += processWrittenBytes() - b0;
            } else if (i >= kDay - kEnds) {
                lasts.push_back(t);
                lastCpus.push_back(cpu);
                lastTills.push_back(tillCpu);
                lastBytes += processWrittenBytes() - b0;
            }
        }
        traceStatements(false);
        state.SetIterationTime(median(lasts));
    }
    state.counters["first_ms"] = median(firsts) * 1e3;
    state.counters["last_ms"] = median(lasts) * 1e3;
    state.counters["x_first"] = median(firsts) > 0 ? median(lasts) / median(firsts) : 0;
    state.counters["first_cpu_ms"] = median(firstCpus) * 1e3;
    state.counters["last_cpu_ms"] = median(lastCpus) * 1e3;
    state.counters["x_first_cpu"] = median(firstCpus) > 0 ? median(lastCpus) / median(firstCpus) : 0;
    state.counters["till_first_cpu_us"] = median(firstTills) * 1e6;
    state.counters["till_last_cpu_us"] = median(lastTills) * 1e6;
    state.counters["x_first_till_cpu"] = median(firstTills) > 0 ? median(lastTills) / median(firstTills) : 0;
    // A flush of the database file, when the log is copied into it, lands
    // on one sale of many: the means count it where the medians do not.
    const auto mean = [](const std::vector<double> &v) {
        return v.empty() ? 0.0 : std::accumulate(v.cbegin(), v.cend(), 0.0) / double(v.size());
    };
    state.counters["first_mean_ms"] = mean(firsts) * 1e3;
    state.counters["last_mean_ms"] = mean(lasts) * 1e3;
    state.counters["x_first_mean"] = mean(firsts) > 0 ? mean(lasts) / mean(firsts) : 0;
    state.counters["first_sale_KB"] = double(firstBytes) / kEnds / 1024;
    state.counters["sale_KB"] = double(lastBytes) / kEnds / 1024;
    stopStore();
}

// Arg 0: 1 times the first sale after start-up, 2 the second. Every
// iteration loads a fresh store from the same database copy (the first sale
// of each is rolled back by taking a new copy).
void BM_AfterStartup(benchmark::State &state)
{
    const int which = int(state.range(0));
    QDir().mkpath(cacheRoot());
    const QString books = realBooks(100'000);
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
    const QString books = realBooks(100'000);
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

// ---- the file against its data -----------------------------------------------------------

// The large books' file beside the records it holds: file_MB (its size),
// data_MB (the records' JSON text), x_data (their ratio, goal <= 1.5),
// page_KB, and overflow_pages (pages of records too long for their page).
void BM_FileAgainstData(benchmark::State &state)
{
    QDir().mkpath(cacheRoot());
    const QString books = realBooks(100'000);
    const QString path = QDir(books).filePath(u"vamlor_local.db"_s);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("cannot open the books");
    const auto number = [db](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        double value = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_double(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    };
    double data = 0;
    for (auto _ : state)
        data = number("SELECT sum(length(CAST(data AS BLOB))) FROM local_records");
    const double file = double(QFileInfo(path).size());
    state.counters["file_MB"] = file / 1e6;
    state.counters["data_MB"] = data / 1e6;
    state.counters["x_data"] = data > 0 ? file / data : 0;
    state.counters["page_KB"] = number("PRAGMA page_size") / 1024;
    state.counters["overflow_pages"] = number("SELECT count(*) FROM dbstat WHERE pagetype = 'overflow'");
    sqlite3_close(db);
}

BENCHMARK(BM_FileAgainstData)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Commit)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DurableSale)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerSale)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TillDay)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfterStartup)->Arg(1)->Arg(2)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto services = vamlor::services::Services::forProgram();
    if (argc == 3 && std::strcmp(argv[1], "--startup-child") == 0)
        return startupChild(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
