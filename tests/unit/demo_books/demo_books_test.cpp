// The demo pharmacy's three months as the stand-in serves them: taken into
// books of their own as a download would put them, they must agree with
// themselves (balanced journal, stock that follows its documents and is
// never below zero, every sale with its entry, party balances), be the same
// for the same day, and a second seeding must add nothing.

#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "acc/fresh_books.h"
#include "cloud_sim.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "demo_books.h"
#include "support/books_check.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace vamlor::test::demobooks {
namespace {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

// Mid-afternoon: today's sales so far are part of the books.
qint64 demoNow()
{
    return QDateTime(QDate(2026, 11, 20), QTime(15, 30)).toMSecsSinceEpoch();
}

struct SeededDemo
{
    cloudsim::CloudSim sim;
    QString pid;
    int sales = 0;

    SeededDemo()
    {
        pid = sim.seedDemo();
        sales = demo::seedDemoBooks(sim, pid, demoNow());
    }

    // The server's books of the pharmacy, entity by entity, as the sorted
    // JSON texts of their records without ids and server times: ids run
    // ahead of the clock across the books of one process (only a new process
    // gives the same ones), and entries of one moment are in the order of
    // their ids. The staff user of the server's demo is not the books'.
    QHash<QString, QByteArray> served() const
    {
        QHash<QString, QByteArray> out;
        const auto texts = [](const List &records) {
            QList<QByteArray> lines;
            for (const Value &r : records)
                lines << js::toJson(withoutIds(r));
            std::sort(lines.begin(), lines.end());
            return lines.join('\n');
        };
        for (const auto &[key, entity] : acc::accEntities())
            if (entity != u"users")
                out.insert(entity, texts(sim.records(pid, entity)));
        out.insert(u"customers"_s, texts(sim.customers(pid)));
        out.insert(u"counters"_s, texts(sim.records(pid, u"counters"_s)));
        return out;
    }
    static Value withoutIds(const Value &v)
    {
        if (v.isArray()) {
            List out;
            for (const Value &e : v.toArray())
                out.append(withoutIds(e));
            return out;
        }
        // A document named by its id (a return's or payment's entry).
        static const QRegularExpression idText(u"^[a-z]+\\d{13}"_s);
        if (v.isString() && idText.match(v.toString()).hasMatch())
            return u"#id"_s;
        if (!v.isMap())
            return v;
        Record out;
        const Record r = v.toMap();
        for (auto it = r.cbegin(); it != r.cend(); ++it) {
            const QString key = it.key().toString();
            if (key == u"id" || key.endsWith(u"Id") || key.endsWith(u"_at"))
                continue;
            out.insert(it.key(), withoutIds(it.value()));
        }
        return out;
    }
};

class DemoBooks : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { demo_ = new SeededDemo; }
    static void TearDownTestSuite()
    {
        delete demo_;
        demo_ = nullptr;
    }
    void SetUp() override
    {
        books_ = std::make_unique<acc::FreshBooks>();
        for (const auto &[key, entity] : acc::accEntities())
            db().accWriteAllLocal(key, demo_->sim.records(demo_->pid, entity));
        List customers;
        for (const Value &c : demo_->sim.customers(demo_->pid))
            customers.append(AccountingDB::mapServerCustomer(c.toMap()));
        db().accWriteAllLocal(AccountingDB::kCustomers(), customers);
        pid_ = js::Value(demo_->pid.toLongLong());
    }
    static AccountingDB &db() { return AccountingDB::instance(); }
    static List all(const QString &key) { return db().accReadAll(key); }

    static SeededDemo *demo_;
    std::unique_ptr<acc::FreshBooks> books_;
    Value pid_;
};

SeededDemo *DemoBooks::demo_ = nullptr;

TEST_F(DemoBooks, CoverThreeMonthsOfEveryKindOfDocument)
{
    EXPECT_GT(demo_->sales, 90 * 5);
    EXPECT_EQ(all(AccountingDB::kSales()).size(), demo_->sales);
    QSet<QDate> days;
    bool loose = false;
    bool credit = false;
    for (const Value &v : all(AccountingDB::kSales())) {
        const Record s = v.toMap();
        days.insert(QDateTime::fromString(js::jsStr(s.value("date"_L1)), Qt::ISODateWithMs).toLocalTime().date());
        credit = credit || js::pf(s.value("paidAmount"_L1)) < js::pf(s.value("totalAmount"_L1));
        for (const Value &l : s.value("items"_L1).toArray())
            loose = loose || l.toMap().value("unit"_L1) == Value(u"loose"_s);
    }
    const QDate today = QDateTime::fromMSecsSinceEpoch(demoNow()).date();
    EXPECT_EQ(days.size(), 91);
    EXPECT_TRUE(days.contains(today.addDays(-90)));
    EXPECT_TRUE(days.contains(today));
    EXPECT_TRUE(loose);
    EXPECT_TRUE(credit);

    QSet<QString> categories;
    for (const Value &e : all(AccountingDB::kExpenses()))
        categories.insert(js::jsStr(e.toMap().value("category"_L1)));
    EXPECT_EQ(categories.size(), 7);
    for (const QString &key : {AccountingDB::kPurchases(), AccountingDB::kSalesReturns(),
                               AccountingDB::kCustomerPayments(), AccountingDB::kSupplierPayments(),
                               AccountingDB::kReceiptVouchers(), AccountingDB::kPaymentVouchers(),
                               AccountingDB::kNeighbors(), AccountingDB::kNeighborTx(),
                               AccountingDB::kTill(), AccountingDB::kRates()})
        EXPECT_FALSE(all(key).isEmpty()) << key.toStdString();
    // Today's till is still open; every earlier day's is closed.
    int open = 0;
    for (const Value &t : all(AccountingDB::kTill()))
        open += t.toMap().value("status"_L1) == Value(u"open"_s);
    EXPECT_EQ(open, 1);

    // Expired and nearly expired items on the shelf, as a pharmacy has them.
    int expired = 0;
    int near = 0;
    for (const Value &v : all(AccountingDB::kStock())) {
        const QDate expiry = QDate::fromString(js::jsStr(v.toMap().value("expiryDate"_L1)), Qt::ISODate);
        expired += expiry.isValid() && expiry < today;
        near += expiry.isValid() && expiry >= today && expiry < today.addDays(60);
    }
    EXPECT_GE(expired, 2);
    EXPECT_GE(near, 2);
}

