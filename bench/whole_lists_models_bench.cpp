// How long the rare paths that read or write whole collections hold the
// interface thread, on the realistic books (real_books.h; "/1": 100,000
// sales and 5,000 customers, "/0": 2,000 sales). Each reports the longest
// step of the interface thread while it ran (longest_step_ms, goal: at most
// 50 ms) and its whole time (total_ms):
// - BM_CustomersDownload: the customers' part of a full download, the
//   server answering with the books' own customers in pages of 100, one in
//   ten changed and one in a hundred new (the other collections' downloads
//   fail at once, so that only the customers are put in place). The first
//   download finds every customer in the books' own shape, so all differ;
//   the second (later_*) finds the first one's, one in ten changed again.
// - BM_Snapshot: the snapshot a backup copy takes of the books.
// - BM_Restore: the restore of a backup of the same books; "/1/1": of a
//   backup taken before 1,000 more sales, so that the restore takes those
//   sales, their entries and their stock moves back out (rows_changed).
// - BM_Import: the import of the data export of the same books; "/1/1": an
//   export whose 1,000 most recent sales each have a changed note.
// - BM_Export: the data export as the settings page makes it, its file
//   written.
// BM_Import and BM_Export also report the process's peak memory while they
// ran (peak_mb) beside its size with the books open (books_mb); goal:
// peak_ratio at most 2.

#include "bench_books.h"
#include "bench_finish.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "ui_gaps.h"

#include "acc/acc_collections.h"
#include "acc/backup_file.h"
#include "acc/books_loading.h"
#include "core/files/downloads.h"
#include "core/js/json.h"
#include "core/platform/atomic_file.h"
#include "models/backup/backup_copies.h"
#include "models/settings/pharmacy_data.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;
using models::BackupCopies;
using Ms = std::chrono::duration<double, std::milli>;

using bench::finish;

// A customer of the books as the server hands it down.
js::Record serverCustomer(int c, int round)
{
    const bool changed = (c + round) % 10 == 0;
    const js::Record local = bench::customerOf(c);
    js::Record r;
    r.insert("id"_L1, c);
    r.insert("pharmacy_id"_L1, bench::kPid);
    r.insert("name"_L1, local.value("name"_L1));
    r.insert("phone"_L1, changed ? js::Value(u"09111%1"_s.arg(round, 5, 10, QLatin1Char('0'))) : local.value("phone"_L1));
    r.insert("address"_L1, local.value("address"_L1));
    r.insert("created_at"_L1, local.value("createdAt"_L1));
    return r;
}

