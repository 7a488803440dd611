// Every party's figures read in one pass are, party by party, what each
// one's own account gives: the balance of his ledger, the open part of his
// credit sales by age, a supplier's purchases.

#include "report_fixture.h"

#include "acc/acc_notifiers.h"
#include "acc/views/sale_view.h"
#include "models/customers/customer_figures.h"
#include "models/reports/own_tabs.h"
#include "models/reports/party_figures.h"
#include "models/reports/report_day_sums.h"
#include "models/reports/report_figures.h"
#include "models/reports/report_reads.h"
#include "models/reports/stock_index.h"
#include "models/suppliers/supplier_figures.h"

#include <functional>
#include <memory>

namespace {

using namespace vamlor;
using namespace vamlor::test::reports;

using PartyFiguresTest = ReportTest<>;

Value customer(const Value &id, const QString &name)
{
    addParty(AccountingDB::kCustomers(), id, name);
    return id;
}

void customerPayment(const Value &id, double amount, int days)
{
    db().addCustomerPayment(
        withFields(Record(), {{"pharmacyId", kPid}, {"customerId", id}, {"amount", amount}, {"date", daysAgo(days)}}));
}

void salesReturn(const Value &saleId, double total)
{
    Record line = rec(R"({"stockId":"st1","name":"Panadol","qty":1})");
    line.insert("unitPrice"_L1, total);
    db().addSalesReturn(
        withFields(Record(), {{"pharmacyId", kPid}, {"saleId", saleId}, {"totalAmount", total}, {"items", List{line}}}));
}

void voucher(bool receipt, const Value &party, double amount)
{
    Record v = withFields(Record(), {{"pharmacyId", kPid}, {"amountSYP", amount}});
    if (receipt) {
        v.insert("account"_L1, u"1020"_s);
        v.insert("customerId"_L1, party);
        db().addReceiptVoucher(v);
    } else {
        v.insert("account"_L1, u"2010"_s);
        v.insert("supplierId"_L1, party);
        db().addPaymentVoucher(v);
    }
}

// The open part of each of the customer's own sales, by age, as his
// account lists them.
std::array<double, 4> openByAgeOfOwnSales(const Value &id, qint64 nowMs)
{
    std::array<double, 4> out{};
    for (const Value &s : db().getCustomerSales(kPid, id)) {
        const acc::SaleView sale(s.toMap());
        const double open = std::max(0.0, finiteOr0(sale.totalAmount() - sale.paidAmount()));
        if (open > 0.01)
            out[agingBucket(sale.date(), nowMs)] += open;
    }
    return out;
}

TEST_F(PartyFiguresTest, OnePassGivesEachPartysOwnAccount)
{
    // A customer with an old debt brought forward, credit sales of every
    // age, a payment, a return of a credit sale and one of a paid sale, and
    // a receipt voucher; one whose id is held as a number by his documents;
    // one who pays everything; one with no documents at all.
    const Value mona = customer(u"c1"_s, u"منى"_s);
    sale(daysAgo(200), 1000, 0, mona, u"منى"_s);
    const Value credit = sale(daysAgo(45), 600, 100, mona, u"منى"_s);
    sale(daysAgo(75), 250.5, 0, mona, u"منى"_s);
    sale(daysAgo(3), 80.25, 0, mona, u"منى"_s);
    const Value paid = sale(daysAgo(2), 300, 300, mona, u"منى"_s);
    customerPayment(mona, 120.75, 1);
    salesReturn(credit, 50);
    salesReturn(paid, 40);
    voucher(true, mona, 33.3);
    const Value numbered = customer(Value(42), u"سامي"_s);
    sale(daysAgo(10), 500, 0, u"42"_s, u"سامي"_s);
    sale(daysAgo(100), 70, 20, Value(42), u"سامي"_s);
    const Value settled = customer(u"c3"_s, u"رنا"_s);
    sale(daysAgo(20), 400, 0, settled);
    customerPayment(settled, 400, 5);
    const Value none = customer(u"c4"_s, u"هبة"_s);
    // Another pharmacy's sale of the first customer.
    db().accPrepend(AccountingDB::kSales(),
                    withFields(Record(), {{"id", u"other"_s}, {"pharmacyId", 8}, {"customerId", mona},
                                          {"date", daysAgo(1)}, {"totalAmount", 999}, {"paidAmount", 0}}));

    // Suppliers: purchases on account with a payment, a return and a
    // payment voucher; one only paid in cash; one with no documents.
    const Value s1 =
        db().addSupplier(withFields(Record(), {{"pharmacyId", kPid}, {"name", u"شركة الشفاء"_s}})).value("id"_L1);
    const Value s2 =
        db().addSupplier(withFields(Record(), {{"pharmacyId", kPid}, {"name", u"مستودع النور"_s}})).value("id"_L1);
    const Value s3 =
        db().addSupplier(withFields(Record(), {{"pharmacyId", kPid}, {"name", u"الفارس"_s}})).value("id"_L1);
    purchase(daysAgo(150), 2000, 0, s1, u"شركة الشفاء"_s);
    purchase(daysAgo(30), 700.4, 200, s1, u"شركة الشفاء"_s);
    db().addSupplierPayment(withFields(Record(), {{"pharmacyId", kPid}, {"supplierId", s1}, {"amount", 450.2}}));
    voucher(false, s1, 99.9);
    purchase(daysAgo(10), 300, 300, s2, u"مستودع النور"_s);
    purchase(daysAgo(4), 55, 55);
    (void)s3;

    const qint64 now = clock_.nowMs();
    const PartyFigures figures = readPartyFigures(db(), kPid, now);

    const List customers = db().getCustomers(kPid);
    ASSERT_EQ(figures.customers.size(), customers.size());
    int owing = 0;
    for (qsizetype i = 0; i < customers.size(); ++i) {
        const Value id = customers.at(i).toMap().value("id"_L1);
        SCOPED_TRACE(js::jsStr(id).toStdString());
        const CustomerAccount &a = figures.customers.at(i);
        EXPECT_EQ(a.name, customers.at(i).toMap().value("name"_L1).toString());
        EXPECT_EQ(a.balance, db().customerBalance(kPid, id));
        EXPECT_EQ(a.debt(), db().customerDebt(kPid, id));
        const std::array<double, 4> own = openByAgeOfOwnSales(id, now);
        EXPECT_EQ(a.openByAge, own);
        EXPECT_EQ(a.open, own[0] + own[1] + own[2] + own[3]);
        owing += db().customerDebt(kPid, id) > 0 ? 1 : 0;
    }
    EXPECT_EQ(figures.customersOwing(), owing);
    EXPECT_EQ(owing, int(db().overdueCustomers(kPid).size()));

    const List suppliers = db().getSuppliers(kPid);
    ASSERT_EQ(figures.suppliers.size(), suppliers.size());
    int owed = 0;
    for (qsizetype i = 0; i < suppliers.size(); ++i) {
        const Value id = suppliers.at(i).toMap().value("id"_L1);
        SCOPED_TRACE(js::jsStr(id).toStdString());
        const SupplierAccount &a = figures.suppliers.at(i);
        EXPECT_EQ(a.balance, db().supplierBalance(kPid, id));
        EXPECT_EQ(a.owed(), db().supplierOwedAmount(kPid, id));
        EXPECT_EQ(a.purchases, db().supplierTotalPurchases(kPid, id));
        owed += db().supplierOwedAmount(kPid, id) > 0.01 ? 1 : 0;
    }
    EXPECT_EQ(figures.suppliersOwed(), owed);

    // The books above are not trivial: debts and open invoices of several
    // ages, a customer and a supplier with nothing.
    const auto at = [&figures](const QString &name) {
        for (const CustomerAccount &a : figures.customers)
            if (a.name == name)
                return a;
        return CustomerAccount{};
    };
    EXPECT_GT(at(u"منى"_s).debt(), 1000);
    EXPECT_GT(at(u"منى"_s).openByAge[0], 0);
    EXPECT_GT(at(u"منى"_s).openByAge[1], 0);
    EXPECT_GT(at(u"منى"_s).openByAge[2], 0);
    EXPECT_GT(at(u"منى"_s).openByAge[3], 0);
    EXPECT_EQ(at(u"سامي"_s).debt(), 550);
    EXPECT_EQ(at(u"رنا"_s).debt(), 0);
    EXPECT_EQ(at(u"رنا"_s).open, 400); // the invoice is open, the account settled
    EXPECT_EQ(at(u"هبة"_s).balance, 0);
    EXPECT_EQ(at(u"هبة"_s).open, 0);
    EXPECT_EQ(owed, 1);
    EXPECT_EQ(figures.suppliers.size(), 3);
    (void)none;
}

TEST_F(PartyFiguresTest, NoPartiesNoFigures)
{
    sale(daysAgo(1), 100, 100, u"ghost"_s);
    const PartyFigures figures = readPartyFigures(db(), kPid, clock_.nowMs());
    EXPECT_TRUE(figures.customers.isEmpty());
    EXPECT_TRUE(figures.suppliers.isEmpty());
    EXPECT_EQ(figures.customersOwing(), 0);
    EXPECT_EQ(figures.suppliersOwed(), 0);
}

// A sale of one unit of a stock item, at its own cost.
Value saleOf(const QString &stockId, const QString &date, double total, double paid, const Value &customerId = {})
{
    Record line = withFields(Record(), {{"stockId", stockId}, {"name", stockId}, {"qty", 1}, {"unitPrice", total},
                                        {"lineTotal", total}, {"unitCost", 1}});
    Record s = withFields(Record(), {{"pharmacyId", kPid}, {"date", date}, {"totalAmount", total},
                                      {"paidAmount", paid}, {"items", List{line}}});
    if (!customerId.isUndefined())
        s.insert("customerId"_L1, customerId);
    const acc::OpResult<Record> r = db().addSale(s);
    EXPECT_TRUE(r.isOk()) << r.msg().toStdString();
    return r.isOk() ? r.value().value("id"_L1) : Value();
}

class KeptOverviewTest : public PartyFiguresTest
{
protected:
    void SetUp() override
    {
        PartyFiguresTest::SetUp();
        forgetKept();
    }
    void TearDown() override
    {
        db().onCommitted = nullptr;
        forgetKept();
        PartyFiguresTest::TearDown();
    }
    static void forgetKept()
    {
        models::CustomerFigures::instance().forget();
        models::SupplierFigures::instance().forget();
    }
};

// The overview's alert counts taken from the customer and supplier figures
// the pages keep, and its dead stock from the report's day sums, each
// following the committed changes, are what a reading of the whole books
// gives, edit after edit.
TEST_F(KeptOverviewTest, KeptFiguresGiveTheOverviewsAlertsAndDeadStockAfterEachEdit)
{
    db().accWriteAll(AccountingDB::kStock(),
                     List{rec(R"({"id":"st1","pharmacyId":7,"name":"Panadol","qty":100,"unitCostPrice":4})"),
                          rec(R"({"id":"st2","pharmacyId":7,"name":"Brufen","qty":10,"unitCostPrice":9})"),
                          rec(R"({"id":"st3","pharmacyId":7,"name":"Zyrtec","qty":5,"unitCostPrice":3})")});
    const Value mona = customer(u"c1"_s, u"منى"_s);
    const Value sami = customer(Value(42), u"سامي"_s);
    const Value oldest = saleOf(u"st1"_s, daysAgo(200), 100, 100);
    saleOf(u"st2"_s, daysAgo(70), 50, 0, mona);
    const Value samis = saleOf(u"st1"_s, daysAgo(5), 80, 0, u"42"_s);
    const Value s1 =
        db().addSupplier(withFields(Record(), {{"pharmacyId", kPid}, {"name", u"شركة الشفاء"_s}})).value("id"_L1);
    const Value s2 =
        db().addSupplier(withFields(Record(), {{"pharmacyId", kPid}, {"name", u"مستودع النور"_s}})).value("id"_L1);
    purchase(daysAgo(30), 700, 200, s1);

    // Kept as the pages and the reports keep them, then following each
    // committed change.
    ASSERT_TRUE(models::CustomerFigures::instance().books(kPid));
    ASSERT_TRUE(models::SupplierFigures::instance().books(kPid));
    auto sums = std::make_shared<ReportDaySums>(db(), kPid);
    db().onCommitted = [sums](const acc::BooksChange &c) {
        EXPECT_TRUE(sums->follow(db(), c));
        acc::AccNotifiers::instance().tellBooksChanged(c);
    };

    Value sold;
    struct Edit
    {
        const char *name;
        std::function<void()> apply;
        int owing;
        int owed;
        int dead;
    };
    const QList<Edit> edits{
        {"as read", [] {}, 2, 1, 2},
        {"a payment settles a debt", [&] { customerPayment(mona, 50, 0); }, 1, 1, 2},
        {"a sale sells a dead item on account",
         [&] { sold = saleOf(u"st2"_s, daysAgo(1), 30, 0, mona); }, 2, 1, 1},
        {"a sale paid in full", [&] { ASSERT_TRUE(db().updateSale(sold, withFields(Record(), {{"paidAmount", 30}})).isOk()); },
         1, 1, 1},
        {"a sale removed", [&] { ASSERT_TRUE(db().deleteSale(sold).isOk()); }, 1, 1, 2},
        // Dead stock counts from sixty days before now, within that day.
        {"a sale moved to the cutoff's day after it", [&] {
             ASSERT_TRUE(db().updateSale(samis, withFields(Record(), {{"date", daysAgo(60, 11)}})).isOk());
         }, 1, 1, 2},
        {"a sale moved to the cutoff's day before it", [&] {
             ASSERT_TRUE(db().updateSale(samis, withFields(Record(), {{"date", daysAgo(60, 8)}})).isOk());
         }, 1, 1, 3},
        {"a new customer buys on account",
         [&] {
             addParty(AccountingDB::kCustomers(), u"c9"_s, u"هبة"_s);
             saleOf(u"st3"_s, daysAgo(0, 8), 20, 5, u"c9"_s);
         },
         2, 1, 2},
        {"a supplier invoice on account", [&] { purchase(daysAgo(0, 8), 90, 0, s2); }, 2, 2, 2},
        {"the oldest sale dated within the sixty days",
         [&] { ASSERT_TRUE(db().updateSale(oldest, withFields(Record(), {{"date", daysAgo(3)}})).isOk()); }, 2, 2, 1},
        {"a supplier paid", [&] {
             db().addSupplierPayment(withFields(Record(), {{"pharmacyId", kPid}, {"supplierId", s1}, {"amount", 500}}));
         }, 2, 1, 1},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        edit.apply();
        const std::optional<OwingCounts> kept = keptOwingCounts(kPid, false);
        ASSERT_TRUE(kept);
        const PartyFigures whole = readPartyFigures(db(), kPid, clock_.nowMs());
        EXPECT_EQ(kept->customers, whole.customersOwing());
        EXPECT_EQ(kept->suppliers, whole.suppliersOwed());
        EXPECT_EQ(kept->customers, edit.owing);
        EXPECT_EQ(kept->suppliers, edit.owed);

        ReportContext fromKept = context();
        fromKept.daySums = sums;
        fromKept.owing = kept;
        const ReportFigures read = computeFigures(db(), context());
        const ReportFigures added = computeFigures(db(), fromKept);
        ASSERT_EQ(added.alerts.size(), read.alerts.size());
        for (qsizetype i = 0; i < read.alerts.size(); ++i)
            EXPECT_EQ(added.alerts.at(i).text, read.alerts.at(i).text);
        ASSERT_EQ(added.deadStock.has_value(), read.deadStock.has_value());
        ASSERT_TRUE(read.deadStock);
        EXPECT_EQ(added.deadStock->count, read.deadStock->count);
        EXPECT_EQ(added.deadStock->names, read.deadStock->names);
        EXPECT_EQ(added.deadStock->value, read.deadStock->value);
        EXPECT_EQ(read.deadStock->count, edit.dead);
        EXPECT_EQ(sums->firstSaleMs(), db().firstSaleMs(kPid));
    }
    (void)sami;
}

// A sale of `qty` units of a stock item without a cost of its own: the
// report reads the item's.
void saleFromStock(const QString &stockId, const QString &name, double qty, int days)
{
    Record line = withFields(Record(), {{"stockId", stockId}, {"name", name}, {"qty", qty}, {"unitPrice", 10},
                                        {"lineTotal", 10 * qty}});
    const acc::OpResult<Record> r = db().addSale(withFields(
        Record(), {{"pharmacyId", kPid}, {"date", daysAgo(days)}, {"totalAmount", 10 * qty}, {"paidAmount", 10 * qty},
                   {"items", List{line}}}));
    ASSERT_TRUE(r.isOk()) << r.msg().toStdString();
}

// Everything the overview shows, and the stock tab's counts.
QStringList overviewTexts(const ReportFigures &f, const ReportContext &ctx)
{
    QStringList out;
    for (const ReportAlert &a : f.alerts)
        out << a.text;
    const ReportTab overview = buildOverviewTab(f, ctx);
    out << tileValues(overview);
    for (const ReportTable &t : overview.tables)
        for (const QStringList &row : texts(t))
            out << row.join(u'|');
    for (const Insight &i : f.insights)
        out << i.text;
    out << tileValues(buildStockTab(db(), f, ctx)).mid(1, 3);
    return out;
}

QString expiresIn(int days)
{
    return QDate(2026, 3, 20).addDays(days).toString(Qt::ISODate);
}

// The stock index kept between computations, after each change made since
// it was read, gives the overview a fresh reading of the books gives: low
// stock, expiry, the forecast, the costs of lines without their own, the
// dead stock. A change it cannot place drops it.
TEST_F(KeptOverviewTest, KeptStockIndexGivesTheOverviewOfAFreshReadingAfterEachChange)
{
    db().accWriteAll(
        AccountingDB::kStock(),
        List{rec(R"({"id":"st1","pharmacyId":7,"name":"Panadol","qty":6,"reorderLevel":5,"unitCostPrice":4})"),
             withFields(rec(R"({"id":"st2","pharmacyId":7,"name":"Brufen","qty":40,"unitCostPrice":9})"),
                        {{"expiryDate", expiresIn(30)}}),
             withFields(rec(R"({"id":"st3","pharmacyId":7,"name":"Zyrtec","qty":8,"unitCostPrice":3})"),
                        {{"expiryDate", expiresIn(-3)}}),
             rec(R"({"id":"st4","pharmacyId":7,"name":"Voltaren","qty":12,"unitCostPrice":2})"),
             rec(R"({"id":"st9","pharmacyId":8,"name":"Other","qty":1,"unitCostPrice":1})")});
    saleFromStock(u"st4"_s, u"Voltaren"_s, 1, 90);
    saleFromStock(u"st1"_s, u"Panadol"_s, 2, 5);
    saleFromStock(u"st2"_s, u"Brufen"_s, 3, 2);
    const ReportContext plain = context(expiresIn(-9), expiresIn(0));

    KeptDaySums &kept = KeptDaySums::instance();
    kept.keep(StockIndex::read(db(), kPid), kept.mark());
    db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
    // A computation holding the index it took while a change is followed.
    const std::optional<StockIndex> held = kept.stock(kPid);
    ASSERT_TRUE(held);
    const QStringList before = overviewTexts(computeFigures(db(), plain), plain);

    const QList<std::pair<const char *, std::function<void()>>> edits{
        {"as read", [] {}},
        {"a sale of an item without its own cost", [] { saleFromStock(u"st2"_s, u"Brufen"_s, 30, 1); }},
        {"a purchase of an item held", [] { purchase(daysAgo(1), 40, 40); }},
        {"a stock write-off", [] { ASSERT_TRUE(db().writeOffStock(kPid, u"st4"_s, 12).isOk()); }},
        {"an item edited", [] {
             db().updateStockItem(u"st3"_s, withFields(Record(), {{"name", u"Zyrtec 10"_s}, {"unitCostPrice", 7},
                                                                  {"reorderLevel", 10}, {"expiryDate", expiresIn(60)}}));
         }},
        {"another pharmacy's item edited", [] { db().updateStockItem(u"st9"_s, rec(R"({"qty":0})")); }},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        edit();
        const std::optional<StockIndex> index = kept.stock(kPid);
        ASSERT_TRUE(index);
        ReportContext fromKept = plain;
        fromKept.stock = std::make_shared<const StockIndex>(*index);
        EXPECT_EQ(overviewTexts(computeFigures(db(), fromKept), fromKept),
                  overviewTexts(computeFigures(db(), plain), plain));
    }
    // The index a computation held is the books as it took them.
    ReportContext fromHeld = plain;
    fromHeld.stock = std::make_shared<const StockIndex>(*held);
    const ReportFigures heldFigures = computeFigures(db(), fromHeld);
    EXPECT_EQ(heldFigures.stock.find(u"st3"_s)->name, u"Zyrtec"_s);
    EXPECT_NE(overviewTexts(computeFigures(db(), plain), plain), before); // the edits show

    ASSERT_TRUE(db().addStockItem(rec(R"({"pharmacyId":7,"name":"Augmentin","qty":1,"unitCostPrice":5})")).isOk());
    EXPECT_FALSE(kept.stock(kPid));
}

} // namespace
