#pragma once

// The store benchmarks' runs on the realistic books (real_books.h): a copy
// of their database in a run folder of its own, opened as the program opens
// its store, and the counter's sale timed against it.

#include "acc/acc_bootstrap.h"
#include "acc/accounting_db.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/platform/data_folder.h"
#include "fresh_books.h"
#include "real_books.h"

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
#include <ctime>
#include <memory>
#include <vector>

namespace vamlor::bench {

using acc::AccountingDB;
using namespace Qt::StringLiterals;

// Copies the books' database into a run folder, and waits until the copy
// is on the disk: its writeback would otherwise share the disk with the
// commits measured next.
inline void copyBooks(const QString &books, const QTemporaryDir &dir)
{
    if (!QFile::copy(QDir(books).filePath(u"vamlor_local.db"_s), dir.filePath(u"vamlor_local.db"_s)))
        qFatal("cannot copy the books");
    ::sync();
}

// Opens the copy as the program does at start-up: a new store, loaded from
// the database with its own persistence.
inline void startStore(const QString &folder)
{
    platform::DataFolder::setOverride(folder);
    db::LocalDb::resetForTests();
    AccountingDB &store = bench::freshBooks();
    QCoro::waitFor(acc::AccBootstrap::load());
    store.pharmacyId = kPid;
    // The event loop turns once after start-up, as in the program before
    // anyone can sell: the store's idle step after the load runs then.
    QCoreApplication::processEvents();
}

inline void stopStore()
{
    QCoreApplication::processEvents();
    bench::endBooks();
    db::LocalDb::resetForTests();
}

inline QStringList stockIdsOfStore()
{
    QStringList ids;
    for (const js::Value &v : AccountingDB::instance().accReadAll(AccountingDB::kStock()))
        ids.append(js::jsStr(v.toMap().value("id"_L1)));
    return ids;
}

inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The processor time of the last timedSale: the sale's own work, without
// the waits for the disk.
inline double g_saleCpu = 0;

// A walk-in sale as the counter writes it (n picks its lines).
inline js::Record walkInSale(const QStringList &stockIds, qint64 n)
{
    return counterSale(stockIds, 4 * n + 2, AccountingDB::instance().nextInvoiceNumber(kPid));
}

// Sale n as the counter saves it: its invoice number taken and the sale
// added in one durable operation; sold on account to customer `buyer` of
// the books (0: a walk-in buyer), the buyer's loyalty points earned in it too.
// A number taken in an operation of its own would be a second commit, which
// would also take to the disk what the last sale's kept writes left there.
inline acc::OpResult<js::Record> sellAsCounter(const QStringList &stockIds, qint64 n, int buyer = 0)
{
    AccountingDB &store = AccountingDB::instance();
    acc::StoreCore::Operation op(store);
    js::Record sale = walkInSale(stockIds, n);
    if (buyer != 0) {
        sale.insert("customerId"_L1, buyer);
        sale.insert("customerName"_L1, customerOf(buyer).value("name"_L1));
        sale.insert("paidAmount"_L1, 0.0);
        sale.insert("paymentMethod"_L1, u"دين (آجل)"_s);
        // A ticket of its own: the counter's token makes a second save of
        // one ticket return the first sale.
        sale.insert("ticketToken"_L1, QString(js::jsStr(sale.value("ticketToken"_L1)) + u"c"_s));
    }
    acc::OpResult<js::Record> r = store.addSale(sale);
    if (r.isOk() && buyer != 0)
        store.earnLoyaltyPoints(kPid, buyer, js::pf(sale.value("totalAmount"_L1)), r.value().value("id"_L1));
    return r;
}

inline double timedSale(const QStringList &stockIds, qint64 n, int buyer = 0)
{
    const double c0 = threadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const acc::OpResult<js::Record> r = sellAsCounter(stockIds, n, buyer);
    const auto t1 = std::chrono::steady_clock::now();
    g_saleCpu = threadCpuSeconds() - c0;
    if (!r.isOk())
        qFatal("the sale was refused");
    return std::chrono::duration<double>(t1 - t0).count();
}

// A run on a fresh copy of the small books (2,000 sales) or the large ones
// (100,000 sales), in a folder of its own, opened as the program opens its
// store.
struct BooksCopy
{
    explicit BooksCopy(bool large)
        : books((QDir().mkpath(cacheRoot()), realBooks(large ? 100'000 : 2'000))),
          dir(QDir(cacheRoot()).filePath(u"run-XXXXXX"_s))
    {
        copyBooks(books, dir);
        startStore(dir.path());
        stockIds = stockIdsOfStore();
    }

    QString books;
    QTemporaryDir dir;
    QStringList stockIds;
};

// The realistic books of this many sales open as the process's store, for
// benchmarks that measure the store and the page models on them: a copy of
// their database is made once per process and size and opened as the
// program opens it. `restart` starts the store again from that copy (as
// just loaded: nothing built, nothing kept); otherwise a store already open
// on these books is kept, with what earlier runs built and wrote.
inline AccountingDB &openRealBooks(int sales, bool restart = false);

// The books openRealBooks holds open, and their run folder.
struct OpenRealBooks
{
    int sales = -1;
    std::unique_ptr<QTemporaryDir> dir;
};

inline OpenRealBooks &openRealBooksState()
{
    static OpenRealBooks open;
    return open;
}

inline AccountingDB &openRealBooks(int sales, bool restart)
{
    OpenRealBooks &open = openRealBooksState();
    if (open.sales != sales) {
        if (open.sales >= 0)
            stopStore();
        QDir().mkpath(cacheRoot());
        const QString books = realBooks(sales);
        open.dir = std::make_unique<QTemporaryDir>(QDir(cacheRoot()).filePath(u"run-XXXXXX"_s));
        copyBooks(books, *open.dir);
        startStore(open.dir->path());
        open.sales = sales;
    } else if (restart) {
        stopStore();
        startStore(open.dir->path());
    }
    return AccountingDB::instance();
}

// Closes the books openRealBooks opened and removes their run folder: for a
// program that ends without running its static destructors (std::_Exit).
inline void closeRealBooks()
{
    OpenRealBooks &open = openRealBooksState();
    if (open.sales >= 0)
        stopStore();
    open.dir.reset();
    open.sales = -1;
}

// The first call of `work` on books just opened, timed on its own: it
// builds what the later calls find ready (lookups, indexes), as a page's
// first view after start-up does. Kept as the counter first_ms.
template <class Work>
void timeFirstCall(benchmark::State &state, Work &&work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    state.counters["first_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The middle of the measured times.
inline double median(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t.empty() ? 0 : t[t.size() / 2];
}

} // namespace vamlor::bench
