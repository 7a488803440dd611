// The customers and suppliers tabs: debt aging spread over the open credit
// invoices and scaled to the real debt, the best customers and suppliers of
// the range, the key figures.

#include "report_fixture.h"

#include "models/reports/parties_tabs.h"

namespace {

using namespace vamlor;
using namespace vamlor::test::reports;

// An empty bucket list means that the customer must not appear in the aging table at all.
struct AgingCase
{
    const char *name;
    // The first bucket runs to day 30 and the last starts at day 91: in BucketEdges, ages 30, 31,
    // 90 and 91 each land in a different bucket.
    QList<int> ages;     // one unpaid credit sale of 200 per age, in days
    double payment;      // paid on account afterwards
    QStringList buckets; // the four bucket texts, then the total
};

class Aging : public ReportTest<::testing::TestWithParam<AgingCase>>
{};

// Each bucket shows its open amount times the debt divided by all open amounts. In AThirdPaid the
// invoices leave 600 open and the payment lowers the debt to 400, so each 200 becomes 200 × 400 /
// 600 = 133.33.
TEST_P(Aging, SpreadsTheRealDebtOverTheInvoicesAges)
{
    const AgingCase &c = GetParam();
    addParty(AccountingDB::kCustomers(), u"c1"_s, u"منى"_s);
    for (int age : c.ages)
        sale(daysAgo(age), 200, 0, u"c1"_s, u"منى"_s);
    // The payment goes to the customer's account and names no invoice. That is why the debt and
    // the sum of the open invoices can differ, and why scaling is needed.
    if (c.payment > 0)
        db().addCustomerPayment(withFields(Record(), {{"pharmacyId", kPid}, {"customerId", u"c1"_s},
                                                      {"amount", c.payment}, {"date", daysAgo(0)}}));
    const ReportTab tab = buildCustomersTab(db(), context());
    ASSERT_EQ(tab.tables.size(), 2);
    const ReportTable &aging = tab.tables.at(0);
    // A debt of a cent or less gives neither a row nor a foot. The test must return here, since
    // reading the first row of an empty table would be out of range.
    if (c.buckets.isEmpty()) {
        EXPECT_TRUE(aging.rows.isEmpty());
        EXPECT_FALSE(aging.foot.has_value());
        return;
    }
    ASSERT_EQ(aging.rows.size(), 1);
    EXPECT_EQ(texts(aging).at(0), QStringList{u"منى"_s} + c.buckets);
    // With a single customer the foot repeats his amounts, so the same expected texts serve for
    // both.
    EXPECT_EQ(footTexts(aging), QStringList{u"الإجمالي"_s} + c.buckets);
}

// 200 per sale: a payment lowers the debt and the buckets follow in
// proportion, whatever invoice the money was meant for.
INSTANTIATE_TEST_SUITE_P(
    Cases, Aging,
    ::testing::Values(
        AgingCase{"TwoSalesScaledToTheDebt", {10, 45}, 100,
                  {u"150.00 ل.س"_s, u"150.00 ل.س"_s, u"0.00 ل.س"_s, u"0.00 ل.س"_s, u"300.00 ل.س"_s}},
        AgingCase{"BucketEdges", {30, 31, 90, 91}, 0,
                  {u"200.00 ل.س"_s, u"200.00 ل.س"_s, u"200.00 ل.س"_s, u"200.00 ل.س"_s, u"800.00 ل.س"_s}},
        AgingCase{"AThirdPaid", {5, 70, 200}, 200,
                  {u"133.33 ل.س"_s, u"0.00 ل.س"_s, u"133.33 ل.س"_s, u"133.33 ل.س"_s, u"400.00 ل.س"_s}},
        AgingCase{"ACentIsNoDebt", {5}, 199.99, {}},
        AgingCase{"AllPaid", {5}, 200, {}}),
    [](const auto &info) { return std::string(info.param.name); });

using CustomersTab = ReportTest<>;

// The dated sale leaves 100 open and the undated one 300, so the first bucket gets a quarter of
// the debt and the last one three quarters.
TEST_F(CustomersTab, AnInvoiceWithoutAReadableDateCountsWithTheOldest)
{
    addParty(AccountingDB::kCustomers(), u"c1"_s, u"منى"_s);
    sale(daysAgo(5), 100, 0, u"c1"_s);
    // As another device may have stored it.
    db().accPrepend(AccountingDB::kSales(),
                    withFields(Record(), {{"id", u"s-x"_s}, {"pharmacyId", kPid}, {"customerId", u"c1"_s},
                                          {"date", u"غير معروف"_s}, {"totalAmount", 300}, {"paidAmount", 0},
                                          {"items", List()}}));
    // The second sale was written straight to the store, not through the usual call, so the debt
    // is read back instead of assumed. The expectations below hold for whatever amount the books
    // give.
    const double debt = db().customerDebt(kPid, u"c1"_s);
    // A debt this small would give no aging row, and the lookup of the first row below would then
    // fail.
    ASSERT_GT(debt, 0.01);
    const ReportContext ctx = context();
    const QStringList row = texts(buildCustomersTab(db(), ctx).tables.at(0)).at(0);
    EXPECT_EQ(row.at(1), ctx.money(Value(debt / 4)));
    EXPECT_EQ(row.at(4), ctx.money(Value(debt * 3 / 4)));
}

// Sales with a customer id are grouped by the id, even when the names differ: 100 + 300 = 400.
// Without an id the name is the key, giving 50 + 70 = 120, and sales with neither share the cash
// customer entry, 10 + 20 = 30.
TEST_F(CustomersTab, BestCustomersKeyedByIdOrCashName)
{
    addParty(AccountingDB::kCustomers(), u"c1"_s, u"منى"_s);
    sale(daysAgo(1), 100, 100, u"c1"_s, u"منى"_s);
    sale(daysAgo(1), 300, 300, u"c1"_s, u"اسم آخر"_s); // the newest sale comes first and names the entry
    sale(daysAgo(2), 50, 50, {}, u"أحمد"_s);
    sale(daysAgo(2), 70, 70, {}, u"أحمد"_s);
    sale(daysAgo(3), 10, 10);
    sale(daysAgo(3), 20, 20);
    sale(daysAgo(40), 999, 999, {}, u"قديم"_s); // outside the range

    // The first ten characters of the ISO time are its date, which is the form the range takes.
    const ReportTab tab = buildCustomersTab(db(), context(daysAgo(10).left(10), u"2026-03-20"_s));
    const ReportTable &best = tab.tables.at(1);
    EXPECT_EQ(best.title, u"🌟 أفضل العملاء (بالفترة المحددة)"_s);
    EXPECT_EQ(best.accessKey, best.title);
    EXPECT_EQ(texts(best), (QList<QStringList>{{u"اسم آخر"_s, u"2"_s, u"400.00 ل.س"_s},
                                               {u"أحمد"_s, u"2"_s, u"120.00 ل.س"_s},
                                               {u"عميل نقدي"_s, u"2"_s, u"30.00 ل.س"_s}}));
    // Every sale here is paid in full, so nothing is owed. The last tile counts the three entries
    // of the table, not the six sales.
    EXPECT_EQ(tileValues(tab), (QStringList{u"0.00 ل.س"_s, u"0"_s, u"3"_s}));
}

// Twelve names buy for 10 up to 21, so the highest number leads the table. The list stops at ten
// rows, but the tile still counts all twelve.
TEST_F(CustomersTab, TopTenOnlyAndTheTileCountsAll)
{
    for (int i = 0; i < 12; ++i)
        sale(daysAgo(1), 10 + i, 10 + i, {}, u"زبون %1"_s.arg(i));
    const ReportTab tab = buildCustomersTab(db(), context());
    ASSERT_EQ(tab.tables.at(1).rows.size(), 10);
    EXPECT_EQ(texts(tab.tables.at(1)).at(0).at(0), u"زبون 11"_s);
    EXPECT_EQ(tileValues(tab).at(2), u"12"_s);
}

// The books stay in pounds and only the display changes: 24000 at a rate of 12000 reads $2.00. At
// 100 days old, the sale falls in the last bucket.
TEST_F(CustomersTab, DollarsWhenARateIsSet)
{
    addParty(AccountingDB::kCustomers(), u"c1"_s, u"منى"_s);
    sale(daysAgo(100), 24000, 0, u"c1"_s);
    ReportContext ctx = context();
    ctx.currency = u"USD"_s;
    ctx.rate = 12000;
    const ReportTable aging = buildCustomersTab(db(), ctx).tables.at(0);
    EXPECT_EQ(texts(aging).at(0), (QStringList{u"منى"_s, u"$0.00"_s, u"$0.00"_s, u"$0.00"_s, u"$2.00"_s, u"$2.00"_s}));
    // The old debt shows red and bold; an empty bucket keeps the grid's colour.
    EXPECT_EQ(aging.rows.at(0).at(4).color, std::optional<Argb>(0xFFD32F2F));
    EXPECT_EQ(aging.rows.at(0).at(4).weight, std::optional<int>(700));
    EXPECT_FALSE(aging.rows.at(0).at(3).color.has_value());
}

using SuppliersTab = ReportTest<>;

TEST_F(SuppliersTab, OwedAndBusinessPerSupplierAndTheMostBoughtFrom)
{
    // The store assigns the supplier's id, so it is read back from the saved record to link the
    // purchases to it.
    const Value s1 = db().addSupplier(withFields(Record(), {{"pharmacyId", kPid}, {"name", u"شركة الشفاء"_s}}))
                         .value("id"_L1);
    const Value s2 = db().addSupplier(withFields(Record(), {{"pharmacyId", kPid}, {"name", u"مستودع النور"_s}}))
                         .value("id"_L1);
    purchase(daysAgo(1), 500, 200, s1, u"شركة الشفاء"_s);
    purchase(daysAgo(2), 100, 100, s2, u"مستودع النور"_s);
    // A purchase without a supplier adds no row to the table of all suppliers, but gets an entry
    // of its own among those most bought from.
    purchase(daysAgo(3), 40, 40);
    // Sixty days back is before the range. It counts in the first table, 100 + 1000 = 1100, but
    // not in the second, where this supplier has only 100.
    purchase(daysAgo(60), 1000, 1000, s2, u"مستودع النور"_s);

    const ReportTab tab = buildSuppliersTab(db(), context(u"2026-03-01"_s, u"2026-03-20"_s));
    ASSERT_EQ(tab.tables.size(), 2);
    const ReportTable &all = tab.tables.at(0);
    // Both suppliers in stored order (newest first), whatever the range.
    const QList<QStringList> rows = texts(all);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0), (QStringList{u"مستودع النور"_s, u"1100.00 ل.س"_s, u"0.00 ل.س"_s}));
    EXPECT_EQ(rows.at(1), (QStringList{u"شركة الشفاء"_s, u"500.00 ل.س"_s, u"300.00 ل.س"_s}));
    // A zero owed keeps the default colour. Only an amount still owed, here 500 - 200 = 300, is
    // shown in red.
    EXPECT_FALSE(all.rows.at(0).at(2).color.has_value());
    EXPECT_EQ(all.rows.at(1).at(2).color, std::optional<Argb>(0xFFD32F2F));

    EXPECT_EQ(texts(tab.tables.at(1)), (QList<QStringList>{{u"شركة الشفاء"_s, u"1"_s, u"500.00 ل.س"_s},
                                                           {u"مستودع النور"_s, u"1"_s, u"100.00 ل.س"_s},
                                                           {u"غير محدد"_s, u"1"_s, u"40.00 ل.س"_s}}));
    EXPECT_EQ(tileValues(tab), (QStringList{u"300.00 ل.س"_s, u"1"_s}));
}

// Both tables are present even without rows, each with its own text: one says there are no
// suppliers yet, the other that the period has no data.
TEST_F(SuppliersTab, EmptyBooksShowTheEmptyTexts)
{
    const ReportTab tab = buildSuppliersTab(db(), context());
    EXPECT_TRUE(tab.tables.at(0).rows.isEmpty());
    EXPECT_EQ(tab.tables.at(0).emptyText, u"لا يوجد موردون بعد"_s);
    EXPECT_EQ(tab.tables.at(1).emptyText, u"لا توجد بيانات ضمن هذه الفترة"_s);
    EXPECT_EQ(tileValues(tab), (QStringList{u"0.00 ل.س"_s, u"0"_s}));
}

} // namespace
