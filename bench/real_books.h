#pragma once

// The books every benchmark measures against, shaped as a busy pharmacy's
// years of trade and made by the store's own operations: 20,000 stock items,
// 5,000 customers (as the server hands them down), 40 suppliers, then 350
// sales a day as the counter writes them (three lines of 12 fields, Arabic
// names, an invoice number, their stock taken and their journal entries
// posted): a quarter with a customer, half of those on account and earning
// loyalty points, each on account followed by a payment; a purchase every 100
// sales and a supplier payment every ten purchases. Customer 1 buys on
// account every 40th sale and pays after each: his statement has two rows
// per such sale (5,000 at 100,000 sales).
//
// The books are written once to a database in bench-cache/books-<sales>
// beside the benchmark; a "ready" mark says they are complete. The trade ends
// on 1 December 2026 whatever the size, so that dated pages (expiry, the
// days) see the same present.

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

#include <chrono>
#include <cstdio>

namespace vamlor::bench {

using acc::AccountingDB;
using namespace Qt::StringLiterals;

// The pharmacy the books belong to.
constexpr qint64 kPid = 7;

struct RealShape
{
    static constexpr int kStock = 20'000;
    static constexpr int kCustomers = 5'000;
    static constexpr int kSuppliers = 40;
    static constexpr int kSalesPerDay = 350;
    static constexpr int kSalesPerPurchase = 100;
    // Customer 1 buys on account every this many sales.
    static constexpr int kStatementEvery = 40;
};

// The last day of trade: 1 December 2026.
inline QDate realBooksEnd()
{
    return QDate(2026, 12, 1);
}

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

inline const char *const kDrugs[] = {"باراسيتامول 500 ملغ أقراص", "أموكسيسيلين 250 ملغ شراب للأطفال",
                                     "إيبوبروفين 400 ملغ أقراص ملبسة", "أوميبرازول 20 ملغ كبسولات",
                                     "سيتريزين 10 ملغ أقراص", "ميتفورمين 850 ملغ أقراص"};
inline const char *const kMakers[] = {"ابن حيان للصناعات الدوائية", "يونيفارما", "آسيا فارما", "الفارس"};
inline const char *const kFirstNames[] = {"محمد", "فاطمة", "عبد الرحمن", "ليلى", "أحمد", "رنا", "يوسف", "هبة"};
inline const char *const kFamilyNames[] = {"العلي", "الخطيب", "الحلبي", "الشامي", "النجار", "الأحمد"};

inline QString drugName(qint64 i)
{
    return QString::fromUtf8(kDrugs[i % 6]) + u" رقم "_s + QString::number(i);
}

inline QString drugBarcode(qint64 i)
{
    return u"62%1"_s.arg(i, 11, 10, QLatin1Char('0'));
}

inline double salePrice(qint64 i)
{
    return 1250.5 + double(i % 100);
}

inline double costPrice(qint64 i)
{
    return 875.35 + double(i % 100);
}

// As a purchase of a new item writes it; expiry dates spread from two
// months past to two years ahead of the books' end.
inline js::Record stockItem(int i)
{
    js::Record item;
    item.insert("pharmacyId"_L1, kPid);
    item.insert("name"_L1, drugName(i));
    item.insert("barcode"_L1, drugBarcode(i));
    item.insert("category"_L1, i % 5 ? u"أدوية"_s : u"مستحضرات تجميل"_s);
    item.insert("materialId"_L1, js::Value(nullptr));
    item.insert("materialType"_L1, js::Value(nullptr));
    item.insert("manufacturer"_L1, QString::fromUtf8(kMakers[i % 4]));
    item.insert("strength"_L1, u"500 ملغ"_s);
    item.insert("form"_L1, u"أقراص"_s);
    // Enough that three years of sales never run an item short.
    item.insert("qty"_L1, 400 + i % 300);
    item.insert("unitCostPrice"_L1, costPrice(i));
    item.insert("unitSalePrice"_L1, salePrice(i));
    item.insert("expiryDate"_L1, realBooksEnd().addDays(-60 + (i * 37) % 790).toString(Qt::ISODate));
    item.insert("productionDate"_L1, u"2024-06-30"_s);
    item.insert("reorderLevel"_L1, 5);
    item.insert("batchNo"_L1, u"B%1"_s.arg(i % 977));
    item.insert("reservedQty"_L1, 0);
    if (i % 3)
        item.insert("shelfLocation"_L1, u"A%1"_s.arg(i % 40));
    return item;
}

// A customer as the server hands it down: numeric id from 1.
inline js::Record customerOf(int c)
{
    js::Record r;
    r.insert("id"_L1, c);
    r.insert("pharmacyId"_L1, kPid);
    r.insert("name"_L1, QString(QString::fromUtf8(kFirstNames[c % 8]) + u' ' + QString::fromUtf8(kFamilyNames[c % 6]) +
                                u" رقم "_s + QString::number(c)));
    r.insert("phone"_L1, u"09%1"_s.arg(c, 8, 10, QLatin1Char('0')));
    r.insert("address"_L1, u"دمشق - المزة"_s);
    r.insert("loyaltyPoints"_L1, 0);
    r.insert("createdAt"_L1, u"2024-01-01T09:00:00.000Z"_s);
    return r;
}

// Who buys sale n: 0 for a walk-in buyer.
inline int buyerOf(qint64 n)
{
    if (n % RealShape::kStatementEvery == 0)
        return 1;
    if (n % 4 != 1)
        return 0;
    return 2 + int((n * 7919) % (RealShape::kCustomers - 1));
}

// Whether sale n is on account (its buyer pays later).
inline bool onAccount(qint64 n)
{
    return buyerOf(n) == 1 || (buyerOf(n) != 0 && n % 8 == 1);
}

// A sale as the counter hands it to addSale: three lines of the 12 fields
// the counter writes, the buyer's id as the server gave it.
inline js::Record counterSale(const QStringList &stockIds, qint64 n, const QString &invoiceNo)
{
    js::List items;
    double total = 0;
    for (int k = 0; k < 3; ++k) {
        const qint64 s = (n * 7 + k * 13) % stockIds.size();
        const double qty = 1 + k % 2;
        const double price = salePrice(s);
        js::Record l;
        l.insert("stockId"_L1, stockIds.at(s));
        l.insert("name"_L1, drugName(s));
        l.insert("barcode"_L1, drugBarcode(s));
        l.insert("qty"_L1, qty);
        l.insert("unitPrice"_L1, price);
        l.insert("unitCost"_L1, costPrice(s));
        l.insert("unit"_L1, u"pack"_s);
        l.insert("discount"_L1, 0);
        l.insert("lineTotal"_L1, qty * price);
        l.insert("durationDays"_L1, 0);
        l.insert("vatPct"_L1, 0);
        l.insert("vatAmount"_L1, 0);
        items.append(l);
        total += qty * price;
    }
    const int buyer = buyerOf(n);
    const bool credit = onAccount(n);
    js::Record s;
    s.insert("pharmacyId"_L1, kPid);
    s.insert("customerId"_L1, buyer ? js::Value(buyer) : js::Value(nullptr));
    s.insert("customerName"_L1, buyer ? customerOf(buyer).value("name"_L1) : js::Value(u"عميل نقدي"_s));
    s.insert("invoiceNo"_L1, invoiceNo);
    s.insert("userName"_L1, u"المالك"_s);
    s.insert("items"_L1, items);
    s.insert("totalAmount"_L1, total);
    s.insert("taxTotal"_L1, 0);
    s.insert("paidAmount"_L1, credit ? 0.0 : total);
    s.insert("paymentMethod"_L1, credit ? u"دين (آجل)"_s : n % 5 == 2 ? u"بطاقة"_s : u"نقدي"_s);
    s.insert("note"_L1, QString());
    s.insert("saleType"_L1, u"بيع مباشر"_s);
    s.insert("allowOutOfStock"_L1, false);
    s.insert("ticketToken"_L1, u"t%1"_s.arg(n, 10, 36));
    return s;
}

// The counter's sale at this pharmacy: its invoice number taken, the sale
// added, the buyer's loyalty points earned; what addSale answered.
inline acc::OpResult<js::Record> sellAtCounter(AccountingDB &store, const QStringList &stockIds, qint64 n)
{
    const js::Record input = counterSale(stockIds, n, store.nextInvoiceNumber(kPid));
    acc::OpResult<js::Record> r = store.addSale(input);
    if (r.isOk() && buyerOf(n) != 0)
        store.earnLoyaltyPoints(kPid, buyerOf(n), js::pf(input.value("totalAmount"_L1)), r.value().value("id"_L1));
    return r;
}

inline js::Record purchaseOf(const QStringList &supplierIds, qint64 p)
{
    js::List items;
    double total = 0;
    for (int k = 0; k < 5; ++k) {
        const qint64 s = (p * 131 + k * 4001) % RealShape::kStock;
        const double qty = 20 + double(k * 5);
        js::Record l;
        l.insert("name"_L1, drugName(s));
        l.insert("barcode"_L1, drugBarcode(s));
        l.insert("qty"_L1, qty);
        l.insert("giftQty"_L1, 0);
        l.insert("unitCost"_L1, costPrice(s));
        l.insert("unitSale"_L1, salePrice(s));
        l.insert("expiryDate"_L1, realBooksEnd().addDays(300 + int(p % 400)).toString(Qt::ISODate));
        l.insert("batchNo"_L1, u"P%1"_s.arg(p));
        l.insert("lineTotal"_L1, qty * costPrice(s));
        items.append(l);
        total += qty * costPrice(s);
    }
    js::Record pu;
    pu.insert("pharmacyId"_L1, kPid);
    pu.insert("supplierId"_L1, supplierIds.at(p % supplierIds.size()));
    pu.insert("invoiceNo"_L1, u"SUP-%1"_s.arg(p, 6, 10, QLatin1Char('0')));
    pu.insert("items"_L1, items);
    pu.insert("totalAmount"_L1, total);
    pu.insert("paidAmount"_L1, p % 3 ? total : total / 2);
    pu.insert("paymentMethod"_L1, u"نقدي"_s);
    return pu;
}

inline QString cacheRoot()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"bench-cache"_s);
}

