/*
 * Checks the figures derived from stored books: the trial balance from journal entries, and sales,
 * returns, cost, profit and best sellers from stored documents. Small helpers build journal
 * entries and flatten balance rows to text, so that a whole table is compared at once. Tests that
 * need only figures write the documents straight to the store, while the one on rounding goes
 * through addSale and addSalesReturn because it also reads the journal they post. Ranges and dates
 * are in local time, and records of pharmacy 8 are mixed in where filtering matters.
 */
#include "ledger_fixture.h"

#include "core/js/js_values.h"

using namespace vamlor;
using namespace vamlor::test::ledger;
using acc::AccountingDB;

namespace {

using Totals = LedgerTest;

Record entry(const QString &date, const QString &type, std::initializer_list<Record> lines)
{
    Record e;
    e.insert(QStringLiteral("date"), date);
    e.insert(QStringLiteral("type"), type);
    List l;
    for (const Record &x : lines)
        l.append(x);
    e.insert(QStringLiteral("lines"), l);
    return e;
}

// Turns each row into "code debit/credit debitBalance/creditBalance", for example "2010 500/500
// 0/0": first the turnover on both sides, then the net balance on one side.
QStringList rowsOf(const Record &tb)
{
    QStringList out;
    for (const Value &v : tb.value(QStringLiteral("rows")).toArray()) {
        const Record r = v.toMap();
        out << r.value(QStringLiteral("code")).toString() + u' ' + js::jsStr(r.value(QStringLiteral("debit"))) +
                   u'/' + js::jsStr(r.value(QStringLiteral("credit"))) + u' ' +
                   js::jsStr(r.value(QStringLiteral("debitBalance"))) + u'/' +
                   js::jsStr(r.value(QStringLiteral("creditBalance")));
    }
    return out;
}

TEST_F(Totals, TrialBalanceOfOneSale)
{
    db().postJournalEntry(7, entry(localIso(2026, 3, 10, 12), QStringLiteral("sale"),
                                   {line("1010", 100, 0), line("4010", 0, 100)}));
    const Record tb = db().trialBalance(7);
    EXPECT_EQ(rowsOf(tb), (QStringList{QStringLiteral("1010 100/0 100/0"), QStringLiteral("4010 0/100 0/100")}));
    const Record first = tb.value(QStringLiteral("rows")).toArray().first().toMap();
    QStringList keys;
    // The order of the keys is checked as well as their names, so adding or moving a column in a
    // row breaks this test.
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        keys << it.key().toString();
    EXPECT_EQ(keys.join(u','), QStringLiteral("code,name,type,debit,credit,debitBalance,creditBalance"));
    EXPECT_EQ(first.value(QStringLiteral("name")), Value(QStringLiteral("الصندوق والبنك")));
    EXPECT_EQ(first.value(QStringLiteral("type")), Value(QStringLiteral("asset")));
    EXPECT_EQ(tb.value(QStringLiteral("totalDebitBal")), Value(100));
    EXPECT_EQ(tb.value(QStringLiteral("totalCreditBal")), Value(100));
    EXPECT_EQ(tb.value(QStringLiteral("balanced")), Value(true));
}

TEST_F(Totals, TrialBalanceRowsInChartOrderAndSettledAccountsStay)
{
    db().postJournalEntry(7, entry(localIso(2026, 3, 1), QStringLiteral("purchase"),
                                   {line("1030", 500, 0), line("2010", 0, 500)}));
    // Account 2010 now has 500 on both sides. Its balance is 0/0, but the row must stay because
    // the account has moved. Account 1010 has only a credit, so its balance shows on the credit
    // side.
    db().postJournalEntry(7, entry(localIso(2026, 3, 2), QStringLiteral("supplier_payment"),
                                   {line("2010", 500, 0), line("1010", 0, 500)}));
    // 9999 is not in the chart while 4030 is, so the visible rows carry 500 of debit balances
    // against 540 of credit.
    db().postJournalEntry(7, entry(localIso(2026, 3, 3), QStringLiteral("x"),
                                   {line("9999", 40, 0), line("4030", 0, 40)}));
    const Record tb = db().trialBalance(7);
    EXPECT_EQ(rowsOf(tb), (QStringList{QStringLiteral("1010 0/500 0/500"), QStringLiteral("1030 500/0 500/0"),
                                       QStringLiteral("2010 500/500 0/0"), QStringLiteral("4030 0/40 0/40")}));
    // The code outside the chart shows in no row, so this balance is off.
    EXPECT_EQ(tb.value(QStringLiteral("balanced")), Value(false));
}

struct ToCase {
    const char *name;
    const char *to;
    // Each of the three entries uses two accounts of its own, so the row count tells how many
    // entries were counted: two rows for each.
    int rows;
};

class TrialBalanceTo : public LedgerTest, public ::testing::WithParamInterface<ToCase> {};

TEST_P(TrialBalanceTo, CountsEntriesUpToTheEndOfTheLocalDay)
{
    // Sales on 10 March at 23:59:59.500 and on 11 March at 00:00:00.
    db().postJournalEntry(7, entry(localIso(2026, 3, 10, 23, 59, 59, 500), QStringLiteral("sale"),
                                   {line("1010", 10, 0), line("4010", 0, 10)}));
    // Half a second after the first sale but on the next local day. A bound of 10 March must take
    // the first and leave this one, giving 2 rows; a bound of 11 March takes both, giving 4.
    db().postJournalEntry(7, entry(localIso(2026, 3, 11), QStringLiteral("sale"),
                                   {line("1020", 5, 0), line("4030", 0, 5)}));
    // An entry with an unreadable date counts only when there is no bound: it makes up the last
    // two of the 6 rows and is missing from the 4 up to 11 March.
    db().postJournalEntry(7, entry(QStringLiteral("??"), QStringLiteral("sale"),
                                   {line("1030", 1, 0), line("4020", 0, 1)}));
    const Record tb = db().trialBalance(7, QString::fromLatin1(GetParam().to));
    EXPECT_EQ(tb.value(QStringLiteral("rows")).toArray().size(), GetParam().rows);
    // Holds for every bound, because an entry is counted with both of its lines or not at all.
    EXPECT_EQ(tb.value(QStringLiteral("balanced")), Value(true));
}

// An empty text means no bound, but a bound that cannot be read is not treated as empty:
// 10/03/2026 lets no entry through.
INSTANTIATE_TEST_SUITE_P(Totals, TrialBalanceTo,
                         ::testing::Values(ToCase{"all_entries", "", 6}, ToCase{"before_every_entry", "2026-03-09", 0},
                                           ToCase{"last_half_second_of_the_day", "2026-03-10", 2},
                                           ToCase{"next_midnight", "2026-03-11", 4},
                                           ToCase{"unreadable_bound", "10/03/2026", 0}),
                         vamlor::test::CaseName());

TEST_F(Totals, TrialBalanceBeforeEveryEntryIsEmptyAndBalanced)
{
    db().postJournalEntry(7, entry(localIso(2026, 3, 10), QStringLiteral("sale"),
                                   {line("1010", 10, 0), line("4010", 0, 10)}));
    const Record tb = db().trialBalance(7, QStringLiteral("2026-01-01"));
    EXPECT_TRUE(tb.value(QStringLiteral("rows")).toArray().isEmpty());
    // With no rows the totals are 0 and not missing, and 0 against 0 counts as balanced.
    EXPECT_EQ(tb.value(QStringLiteral("totalDebitBal")), Value(0));
    EXPECT_EQ(tb.value(QStringLiteral("balanced")), Value(true));
}

// Sales and returns are stored as the sales operations store them.
void putSales(const char *sales, const char *returns, const char *stock)
{
    // Writes the three lists directly, without the sales operations, so no journal entries or
    // stock changes come with them. Pass "[]" for a list the test does not need.
    db().accWriteAll(AccountingDB::kSales(), json(sales).toArray());
    db().accWriteAll(AccountingDB::kSalesReturns(), json(returns).toArray());
    db().accWriteAll(AccountingDB::kStock(), json(stock).toArray());
}

TEST_F(Totals, PeriodFiguresAndLineCosts)
{
    // Two seconds before the end of 31 March, so the upper bound "2026-03-31" must reach to the
    // end of that local day; the other date is the midnight that follows.
    const QString inRange = localIso(2026, 3, 31, 23, 59, 58);
    const QString after = localIso(2026, 4, 1);
    // The four lines of s1 cover the sources of a cost: its own unitCost, the stock item when
    // there is none, a stated 0, and a stock item that does not exist. The stated 0 must stand;
    // falling back to the stock price of 40 would add 3 x 40 = 120. The amount of s2 is text and
    // still counts.
    const QByteArray sales = QStringLiteral(R"([
      {"id":"s1","pharmacyId":7,"date":"%1","totalAmount":1000,"items":[
        {"name":"A","qty":2,"unitCost":100},
        {"name":"B","qty":1,"stockId":"st1"},
        {"name":"C","qty":3,"unitCost":0,"stockId":"st1"},
        {"name":"D","qty":1,"stockId":"gone"}]},
      {"id":"s2","pharmacyId":7,"date":"%2","totalAmount":"500","items":[{"name":"A","qty":1,"unitCost":100}]},
      {"id":"s3","pharmacyId":8,"date":"%1","totalAmount":7000,"items":[]}])")
                                 .arg(inRange, after)
                                 .toUtf8();
    // r2 has no totalAmount and must add nothing, so the returns stay at the 200 of r1.
    const QByteArray returns =
        QStringLiteral(R"([{"id":"r1","pharmacyId":7,"date":"%1","totalAmount":"200","items":[{"qty":1,"unitCost":100}]},
            {"id":"r2","pharmacyId":7,"date":"%1","items":[]}])")
            .arg(inRange)
            .toUtf8();
    // Two stock items share the id st1, with pharmacy 8's listed first. A search by id alone would
    // cost line B at 1 and not at 40.
    putSales(sales.constData(), returns.constData(),
             R"([{"id":"st1","pharmacyId":8,"unitCostPrice":1},{"id":"st1","pharmacyId":7,"unitCostPrice":40}])");
    db().addExpense(rec(R"({"pharmacyId":7,"amount":150,"date":"2026-03-05T10:00:00"})"));

    const Record march = rec(R"({"from":"2026-03-01","to":"2026-03-31"})");
    EXPECT_EQ(db().totalSales(7, march), 1000);
    // Without a range s2 joins in, 1000 + 500; the 7000 of s3 belongs to pharmacy 8 and stays out.
    EXPECT_EQ(db().totalSales(7), 1500);
    EXPECT_EQ(db().totalSalesReturns(7, march), 200);
    // 2 x 100 + 1 x 40 (its own item, not pharmacy 8's) + 3 x 0 + 1 x 0, less the return's 100.
    EXPECT_EQ(db().totalCOGS(7, march), 140);
    EXPECT_EQ(db().grossProfit(7, march), 1000 - 200 - 140);
    // 1000 - 200 - 140 leaves a gross profit of 660, and the expense of 150 brings the net to 510.
    EXPECT_EQ(db().netProfit(7, march), 1000 - 200 - 140 - 150);
}

