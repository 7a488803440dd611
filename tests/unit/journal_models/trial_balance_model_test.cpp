// The trial balance page's model: the day applied only by "تطبيق", rows and
// totals, the print's texts, and agreement with the journal register.

#include "journal_fixture.h"

#include "acc/acc_notifiers.h"
#include "models/journal/journal_balance.h"
#include "models/journal/journal_digest.h"
#include "models/providers/pharmacy_session_provider.h"
#include "support/pool_hold.h"
#include "support/settle.h"
#include "models/journal/journal_register.h"
#include "models/journal/trial_balance_model.h"

namespace {

using namespace vamlor;
using namespace vamlor::test::journal;
using namespace Qt::StringLiterals;
using models::JournalRegister;
using models::TrialBalanceModel;

// Adds no seeding of its own, so each test starts from empty books and its expected rows and sums
// come only from the entries it posts.
class TrialBalanceTest : public JournalTest<::testing::Test>
{};

TEST_F(TrialBalanceTest, NoEntriesNoRowsAndBalanced)
{
    const TrialBalanceModel m(kPid);
    const TrialBalanceModel::Result r = m.compute();
    EXPECT_TRUE(r.rows.isEmpty());
    // Zero against zero counts as balanced, so an empty journal shows the balanced text and not a
    // dash.
    EXPECT_EQ(TrialBalanceModel::tileTexts(r), (QStringList{u"0"_s, u"0.00"_s, u"0.00"_s, u"متوازن ✓"_s}));
}

TEST_F(TrialBalanceTest, TheDayCountsOnlyOnceApplied)
{
    post(localIso(2026, 3, 1, 9), u"sale"_s, u"S1"_s, u"بيع"_s, u"1010"_s, u"4010"_s, 100);
    // This entry and the next stand on either side of midnight, local time. With 8 March applied,
    // the one at 23:59 must count and the one at 00:00 on 9 March must not.
    post(localIso(2026, 3, 8, 23, 59), u"expense"_s, u"e1"_s, u"مصروف"_s, u"5020"_s, u"1010"_s, 100);
    post(localIso(2026, 3, 9, 0, 0), u"sale"_s, u"S2"_s, u"بيع"_s, u"1010"_s, u"9999"_s, 55);
    TrialBalanceModel m(kPid);
    m.picked = u"2026-02-28"_s;
    // All three entries are still read, though the picked day precedes them. They give rows for
    // 1010, 4010 and 5020, and none for 9999.
    EXPECT_EQ(m.compute().rows.size(), 3); // picked, not applied
    m.apply();
    EXPECT_TRUE(m.compute().rows.isEmpty());
    m.picked = u"2026-03-08"_s;
    m.apply();
    const TrialBalanceModel::Result r = m.compute();
    ASSERT_EQ(r.rows.size(), 3);
    // Cash moved both ways: it stays with no balance on either side.
    EXPECT_EQ(r.rows.at(0).code, u"1010"_s);
    // The debit column shows what moved, the balance columns what is left. Cash took 100 in and
    // gave 100 out, so its debit reads 100.00 while both balances net to zero and show a dash.
    EXPECT_EQ(r.rows.at(0).debit, u"100.00"_s);
    EXPECT_EQ(r.rows.at(0).debitBalance, u"—"_s);
    EXPECT_EQ(r.rows.at(0).creditBalance, u"—"_s);
    EXPECT_EQ(r.rows.at(0).typeLabel, u"أصول"_s);
    EXPECT_EQ(TrialBalanceModel::tileTexts(r), (QStringList{u"3"_s, u"100.00"_s, u"100.00"_s, u"متوازن ✓"_s}));
    // Clearing the day also needs apply() before the balance runs over all time again.
    m.picked.clear();
    m.apply();
    // A code outside the chart counts in no row and no total.
    const TrialBalanceModel::Result all = m.compute();
    EXPECT_EQ(all.rows.size(), 3);
    // The totals add up the balance columns, not the movements. Cash has 155 debit less 100
    // credit, so 55, and 5020 adds 100, which makes 155. The credit side holds only the 100 of
    // 4010, because the 55 credited to 9999 is left out, so the two sides differ.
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
    // The date stands between U+2066 and U+2069, the left-to-right isolate and its end, so that it
    // keeps its order of digits inside the right-to-left heading. Both characters are part of the
    // expected text.
    EXPECT_EQ(p.heading, u"⚖ ميزان المراجعة — كما في \u20662026-03-05\u2069"_s);
    ASSERT_EQ(p.rows.size(), 2);
    // A movement of zero prints as 0.00, while a balance of zero prints as a dash. Cash with 12.50
    // debited shows both cases in one row.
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
    // Sums the movement columns, since the register's totals count every line of every entry.
    // Those give 100.1 + 33.33 + 20 = 153.43 a side. The balances would not agree: cash nets to
    // 80.10, and with 33.33 on 1030 the debit side is only 113.43.
    for (const TrialBalanceModel::Row &r : TrialBalanceModel(kPid).compute().rows) {
        debit += r.debit.toDouble();
        credit += r.credit.toDouble();
    }
    // The rows carry text rounded to two decimals, so the sums are compared within half a cent and
    // not exactly.
    EXPECT_NEAR(debit, totals.debit, 0.005);
    EXPECT_NEAR(credit, totals.credit, 0.005);
}

// A balance up to a day kept for the page's next opening stands only for
// its day and only until the journal changes.
TEST_F(TrialBalanceTest, AKeptBalanceHoldsUntilTheJournalChanges)
{
    db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
    // A failed ASSERT returns from the test at once, so the hook is cleared by a guard and not by
    // a last line that might never run.
    const auto told = qScopeGuard([] { db().onCommitted = nullptr; });
    post(localIso(2026, 3, 1, 9), u"sale"_s, u"S1"_s, u"بيع"_s, u"1010"_s, u"4010"_s, 100);
    TrialBalanceModel m(kPid);
    m.picked = u"2026-03-05"_s;
    m.apply();
    // Taken before the balance is computed. A change landing in between then makes the kept
    // balance out of date, where a count taken afterwards would let an old balance pass for a
    // current one.
    const quint64 changes = TrialBalanceModel::journalChanges();
    m.keep(m.compute(), changes);
    ASSERT_TRUE(m.kept());
    EXPECT_EQ(m.kept()->rows.size(), 2);
    m.picked = u"2026-02-28"_s;
    m.apply();
    EXPECT_FALSE(m.kept()); // another day
    m.picked = u"2026-03-05"_s;
    m.apply();
    // Looking at another day did not drop the balance kept for 5 March.
    ASSERT_TRUE(m.kept());
    post(localIso(2026, 3, 2, 9), u"expense"_s, u"e1"_s, u"مصروف"_s, u"5020"_s, u"1010"_s, 10);
    EXPECT_FALSE(m.kept());
    // A balance whose reading began before the change stands for nothing.
    m.keep(m.compute(), changes);
    EXPECT_FALSE(m.kept());
}

// The balance of all time comes from sums kept for the process: a change
// that adds entries (a posting, a sale, a voucher) is followed at once, any
// other has them read again, and either way they give, to the last bit, what
// a walk over the journal gives.
TEST_F(TrialBalanceTest, TheKeptSumsFollowEveryChangeOfTheJournal)
{
    models::JournalBalance &balance = models::JournalBalance::instance();
    // The sums belong to the process and not to the test, so any left by an earlier test are
    // dropped before the first reading.
    balance.forget();
    balance.setReadHereForTests(0); // every reading on the pool, as at a year of books
    db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
    const auto told = qScopeGuard([&balance] {
        db().onCommitted = nullptr;
        balance.setReadHereForTests(models::JournalDigest::kReadHere);
        balance.forget();
    });
    // What the page shows of a balance, and its totals to the last bit.
    const auto shown = [](const TrialBalanceModel::Result &r) {
        QStringList out = TrialBalanceModel::tileTexts(r);
        // Seventeen significant digits tell any two doubles apart. The tiles round to cents and
        // would hide a difference such as 0.3 against 0.30000000000000004, which adding in another
        // order can cause.
        out << QString::number(r.totalDebit, 'g', 17) << QString::number(r.totalCredit, 'g', 17);
        for (const TrialBalanceModel::Row &row : r.rows)
            out << row.code << row.debit << row.credit << row.debitBalance << row.creditBalance;
        return out;
    };
    // Posts one sale split over two debits, cash and 1020, against a single credit to 4010 of
    // their sum, a shape the two-line post() cannot make.
    const auto postThreeLines = [](const QString &ref, double cash, double owed) {
        Record entry;
        entry.insert(u"date"_s, localIso(2026, 3, 4, 9));
        entry.insert(u"type"_s, u"sale"_s);
        entry.insert(u"ref"_s, ref);
        List lines;
        for (const auto &[account, debit, credit] : {std::tuple{u"1010"_s, cash, 0.0}, std::tuple{u"1020"_s, owed, 0.0},
                                                     std::tuple{u"4010"_s, 0.0, cash + owed}}) {
            Record l;
            l.insert(u"account"_s, account);
            l.insert(u"debit"_s, debit);
            l.insert(u"credit"_s, credit);
            lines.append(l);
        }
        entry.insert(u"lines"_s, lines);
        db().postJournalEntry(kPid, entry);
    };
    post(localIso(2026, 3, 1, 9), u"sale"_s, u"S1"_s, u"بيع"_s, u"1010"_s, u"4010"_s, 0.1);
    TrialBalanceModel m(kPid);
    EXPECT_FALSE(m.kept()); // being read
    // The steps begin only when sums are held, so that the first of them tests adding to kept sums
    // and not a first reading.
    ASSERT_TRUE(test::spinUntil([&m] { return m.kept().has_value(); }));
    // Filled with ids by the steps that record the voucher and the expense, and read by later
    // steps that edit or delete them. Those steps must therefore stay in this order.
    Value voucher;
    Value expense;
    struct Step
    {
        const char *name;
        // True when kept() must answer right after the step, with no wait. False when the sums may
        // first be read again on the pool.
        bool followed;
        // Returns void, which ASSERT_TRUE needs inside a lambda. A failure there ends only that
        // step, and the loop below goes on.
        std::function<void()> run;
    };
    const std::vector<Step> steps{
        {"posted", true,
         [] { post(localIso(2026, 3, 2, 9), u"sale"_s, u"S2"_s, u"بيع"_s, u"1010"_s, u"4010"_s, 0.2); }},
        {"three lines", true, [&] { postThreeLines(u"S3"_s, 0.7, 10.3); }},
        {"sale", true,
         [] {
             Record sale;
             sale.insert(u"pharmacyId"_s, kPid);
             sale.insert(u"totalAmount"_s, 4.4);
             sale.insert(u"paidAmount"_s, 4.4);
             sale.insert(u"items"_s, List());
             ASSERT_TRUE(db().addSale(sale).isOk());
         }},
        {"receipt voucher", true,
         [&] {
             Record v;
             v.insert(u"pharmacyId"_s, kPid);
             v.insert(u"amountSYP"_s, 33.33);
             voucher = db().addReceiptVoucher(v).value().value(u"id"_s);
         }},
        {"expense", true,
         [&] {
             Record e;
             e.insert(u"pharmacyId"_s, kPid);
             e.insert(u"category"_s, u"كهرباء"_s);
             e.insert(u"amount"_s, 12.1);
             e.insert(u"date"_s, u"2026-03-05"_s);
             expense = db().addExpense(e).value().value(u"id"_s);
         }},
        {"other pharmacy's", true,
         [] {
             Record entry = entriesOf(u"S1"_s).first().record();
             // The copy goes in without the id of S1, as an entry of pharmacy 8. The balance of
             // pharmacy 7 must stay as it was and stay at hand.
             entry.remove(u"id"_s);
             db().postJournalEntry(8, entry);
         }},
        {"expense edited", false,
         [&] {
             Record patch;
             patch.insert(u"amount"_s, 7.9);
             ASSERT_TRUE(db().updateExpense(kPid, expense, patch).isOk());
         }},
        {"entry replaced", false,
         [] {
             Record entry = entriesOf(u"S2"_s).first().record();
             List lines = entry.value(u"lines"_s).toArray();
             for (qsizetype i = 0; i < lines.size(); ++i) {
                 Record line = lines.at(i).toMap();
                 // Moves the debit of 0.2 from cash to 1020 and leaves the amounts alone. The
                 // totals alone could miss this, so the comparison also covers the rows.
                 line.insert(u"account"_s, line.value(u"account"_s) == Value(u"1010"_s) ? u"1020"_s : u"4010"_s);
                 lines[i] = Value(line);
             }
             entry.insert(u"lines"_s, lines);
             db().replaceJournalByRef(kPid, u"S2"_s, {u"sale"_s}, {entry});
         }},
        {"voucher deleted", false, [&] { db().deleteReceiptVoucher(voucher); }},
        {"three lines reversed", false, [] { db().reverseJournalByRef(kPid, u"S3"_s, u"sale"_s); }},
        {"expense deleted", false, [&] { db().deleteExpense(expense); }},
        {"journal written whole", false,
         [] {
             List journal = db().accReadAll(acc::CollectionKeys::kJournal());
             journal.removeLast();
             AccountingDB::Operation op(db());
             db().accWriteAll(acc::CollectionKeys::kJournal(), journal);
         }},
        {"posted after", true, [&] { postThreeLines(u"S4"_s, 1.25, 2.5); }},
    };
    for (const Step &step : steps) {
        step.run();
        if (!step.followed)
            ASSERT_TRUE(test::spinUntil([&m] { return m.kept().has_value(); })) << step.name;
        // Held in a variable so that the check and the comparison look at the same answer.
        const std::optional<TrialBalanceModel::Result> kept = m.kept();
        ASSERT_TRUE(kept) << step.name;
        EXPECT_EQ(shown(*kept), shown(m.compute())) << step.name;
    }
    // Makes sure the comparisons above did not merely match one empty balance with another.
    EXPECT_FALSE(m.compute().rows.isEmpty());
}

// Once start-up tells that it built the counter's search, the balance of the
// session's pharmacy is read on the pool before anyone opens the page, a
// posting made while it was read included.
TEST_F(TrialBalanceTest, TheBalanceIsReadAheadOnceTheCounterIsWarm)
{
    models::JournalBalance &balance = models::JournalBalance::instance();
    balance.forget();
    balance.setReadHereForTests(0);
    auth::Pharmacy pharmacy;
    pharmacy.id = js::jsStr(kPid);
    models::pharmacySessionProvider().set(pharmacy);
    db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
    const auto restore = qScopeGuard([&balance] {
        db().onCommitted = nullptr;
        models::pharmacySessionProvider().set(std::nullopt);
        balance.setReadHereForTests(models::JournalDigest::kReadHere);
        balance.forget();
    });
    post(localIso(2026, 3, 1, 9), u"sale"_s, u"S1"_s, u"بيع"_s, u"1010"_s, u"4010"_s, 100.1);
    // Called before counterWarm is emitted, since a Qt signal is not repeated for those who start
    // listening later.
    models::JournalDigest::readAfterStartUp();
    // Counts finished readings by signal instead of polling kept(), because asking kept() can
    // itself start a reading and would hide that none was made ahead.
    int read = 0;
    const QMetaObject::Connection counted =
        QObject::connect(&balance, &models::JournalBalance::sumsRead, [&read] { ++read; });
    // Guards unwind in reverse order, so the connection, whose lambda refers to the local counter,
    // is cut before the other guard resets the balance.
    const auto disconnect = qScopeGuard([counted] { QObject::disconnect(counted); });
    {
        // Keeps the pool busy for this block, so the expense is posted while the reading asked for
        // by counterWarm is still under way.
        test::PoolHold hold(async::aheadPool());
        Q_EMIT acc::AccNotifiers::instance().counterWarm();
        post(localIso(2026, 3, 2, 9), u"expense"_s, u"e1"_s, u"مصروف"_s, u"5020"_s, u"1010"_s, 0.35);
    }
    ASSERT_TRUE(test::spinUntil([&read] { return read > 0; }));
    const TrialBalanceModel m(kPid);
    const std::optional<TrialBalanceModel::Result> kept = m.kept();
    ASSERT_TRUE(kept);
    // The sale alone would give two rows, 1010 and 4010. The third, 5020, comes only from the
    // expense posted during the reading.
    EXPECT_EQ(kept->rows.size(), 3);
    EXPECT_EQ(TrialBalanceModel::tileTexts(*kept), TrialBalanceModel::tileTexts(m.compute()));
}

} // namespace