// Writes every collection of the store and its maps to the database of the
// data folder now in use.
inline void writeBooks(AccountingDB &store)
{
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
}

// Makes the books of this many sales in the folder.
inline void makeRealBooks(int sales, const QString &folder)
{
    const auto began = std::chrono::steady_clock::now();
    std::fprintf(stderr, "making books of %d sales in %s ...\n", sales, qPrintable(folder));
    platform::DataFolder::setOverride(folder);
    db::LocalDb::resetForTests();
    AccountingDB &store = bench::freshBooks();
    NoPersistence none;
    store.persistence = &none;
    store.pharmacyId = kPid;
    store.remoteEnabled = false;

    // Record ids and dates come from the clock: the stock is bought the day
    // before trade starts, then each day's sales run from 08:00, one every
    // two minutes and a half.
    const int days = (sales + RealShape::kSalesPerDay - 1) / RealShape::kSalesPerDay;
    const QDate first = realBooksEnd().addDays(1 - days);
    platform::FixedClock clock(QDateTime(first.addDays(-1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch());
    platform::Clock::setInstance(&clock);
    QStringList stockIds;
    for (int i = 0; i < RealShape::kStock; ++i) {
        clock.advanceMs(1000);
        stockIds.append(js::jsStr(store.addStockItem(stockItem(i))->value("id"_L1)));
    }
    js::List customers;
    for (int c = 1; c <= RealShape::kCustomers; ++c)
        customers.append(customerOf(c));
    store.accWriteAllLocal(AccountingDB::kCustomers(), customers);
    QStringList supplierIds;
    for (int s = 0; s < RealShape::kSuppliers; ++s) {
        clock.advanceMs(1000);
        js::Record sup;
        sup.insert("pharmacyId"_L1, kPid);
        sup.insert("name"_L1, QString(u"مستودع %1 للأدوية "_s.arg(QString::fromUtf8(kMakers[s % 4])) + QString::number(s)));
        sup.insert("phone"_L1, u"011%1"_s.arg(s, 7, 10, QLatin1Char('0')));
        supplierIds.append(js::jsStr(store.addSupplier(sup).value("id"_L1)));
    }

    qint64 purchases = 0;
    for (int n = 0; n < sales; ++n) {
        const int ofDay = n % RealShape::kSalesPerDay;
        clock.setMs(QDateTime(first.addDays(n / RealShape::kSalesPerDay), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch() +
                    qint64(ofDay) * 150'000);
        if (!sellAtCounter(store, stockIds, n).isOk())
            qFatal("a sale was refused while making the books");
        if (onAccount(n)) {
            // The buyer pays most of it a little later.
            clock.advanceMs(1000);
            js::Record pay;
            pay.insert("pharmacyId"_L1, kPid);
            pay.insert("customerId"_L1, buyerOf(n));
            pay.insert("amount"_L1, 2000);
            pay.insert("method"_L1, u"cash"_s);
            pay.insert("note"_L1, u"دفعة على الحساب"_s);
            store.addCustomerPayment(pay);
        }
        if (n % RealShape::kSalesPerPurchase == RealShape::kSalesPerPurchase - 1) {
            clock.advanceMs(1000);
            if (!store.addPurchase(purchaseOf(supplierIds, purchases)).isOk())
                qFatal("a purchase was refused while making the books");
            if (purchases % 10 == 9) {
                js::Record pay;
                pay.insert("pharmacyId"_L1, kPid);
                pay.insert("supplierId"_L1, supplierIds.at(purchases % supplierIds.size()));
                pay.insert("amount"_L1, 50'000);
                store.addSupplierPayment(pay);
            }
            ++purchases;
        }
        if (n % 20'000 == 19'999)
            std::fprintf(stderr, "  %d sales, %.0f s\n", n + 1,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
    platform::Clock::setInstance(nullptr);
    writeBooks(store);
    bench::endBooks();
    db::LocalDb::resetForTests();
    std::fprintf(stderr, "made in %.0f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}

// The folder holding the database of the books of this many sales, made on
// first use.
inline QString realBooks(int sales)
{
    const QString folder = QDir(cacheRoot()).filePath(u"books-%1"_s.arg(sales));
    const QString done = QDir(folder).filePath(u"ready"_s);
    if (QFile::exists(done))
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    makeRealBooks(sales, folder);
    QFile f(done);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot mark the books ready");
    return folder;
}

} // namespace vamlor::bench