// Each document's cost counts as the journal posts it, to the cent: three
// sales of one unit at 0.333 post 0.33 each, and the period's cost of goods
// is 0.99, not 0.999, whatever number of sales adds up the difference.
TEST_F(Totals, CostOfGoodsIsTheJournalsToTheCent)
{
    db().accWriteAll(AccountingDB::kStock(),
                     List{rec(R"({"id":"st1","pharmacyId":7,"name":"A","qty":10,"unitCostPrice":0.333})")});
    // Goes through addSale so that each sale posts its own journal entry, which is where the
    // rounding to the cent takes place.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(db().addSale(rec(R"({"pharmacyId":7,"totalAmount":1,"paidAmount":1,
                                         "items":[{"stockId":"st1","name":"A","qty":1,"unitPrice":1,
                                                   "unitCost":0.333}]})"))
                        .isOk());
    // The return rounds on its own too: 0.335 posts as 0.34, so the net cost is 0.99 - 0.34 =
    // 0.65. Rounding only the final sum, 0.999 - 0.335 = 0.664, would give 0.66.
    db().addSalesReturn(rec(R"({"pharmacyId":7,"totalAmount":1,
                                "items":[{"stockId":"st1","name":"A","qty":1,"unitCost":0.335}]})"));
    // Adds up the cost account 5010 from the journal, with credits subtracted so that the return
    // lowers it. The totals below must agree with this figure.
    double posted = 0;
    for (const Value &e : db().getJournalEntries(7))
        for (const Value &l : e.toMap().value(QStringLiteral("lines")).toArray())
            if (l.toMap().value(QStringLiteral("account")) == Value(QStringLiteral("5010")))
                posted += js::pf(l.toMap().value(QStringLiteral("debit"))) - js::pf(l.toMap().value(QStringLiteral("credit")));
    EXPECT_NEAR(posted, 0.99 - 0.34, 1e-9);
    EXPECT_NEAR(db().totalCOGS(7), 0.99 - 0.34, 1e-9);
    EXPECT_NEAR(js::pf(db().fxAwareProfitReport(7).value(QStringLiteral("cogsSYP"))), 0.99 - 0.34, 1e-9);
}

