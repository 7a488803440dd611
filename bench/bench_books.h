#pragma once

// The books the store benchmarks measure against, made by the store's own
// operations (stock items added, then every sale through addSale: three lines
// with Arabic names, its stock taken and its two journal entries posted),
// written to a database in bench-cache/ beside the benchmark and copied for
// each run; and the store opened from such a copy as the program opens it.

#include "acc/acc_bootstrap.h"
#include "acc/acc_collections.h"
#include "acc/acc_persistence.h"
#include "acc/accounting_db.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "core/platform/data_folder.h"
#include "fresh_books.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace vamlor::bench {

using acc::AccountingDB;
using namespace Qt::StringLiterals;

// The pharmacy the books belong to.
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

inline js::Record stockItem(int i)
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
inline js::Record saleOf(const QStringList &stockIds, qint64 n)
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

inline QString cacheRoot()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"bench-cache"_s);
}

// The folder holding a database of books of this size, made on first use.
inline QString booksFolder(int sales, int stock)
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
    AccountingDB &store = bench::freshBooks();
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
        stockIds.append(js::jsStr(store.addStockItem(stockItem(i))->value("id"_L1)));
    }
    for (int n = 0; n < sales; ++n) {
        clock.advanceMs(300'000);
        if (!store.addSale(saleOf(stockIds, n)).isOk())
            qFatal("a sale was refused while making the books");
    }
    platform::Clock::setInstance(nullptr);
    db::LocalDb &db = db::LocalDb::instance();
    for (const acc::CollectionDef &def : acc::collectionTable()) {
        if (def.isMap)
            continue;
        const js::List list = store.accReadAll(QString(def.key));
        if (!list.isEmpty())
            db.replaceEntity(acc::accEntityOf(QString(def.key)), list);
    }
    db.cacheGet(AccountingDB::kSettings(), store.settingsByPharmacy);
    db.cacheGet(AccountingDB::kCounters(), store.counters);
    bench::endBooks();
    db::LocalDb::resetForTests();
    QFile f(done);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot mark the books ready");
    return folder;
}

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

inline double timedSale(const QStringList &stockIds, qint64 n)
{
    const double c0 = threadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const acc::OpResult<js::Record> r = AccountingDB::instance().addSale(saleOf(stockIds, n));
    const auto t1 = std::chrono::steady_clock::now();
    g_saleCpu = threadCpuSeconds() - c0;
    if (!r.isOk())
        qFatal("the sale was refused");
    return std::chrono::duration<double>(t1 - t0).count();
}

// A run on a fresh copy of the small books (2,000 sales, 200 items) or the
// large ones (100,000 sales, 20,000 items), in a folder of its own, opened as
// the program opens its store.
struct BooksCopy
{
    explicit BooksCopy(bool large)
        : books((QDir().mkpath(cacheRoot()), booksFolder(large ? 100'000 : 2'000, large ? 20'000 : 200))),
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

// The middle of the measured times.
inline double median(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t.empty() ? 0 : t[t.size() / 2];
}

} // namespace vamlor::bench
