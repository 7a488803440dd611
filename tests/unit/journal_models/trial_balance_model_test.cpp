// The trial balance page's model: the day applied only by "تطبيق", rows and
// totals, the print's texts, and agreement with the journal register.

#include "journal_fixture.h"

#include "acc/acc_notifiers.h"
#include "models/journal/journal_register.h"
#include "models/journal/trial_balance_model.h"

namespace {

using namespace vamlor;
using namespace vamlor::test::journal;
using namespace Qt::StringLiterals;
using models::JournalRegister;
using models::TrialBalanceModel;

class TrialBalanceTest : public JournalTest<::testing::Test>
{};

TEST_F(TrialBalanceTest, NoEntriesNoRowsAndBalanced)
{
    const TrialBalanceModel m(kPid);
    const TrialBalanceModel::Result r = m.compute();
    EXPECT_TRUE(r.rows.isEmpty());
    EXPECT_EQ(TrialBalanceModel::tileTexts(r), (QStringList{u"0"_s, u"0.00"_s, u"0.00"_s, u"متوازن ✓"_s}));
}

TEST_F(TrialBalanceTest, TheDayCountsOnlyOnceApplied)
{
    post(localIso(2026, 3, 1, 9), u"sale"_s, u"S1"_s, u"بيع"_s, u"1010"_s, u"4010"_s, 100);
    post(localIso(2026, 3, 8, 23, 59), u"expense"_s, u"e1"_s, u"مصروف"_s, u"5020"_s, u"1010"_s, 100);
    post(localIso(2026, 3, 9, 0, 0), u"sale"_s, u"S2"_s, u"بيع"_s, u"1010"_s, u"9999"_s, 55);
    TrialBalanceModel m(kPid);
    m.picked = u"2026-02-28"_s;
    EXPECT_EQ(m.compute().rows.size(), 3); // picked, not applied
    m.apply();
    EXPECT_TRUE(m.compute().rows.isEmpty());
    m.picked = u"2026-03-08"_s;
    m.apply();
    const TrialBalanceModel::Result r = m.compute();
    ASSERT_EQ(r.rows.size(), 3);
    // Cash moved both ways: it stays with no balance on either side.
    EXPECT_EQ(r.rows.at(0).code, u"1010"_s);
    EXPECT_EQ(r.rows.at(0).debit, u"100.00"_s);
    EXPECT_EQ(r.rows.at(0).debitBalance, u"—"_s);
    EXPECT_EQ(r.rows.at(0).creditBalance, u"—"_s);
    EXPECT_EQ(r.rows.at(0).typeLabel, u"أصول"_s);
    EXPECT_EQ(TrialBalanceModel::tileTexts(r), (QStringList{u"3"_s, u"100.00"_s, u"100.00"_s, u"متوازن ✓"_s}));
    m.picked.clear();
    m.apply();
    // A code outside the chart counts in no row and no total.
    const TrialBalanceModel::Result all = m.compute();
    EXPECT_EQ(all.rows.size(), 3);
    EXPECT_EQ(all.totalDebit, 155);
    EXPECT_EQ(all.totalCredit, 100);
    EXPECT_FALSE(all.balanced);
}

TEST_F(TrialBalanceTest, ThePrintHoldsHeadingRowsAndTotals)
{
    post(localIso(2026, 3, 1, 9), u"sale"_s, u"S1"_s, u"بيع"_s, u"1010"_s, u"4010"_s, 12.5);
    TrialBalanceModel m(kPid);
    TrialBalanceModel::Print p = m.print(m.compute());
    EXPECT_EQ(p.title, u"ميزان المراجعة"_s);
    EXPECT_EQ(p.heading, u"⚖ ميزان المراجعة"_s);
    m.picked = u"2026-03-05"_s;
    m.apply();
    p = m.print(m.compute());
    EXPECT_EQ(p.heading, u"⚖ ميزان المراجعة — كما في \u20662026-03-05\u2069"_s);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows.at(0).at(3), u"0.00"_s);
    EXPECT_EQ(p.rows.at(0).at(4), u"12.50"_s);
    EXPECT_EQ(p.rows.at(0).at(5), u"—"_s);
    EXPECT_TRUE(p.rows.at(1).at(1).endsWith(u" (إيرادات)"_s));
    EXPECT_EQ(p.totalLine, u"الإجمالي: 12.50 ل.س — 12.50 ل.س"_s);
}

TEST_F(TrialBalanceTest, AgreesWithTheJournalsTotals)
{
    post(localIso(2026, 3, 1, 9), u"sale"_s, u"S1"_s, u"بيع"_s, u"1010"_s, u"4010"_s, 100.1);
    post(localIso(2026, 3, 2, 9), u"purchase"_s, u"P1"_s, u"شراء"_s, u"1030"_s, u"2010"_s, 33.33);
    post(localIso(2026, 3, 3, 9), u"supplier_payment"_s, u"SP"_s, u"دفعة"_s, u"2010"_s, u"1010"_s, 20);
    JournalRegister::Totals totals;
    JournalRegister(kPid).kept(QString(), &totals);
    double debit = 0;
    double credit = 0;
    for (const TrialBalanceModel::Row &r : TrialBalanceModel(kPid).compute().rows) {
        debit += r.debit.toDouble();
        credit += r.credit.toDouble();
    }
    EXPECT_NEAR(debit, totals.debit, 0.005);
    EXPECT_NEAR(credit, totals.credit, 0.005);
}

// A balance kept for the page's next opening stands only for its day and
// only until the journal changes.
TEST_F(TrialBalanceTest, AKeptBalanceHoldsUntilTheJournalChanges)
{
    db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
    const auto told = qScopeGuard([] { db().onCommitted = nullptr; });
    post(localIso(2026, 3, 1, 9), u"sale"_s, u"S1"_s, u"بيع"_s, u"1010"_s, u"4010"_s, 100);
    TrialBalanceModel m(kPid);
    const quint64 changes = TrialBalanceModel::journalChanges();
    m.keep(m.compute(), changes);
    ASSERT_TRUE(m.kept());
    EXPECT_EQ(m.kept()->rows.size(), 2);
    m.picked = u"2026-02-28"_s;
    m.apply();
    EXPECT_FALSE(m.kept()); // another day
    m.picked.clear();
    m.apply();
    ASSERT_TRUE(m.kept());
    post(localIso(2026, 3, 2, 9), u"expense"_s, u"e1"_s, u"مصروف"_s, u"5020"_s, u"1010"_s, 10);
    EXPECT_FALSE(m.kept());
    // A balance whose reading began before the change stands for nothing.
    m.keep(m.compute(), changes);
    EXPECT_FALSE(m.kept());
}

} // namespace