TEST_F(Totals, ProfitInBothCurrencies)
{
    // Three rates are in play: 20000 in the settings, 12500 dated 1 March, and 15000 on sale s1
    // itself. They differ so that the result shows which one was used.
    db().saveSettings(7, rec(R"({"usdRate":20000})"));
    db().accWriteAll(AccountingDB::kRates(),
                     json(QStringLiteral(R"([{"id":"fx1","pharmacyId":7,"date":"%1","rate":12500}])")
                              .arg(localIso(2026, 3, 1))
                              .toUtf8()
                              .constData())
                         .toArray());
    // s2 has no exchangeRate and must use the 12500 in force on its date. The settings' 20000
    // would give 1.25 dollars and not 2.
    const QByteArray sales = QStringLiteral(R"([
      {"id":"s1","pharmacyId":7,"date":"%1","totalAmount":150000,"exchangeRate":15000,"items":[{"qty":1,"unitCost":30000}]},
      {"id":"s2","pharmacyId":7,"date":"%1","totalAmount":25000,"items":[]}])")
                                 .arg(localIso(2026, 3, 10))
                                 .toUtf8();
    putSales(sales.constData(), "[]", "[]");
    // On account 5040 a credit is an exchange gain and a debit a loss. The two are reported
    // separately, 500 and 300, as well as net, 200.
    db().postJournalEntry(7, entry(localIso(2026, 3, 11), QStringLiteral("fx_settlement"),
                                   {line("1020", 500, 0), line("5040", 0, 500)}));
    db().postJournalEntry(7, entry(localIso(2026, 3, 12), QStringLiteral("fx_settlement"),
                                   {line("5040", 300, 0), line("2010", 0, 300)}));
    // Dated in April, so it must not enter March; otherwise the loss would be 1300.
    db().postJournalEntry(7, entry(localIso(2026, 4, 12), QStringLiteral("fx_settlement"),
                                   {line("5040", 1000, 0), line("2010", 0, 1000)}));

    const Record report = db().fxAwareProfitReport(7, rec(R"({"from":"2026-03-01","to":"2026-03-31"})"));
    QStringList keys;
    for (auto it = report.cbegin(); it != report.cend(); ++it)
        keys << it.key().toString();
    EXPECT_EQ(keys.join(u','), QStringLiteral("netSalesSYP,netSalesUSD,cogsSYP,cogsUSD,grossSYP,grossUSD,expSYP,"
                                              "expUSD,netSYP,netUSD,fxGain,fxLoss,fxNet,currentRate,usedFallbackRate"));
    EXPECT_EQ(report.value(QStringLiteral("netSalesSYP")), Value(175000));
    // 150000 / 15000 + 25000 / 12500 (the rate of its date).
    EXPECT_EQ(report.value(QStringLiteral("netSalesUSD")), Value(12));
    // The cost is converted at the rate of its own sale: 30000 / 15000 = 2.
    EXPECT_EQ(report.value(QStringLiteral("cogsUSD")), Value(2));
    EXPECT_EQ(report.value(QStringLiteral("fxGain")), Value(500));
    EXPECT_EQ(report.value(QStringLiteral("fxLoss")), Value(300));
    EXPECT_EQ(report.value(QStringLiteral("fxNet")), Value(200));
    EXPECT_EQ(report.value(QStringLiteral("currentRate")), Value(20000));
    // True because s2 did not carry its own rate, even though a dated rate was found for it.
    EXPECT_EQ(report.value(QStringLiteral("usedFallbackRate")), Value(true));
}