TEST_F(DemoBooks, AgreeWithThemselves)
{
    books::Known known;
    known.pharmacyId = pid_;
    QStringList names;
    QStringList roundedItems; // loose units that are no whole hundredth of a pack
    for (const Value &v : all(AccountingDB::kStock())) {
        const Record item = v.toMap();
        const int per = int(AccountingDB::unitsPerPack(item));
        (100 % per == 0 ? known.itemIds : roundedItems) << js::jsStr(item.value("id"_L1));
        EXPECT_GE(js::pf(item.value("qty"_L1)), 0) << js::escStr(item.value("name"_L1)).toStdString();
        EXPECT_GE(js::pf(item.value("looseQty"_L1)), 0) << js::escStr(item.value("name"_L1)).toStdString();
        names << js::jsStr(item.value("name"_L1));
    }
    for (const Value &c : all(AccountingDB::kCustomers()))
        known.customers << c.toMap().value("id"_L1);
    for (const Value &s : all(AccountingDB::kSuppliers()))
        known.suppliers << s.toMap().value("id"_L1);
    EXPECT_EQ(books::checkBooks(db(), known), QString());
    EXPECT_EQ(names.size(), QSet<QString>(names.cbegin(), names.cend()).size()) << "one item per name";

    // The item ledger counts each loose line to the hundredth of a pack: the
    // stock may differ from it by half a hundredth per loose line.
    QHash<QString, int> looseLines;
    for (const QString &key : {AccountingDB::kSales(), AccountingDB::kSalesReturns()})
        for (const Value &d : all(key))
            for (const Value &l : d.toMap().value("items"_L1).toArray())
                if (l.toMap().value("unit"_L1) == Value(u"loose"_s))
                    looseLines[js::jsStr(l.toMap().value("stockId"_L1))] += 1;
    for (const QString &id : roundedItems) {
        const Record item = *db().findById(AccountingDB::kStock(), Value(id));
        const double held = js::pf(item.value("qty"_L1)) +
                            js::pf(item.value("looseQty"_L1)) / AccountingDB::unitsPerPack(item);
        const Record ledger = *db().itemLedger(pid_, Value(id));
        const double net = js::pf(ledger.value("totalIn"_L1)) - js::pf(ledger.value("totalOut"_L1));
        EXPECT_LE(std::abs(held - net), 0.005 * looseLines.value(id) + 1e-9)
            << js::escStr(item.value("name"_L1)).toStdString() << ": holds " << held << ", ledger " << net;
    }

    // The shelf was never below empty: every step of every item's ledger,
    // which starts from nothing, holds packs (to its rounding).
    for (const Value &v : all(AccountingDB::kStock())) {
        const QString id = js::jsStr(v.toMap().value("id"_L1));
        const double slack = 0.005 * looseLines.value(id) + 1e-9;
        const Record ledger = *db().itemLedger(pid_, Value(id));
        EXPECT_LE(std::abs(js::pf(ledger.value("opening"_L1))), slack) << id.toStdString();
        for (const Value &e : ledger.value("events"_L1).toArray())
            ASSERT_GE(js::pf(e.toMap().value("balance"_L1)), -slack) << id.toStdString();
    }

    // Every sale has its entry.
    QSet<QString> refs;
    for (const Value &e : all(AccountingDB::kJournal()))
        refs.insert(js::jsStr(e.toMap().value("ref"_L1)));
    for (const Value &v : all(AccountingDB::kSales())) {
        const Record s = v.toMap();
        EXPECT_TRUE(refs.contains(AccountingDB::refOf(s))) << AccountingDB::refOf(s).toStdString();
    }
}

TEST_F(DemoBooks, CountersAreAheadOfEveryNumberUsed)
{
    const List counters = demo_->sim.records(demo_->pid, u"counters"_s);
    ASSERT_EQ(counters.size(), 1);
    const Record c = counters.first().toMap();
    qint64 invoices = 0;
    for (auto it = c.cbegin(); it != c.cend(); ++it)
        if (it.key().toString().contains(u"_sale_"_s))
            invoices += js::pi(it.value());
    EXPECT_GE(invoices, demo_->sales);
}

TEST_F(DemoBooks, AreTheSameForTheSameDayAndAreNotAddedTwice)
{
    SeededDemo again;
    const QHash<QString, QByteArray> first = demo_->served();
    const auto expectSame = [&first](const QHash<QString, QByteArray> &books) {
        ASSERT_EQ(books.keys().size(), first.keys().size());
        for (auto it = first.cbegin(); it != first.cend(); ++it)
            EXPECT_TRUE(books.value(it.key()) == it.value()) << it.key().toStdString();
    };
    expectSame(again.served());

    const qint64 cursor = again.sim.changeCursor();
    EXPECT_EQ(demo::seedDemoBooks(again.sim, again.pid, demoNow()), 0);
    EXPECT_EQ(again.sim.changeCursor(), cursor);
    expectSame(again.served());
}

} // namespace
} // namespace vamlor::test::demobooks