// Answers the customers' pages; every other download fails at once.
class CustomersServer final : public acc::AccRemote
{
public:
    QCoro::Task<js::Record> changes(qint64) override { throw std::runtime_error("not served"); }
    QCoro::Task<QList<js::Record>> pharmacyDataList(QString) override { throw std::runtime_error("not served"); }
    QCoro::Task<std::pair<QList<js::Record>, int>> listCustomersPage(int page) override
    {
        constexpr int kPerPage = 100;
        const int count = bench::RealShape::kCustomers + bench::RealShape::kCustomers / 100;
        QList<js::Record> out;
        for (int c = (page - 1) * kPerPage + 1; c <= std::min(count, page * kPerPage); ++c)
            out.append(serverCustomer(c, round));
        // Each page is an answer of its own: the event loop turns between them.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return std::pair{out, (count + kPerPage - 1) / kPerPage};
    }
    QCoro::Task<std::optional<QString>> deviceCode(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<qint64>> nextCounter(QString, qint64) override { co_return std::nullopt; }
    QCoro::Task<bool> verifyTillPassword(QString) override { co_return false; }
    QCoro::Task<js::Value> createCustomer(js::Record) override { throw std::runtime_error("not served"); }
    QCoro::Task<> updateCustomer(QString, js::Record) override { throw std::runtime_error("not served"); }
    QCoro::Task<> deleteCustomer(QString) override { throw std::runtime_error("not served"); }

    int round = 0;
};

// The books as the program has them once start-up's queued work (the
// lookups built on the pool, the room made for new records) is done.
void settleAfterStartUp()
{
    if (!finish(acc::booksReady()).isOk())
        qFatal("the books were not read");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Runs `work` on the interface thread's event loop and reports its steps;
// with `memory`, the process's peak while it ran too.
template<typename Work>
void measure(benchmark::State &state, Work work, bool memory = false)
{
    settleAfterStartUp();
    double longest = 0;
    double total = 0;
    qint64 booksKb = 0;
    qint64 peakKb = 0;
    for (auto _ : state) {
        if (memory) {
            bench::resetPeak();
            booksKb = bench::statusKb("VmRSS:");
        }
        bench::UiGaps gaps;
        gaps.start();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        total = Ms(std::chrono::steady_clock::now() - t0).count();
        gaps.stop();
        longest = std::max(longest, gaps.longestMs());
        if (memory)
            peakKb = bench::statusKb("VmHWM:");
    }
    state.counters["longest_step_ms"] = longest;
    state.counters["total_ms"] = total;
    if (memory) {
        state.counters["books_mb"] = double(booksKb) / 1024.0;
        state.counters["peak_mb"] = double(peakKb) / 1024.0;
        state.counters["peak_ratio"] = booksKb > 0 ? double(peakKb) / double(booksKb) : 0;
    }
}

void BM_CustomersDownload(benchmark::State &state)
{
    bench::BooksCopy books(state.range(0) == 1);
    acc::AccountingDB &store = acc::AccountingDB::instance();
    CustomersServer server;
    store.remote = &server;
    store.remoteEnabled = true;
    measure(state, [&] { finish(store.hydrateFromServer()); });
    const double firstLongest = state.counters["longest_step_ms"];
    const double firstTotal = state.counters["total_ms"];
    server.round = 1;
    bench::UiGaps gaps;
    gaps.start();
    const auto t0 = std::chrono::steady_clock::now();
    finish(store.hydrateFromServer());
    state.counters["later_total_ms"] = Ms(std::chrono::steady_clock::now() - t0).count();
    gaps.stop();
    state.counters["later_longest_step_ms"] = gaps.longestMs();
    state.counters["longest_step_ms"] = firstLongest;
    state.counters["total_ms"] = firstTotal;
    if (store.accReadAll(acc::AccountingDB::kCustomers()).size() <
        bench::RealShape::kCustomers + bench::RealShape::kCustomers / 100)
        qFatal("the customers were not downloaded");
    store.remote = nullptr;
    bench::stopStore();
}

void BM_Snapshot(benchmark::State &state)
{
    bench::BooksCopy books(state.range(0) == 1);
    measure(state, [] { benchmark::DoNotOptimize(BackupCopies::snapshotNow()); });
    bench::stopStore();
}

constexpr int kChangedSales = 1'000;

// The number of rows the books' sales, journal and stock differ in from now.
struct RowsChanged
{
    QHash<QString, QHash<QString, QByteArray>> before;
    RowsChanged()
    {
        for (const QString &key : keys())
            before.insert(key, rowsOf(key));
    }
    static QStringList keys()
    {
        using acc::AccountingDB;
        return {AccountingDB::kSales(), AccountingDB::kJournal(), AccountingDB::kStock()};
    }
    static QHash<QString, QByteArray> rowsOf(const QString &key)
    {
        QHash<QString, QByteArray> rows;
        for (const js::Value &v : acc::AccountingDB::instance().accReadAll(key))
            rows.insert(js::jsStr(v.toMap().value("id"_L1)), js::toJson(v));
        return rows;
    }
    double count() const
    {
        qsizetype n = 0;
        for (const QString &key : keys()) {
            const QHash<QString, QByteArray> now = rowsOf(key);
            const QHash<QString, QByteArray> &was = before.value(key);
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                n += was.value(it.key()) != it.value();
            for (auto it = was.cbegin(); it != was.cend(); ++it)
                n += !now.contains(it.key());
        }
        return double(n);
    }
};

void BM_Restore(benchmark::State &state)
{
    bench::BooksCopy books(state.range(0) == 1);
    const QString file = books.dir.filePath(u"restore-me.json"_s);
    if (!platform::AtomicFile::write(file, acc::BackupFile::encode(BackupCopies::snapshotNow(), js::JsonFormat::Compact)))
        qFatal("cannot write the backup file");
    const bool changed = state.range(1) == 1;
    if (changed)
        for (int n = 0; n < kChangedSales; ++n)
            if (!bench::sellAsCounter(books.stockIds, 900'000 + n).isOk())
                qFatal("a sale was refused");
    std::optional<RowsChanged> rows;
    if (changed)
        rows.emplace();
    measure(state, [&] {
        if (!finish(BackupCopies().restoreFromFile(file)).isOk())
            qFatal("the restore was refused");
    });
    if (rows)
        state.counters["rows_changed"] = rows->count();
    bench::stopStore();
}

// The books' export; with `changed`, its newest sales each with a new note.
js::Record exportToImport(bool changed)
{
    js::Record data = acc::AccountingDB::instance().exportBackup(bench::kPid);
    if (!changed)
        return data;
    QString salesName;
    for (const acc::CollectionDef &c : acc::collectionTable())
        if (QString(c.key) == acc::AccountingDB::kSales())
            salesName = QString(c.name);
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it.key().toString() != salesName)
            continue;
        js::List sales = it.value().toArray();
        for (qsizetype i = 0; i < std::min<qsizetype>(kChangedSales, sales.size()); ++i) {
            js::Record s = sales.at(i).toMap();
            s.insert("notes"_L1, u"مراجعة %1"_s.arg(i));
            sales[i] = s;
        }
        it.value() = sales;
    }
    return data;
}

void BM_Import(benchmark::State &state)
{
    bench::BooksCopy books(state.range(0) == 1);
    const QString file = books.dir.filePath(u"import-me.json"_s);
    // Laid out as the export writes it, and let go before the import runs.
    if (!platform::AtomicFile::write(file, js::toJson(js::Value(exportToImport(state.range(1) == 1)),
                                                      js::JsonFormat::Indented)))
        qFatal("cannot write the export file");
    std::optional<RowsChanged> rows;
    if (state.range(1) == 1)
        rows.emplace();
    measure(state, [&] {
        const acc::OpResult<QString> done = finish(models::PharmacyData::importFile(bench::kPid, file));
        if (!done.isOk())
            qFatal("the import was refused: %s", qPrintable(done.msg()));
    }, true);
    if (rows)
        state.counters["rows_changed"] = rows->count();
    bench::stopStore();
}

void BM_Export(benchmark::State &state)
{
    bench::BooksCopy books(state.range(0) == 1);
    files::setDownloadFolderOverride(books.dir.path());
    measure(state, [] {
        const acc::OpResult<QString> done = finish(models::PharmacyData::exportData(bench::kPid));
        if (!done.isOk())
            qFatal("the export was refused: %s", qPrintable(done.msg()));
    }, true);
    files::setDownloadFolderOverride(QString());
    bench::stopStore();
}

BENCHMARK(BM_CustomersDownload)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Snapshot)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Restore)->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Import)->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Export)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

VAMLOR_BENCHMARK_MAIN()