// With no rate on the sale, in the dated rates or in the settings, the dollar figure stays 0
// rather than using an invented rate. The flag still tells the reader that the dollar figures are
// not complete.
TEST_F(Totals, DocumentWithoutAnyRateCountsOnlyInPounds)
{
    putSales(QStringLiteral(R"([{"id":"s1","pharmacyId":7,"date":"%1","totalAmount":9000,"items":[]}])")
                 .arg(localIso(2026, 3, 10))
                 .toUtf8()
                 .constData(),
             "[]", "[]");
    const Record report = db().fxAwareProfitReport(7);
    EXPECT_EQ(report.value(QStringLiteral("netSalesSYP")), Value(9000));
    EXPECT_EQ(report.value(QStringLiteral("netSalesUSD")), Value(0));
    EXPECT_EQ(report.value(QStringLiteral("usedFallbackRate")), Value(true));
}

TEST_F(Totals, BestSellersKeepFirstSeenOrderOnTies)
{
    const QString recent = localIso(2026, 3, 14);
    const QString old = localIso(2026, 3, 1);
    // B, A and C tie at 2 and must keep this order, which is not alphabetical; the text "2" of C
    // counts as a number. F sold 100 on 1 March, before the cutoff, and would come first if that
    // sale were counted.
    const QByteArray sales = QStringLiteral(R"([
      {"id":"s1","pharmacyId":7,"date":"%1","items":[{"name":"B","qty":2},{"name":"A","qty":2},{"name":"C","qty":"2"}]},
      {"id":"s2","pharmacyId":7,"date":"%1","items":[{"name":"D","qty":1},{"name":"E","qty":1},{"name":"F","qty":0.5},
                                                   {"qty":1}]},
      {"id":"s3","pharmacyId":7,"date":"%2","items":[{"name":"F","qty":100}]}])")
                                 .arg(recent, old)
                                 .toUtf8();
    putSales(sales.constData(), "[]", "[]");
    // The cutoff is seven days before the test clock, in milliseconds. The result comes as pairs
    // of name and quantity, largest first.
    const auto top = db().topSellingProducts(7, clock_.nowMs() - 7 * 24 * 3600 * 1000LL);
    QStringList names;
    for (const auto &p : top)
        names << p.first + u'=' + js::jsStr(acc::jn(p.second));
    // The list ends at five names, so F with its recent 0.5 does not appear.
    EXPECT_EQ(names, (QStringList{QStringLiteral("B=2"), QStringLiteral("A=2"), QStringLiteral("C=2"),
                                  QStringLiteral("D=1"), QStringLiteral("E=1")}));
}

} // namespace
