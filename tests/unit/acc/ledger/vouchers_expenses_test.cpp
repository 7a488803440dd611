/*
 * Checks how cash vouchers and operating expenses reach the books. The tests add records through
 * db() and compare what is stored with the journal, whose entries linesOf() flattens to short
 * texts. A voucher and its entry are tied by the voucher number in ref, an expense and its entry
 * by the expense id; deletion and editing are checked through that tie. Vouchers and Expenses are
 * two names for the same LedgerTest fixture.
 */
#include "ledger_fixture.h"

#include "acc/acc_error.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"

using namespace vamlor;
using namespace vamlor::test::ledger;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

namespace {

// "account:debit:credit" of each line.
QStringList linesOf(const Record &entry)
{
    // Line order is kept, so an expected list pins the debit line before the credit line as well
    // as the amounts.
    QStringList out;
    for (const Value &v : entry.value(QStringLiteral("lines")).toArray()) {
        const Record l = v.toMap();
        out << l.value(QStringLiteral("account")).toString() + u':' + js::jsStr(l.value(QStringLiteral("debit"))) +
                   u':' + js::jsStr(l.value(QStringLiteral("credit")));
    }
    return out;
}

using Vouchers = LedgerTest;

// Cash on 1010 is debited and the account named in the voucher, here 1020, is credited. The entry
// must carry the voucher's own number and date.
TEST_F(Vouchers, ReceiptOnCustomerAccountPostsCashAgainstReceivables)
{
    const Record v = db().addReceiptVoucher(
        rec(R"({"pharmacyId":7,"amountSYP":50000,"account":"1020","customerId":"c1","partyName":"سامر","note":"دفعة"})")).value();
    const QString no = v.value(QStringLiteral("voucherNo")).toString();
    EXPECT_EQ(no, QStringLiteral("RV-2026-0001"));
    EXPECT_TRUE(v.value(QStringLiteral("id")).toString().startsWith(QStringLiteral("rv")));
    const List journal = db().getJournalEntries(7);
    ASSERT_EQ(journal.size(), 1);
    const Record e = journal.first().toMap();
    EXPECT_EQ(linesOf(e), (QStringList{QStringLiteral("1010:50000:0"), QStringLiteral("1020:0:50000")}));
    EXPECT_EQ(e.value(QStringLiteral("type")), Value(QStringLiteral("receipt_voucher")));
    EXPECT_EQ(e.value(QStringLiteral("ref")), Value(no));
    EXPECT_EQ(e.value(QStringLiteral("description")).toString(),
              QStringLiteral("سند قبض #") + no + QStringLiteral(" — سامر — دفعة"));
    EXPECT_EQ(e.value(QStringLiteral("date")), v.value(QStringLiteral("date")));
    ASSERT_EQ(db().getReceiptVouchers(7).size(), 1);
    EXPECT_EQ(db().getReceiptVouchers(7).first().toMap(), v);
}

// The default account 5050 appears in the posting alone; the stored record has no account key. The
// amount arrives as text and is posted as a number. With neither party nor note the description
// ends at the voucher number.
TEST_F(Vouchers, PaymentWithoutAccountPostsOtherExpenseButStoresNoAccount)
{
    const Record v = db().addPaymentVoucher(rec(R"({"pharmacyId":7,"amountSYP":"1200.5"})")).value();
    EXPECT_EQ(v.value(QStringLiteral("voucherNo")), Value(QStringLiteral("PV-2026-0001")));
    EXPECT_FALSE(db().getPaymentVouchers(7).first().toMap().contains(QStringLiteral("account")));
    EXPECT_EQ(linesOf(db().getJournalEntries(7).first().toMap()),
              (QStringList{QStringLiteral("5050:1200.5:0"), QStringLiteral("1010:0:1200.5")}));
    EXPECT_EQ(db().getJournalEntries(7).first().toMap().value(QStringLiteral("description")).toString(),
              QStringLiteral("سند صرف #PV-2026-0001"));
}

// The record keeps the amount the books post, in cents: a party's balance,
// read from the record, and its ledger account never differ.
TEST_F(Vouchers, AmountsAreStoredAsPostedInCents)
{
    // The amount is spliced into the JSON as written, so 1200.505 arrives as a number and 10.075
    // as text. Halves go up in decimal terms: the nearest double to 10.075 lies just below the
    // half, yet 10.08 is expected.
    const struct
    {
        const char *amount;
        double cents;
    } cases[] = {{"1200.505", 1200.51}, {"\"10.075\"", 10.08}, {"14824.12185", 14824.12}, {"0.005", 0.01}};
    for (const auto &c : cases) {
        const QByteArray text = QByteArray(R"({"pharmacyId":7,"amountSYP":)") + c.amount + '}';
        const acc::OpResult<Record> v = db().addPaymentVoucher(rec(text.constData()));
        ASSERT_TRUE(v.isOk()) << c.amount;
        EXPECT_EQ(v->value(QStringLiteral("amountSYP")), Value(c.cents)) << c.amount;
        // The cases share one store, and first() is the newest voucher, so each turn reads its own
        // amount.
        EXPECT_EQ(db().getPaymentVouchers(7).first().toMap().value(QStringLiteral("amountSYP")), Value(c.cents));
        // Entries of earlier cases are still in the journal, so the right one is found by its ref.
        // With no match posted stays empty and the comparison fails.
        QStringList posted;
        for (const Value &e : db().getJournalEntries(7))
            if (e.toMap().value(QStringLiteral("ref")) == v->value(QStringLiteral("voucherNo")))
                posted = linesOf(e.toMap());
        const QString cents = js::jsNumberText(c.cents);
        EXPECT_EQ(posted, (QStringList{u"5050:"_s + cents + u":0"_s, u"1010:0:"_s + cents})) << c.amount;
    }
}

// An amount that keeps no cent is no voucher: refused, with nothing stored,
// posted or numbered.
TEST_F(Vouchers, AnAmountBelowACentIsRefused)
{
    // The whole map is compared, so a number drawn before the refusal would show even though no
    // voucher carries it.
    const Record countersBefore = db().readMap(AccountingDB::kCounters());
    for (const char *amount : {"0.004", "0", "-5", "\"x\"", "1e400"}) {
        const QByteArray text = QByteArray(R"({"pharmacyId":7,"amountSYP":)") + amount + '}';
        const acc::OpResult<Record> receipt = db().addReceiptVoucher(rec(text.constData()));
        const acc::OpResult<Record> payment = db().addPaymentVoucher(rec(text.constData()));
        EXPECT_EQ(receipt.msg(), u"أدخل مبلغًا صحيحًا"_s) << amount;
        EXPECT_EQ(payment.msg(), u"أدخل مبلغًا صحيحًا"_s) << amount;
    }
    EXPECT_TRUE(db().getReceiptVouchers(7).isEmpty());
    EXPECT_TRUE(db().getPaymentVouchers(7).isEmpty());
    EXPECT_TRUE(db().getJournalEntries(7).isEmpty());
    EXPECT_EQ(db().readMap(AccountingDB::kCounters()), countersBefore);
}

TEST_F(Vouchers, RateFromTheVoucherElseTheCurrentRate)
{
    const Record unset = db().addReceiptVoucher(rec(R"({"pharmacyId":7,"amountSYP":10,"exchangeRate":0})")).value();
    EXPECT_EQ(unset.value(QStringLiteral("exchangeRate")), Value(0));
    db().saveSettings(7, rec(R"({"usdRate":14500})"));
    // A rate that is not a number counts as not given, and the usdRate saved just above, 14500, is
    // stored in its place.
    const Record current = db().addReceiptVoucher(rec(R"({"pharmacyId":7,"amountSYP":10,"exchangeRate":"x"})")).value();
    EXPECT_EQ(current.value(QStringLiteral("exchangeRate")), Value(14500));
    const Record own = db().addReceiptVoucher(rec(R"({"pharmacyId":7,"amountSYP":10,"exchangeRate":15000.0})")).value();
    EXPECT_EQ(own.value(QStringLiteral("exchangeRate")), Value(15000)); // stored as an integer
}

TEST_F(Vouchers, OwnNumberKeptAndNoCounterUsed)
{
    const Record countersBefore = db().readMap(AccountingDB::kCounters());
    const Record v = db().addPaymentVoucher(rec(R"({"pharmacyId":7,"amountSYP":5,"voucherNo":"PV-X"})")).value();
    EXPECT_EQ(v.value(QStringLiteral("voucherNo")), Value(QStringLiteral("PV-X")));
    EXPECT_EQ(db().readMap(AccountingDB::kCounters()), countersBefore);
}

// RV-1 is used by a receipt of pharmacy 7, a receipt of pharmacy 8 and a payment of pharmacy 7. A
// deletion that looked for entries by ref alone would take all three, so pharmacy and type must
// match too.
TEST_F(Vouchers, DeleteRemovesOnlyItsOwnEntry)
{
    const Record mine = db().addReceiptVoucher(rec(R"({"pharmacyId":7,"amountSYP":100,"voucherNo":"RV-1"})")).value();
    db().addReceiptVoucher(rec(R"({"pharmacyId":8,"amountSYP":200,"voucherNo":"RV-1"})"));
    db().addPaymentVoucher(rec(R"({"pharmacyId":7,"amountSYP":300,"voucherNo":"RV-1"})"));
    db().deleteReceiptVoucher(mine.value(QStringLiteral("id")));
    EXPECT_TRUE(db().getReceiptVouchers(7).isEmpty());
    EXPECT_EQ(db().getReceiptVouchers(8).size(), 1);
    EXPECT_EQ(db().getJournalEntries(8).size(), 1);
    ASSERT_EQ(db().getJournalEntries(7).size(), 1);
    EXPECT_EQ(db().getJournalEntries(7).first().toMap().value(QStringLiteral("type")),
              Value(QStringLiteral("payment_voucher")));
    // Unknown id: nothing changes.
    db().deletePaymentVoucher(QStringLiteral("pv0"));
    EXPECT_EQ(db().getPaymentVouchers(7).size(), 1);
}

using Expenses = LedgerTest;

// An id sent by the caller, here mine, is replaced by one the store makes. The entry's ref is that
// id, so expenses sharing a caller's id would otherwise share a ref.
TEST_F(Expenses, PostsOperatingExpensePaidInCash)
{
    const Record e = db().addExpense(rec(R"({"pharmacyId":7,"amount":250000,"category":"رواتب","id":"mine"})")).value();
    EXPECT_TRUE(e.value(QStringLiteral("id")).toString().startsWith(QStringLiteral("ex")));
    const Record j = db().getJournalEntries(7).first().toMap();
    EXPECT_EQ(linesOf(j), (QStringList{QStringLiteral("5020:250000:0"), QStringLiteral("1010:0:250000")}));
    EXPECT_EQ(j.value(QStringLiteral("description")).toString(), QStringLiteral("مصروف: رواتب"));
    EXPECT_EQ(j.value(QStringLiteral("ref")), e.value(QStringLiteral("id")));
    EXPECT_EQ(j.value(QStringLiteral("type")), Value(QStringLiteral("expense")));

    db().addExpense(rec(R"({"pharmacyId":7,"amount":10})"));
    EXPECT_EQ(db().getJournalEntries(7).first().toMap().value(QStringLiteral("description")).toString(),
              QStringLiteral("مصروف تشغيلي"));
}

TEST_F(Expenses, DeletingAnExpenseTakesItsPostingWithIt)
{
    const Record rent = db().addExpense(rec(R"({"pharmacyId":7,"amount":900,"category":"إيجار"})")).value();
    db().addExpense(rec(R"({"pharmacyId":7,"amount":100})"));
    db().addExpense(rec(R"({"pharmacyId":8,"amount":900})"));
    db().deleteExpense(rent.value(QStringLiteral("id")));

    EXPECT_EQ(db().totalExpenses(7), 100);
    const Record tb = db().trialBalance(7);
    const List rows = tb.value(QStringLiteral("rows")).toArray();
    // One expense of 100 is left, so two accounts show: 1010 with the credit and 5020 with the
    // debit. A leftover of the deleted 900 would make the debit 1000.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).toMap().value(QStringLiteral("code")), Value(QStringLiteral("5020")));
    EXPECT_EQ(rows.at(1).toMap().value(QStringLiteral("debit")), Value(100));
    EXPECT_EQ(tb.value(QStringLiteral("balanced")), Value(true));
    for (const Value &v : db().accReadAll(AccountingDB::kJournal()))
        EXPECT_NE(v.toMap().value(QStringLiteral("ref")), rent.value(QStringLiteral("id")));
    EXPECT_EQ(db().getJournalEntries(8).size(), 1);
}

// The expense is kept in cents as it is posted, at adding as at editing; an
// amount that keeps no cent is refused by both, with nothing written. The
// total of the expenses is then the journal's.
TEST_F(Expenses, AmountsAreKeptAsPostedInCents)
{
    // 0.005 is stored as 0.01 and 10.005 as 10.01. The edit then turns the first into 2.68, and
    // 2.68 + 10.01 gives the 12.69 expected below.
    const Record small = db().addExpense(rec(R"({"pharmacyId":7,"amount":0.005})")).value();
    const Record odd = db().addExpense(rec(R"({"pharmacyId":7,"amount":"10.005"})")).value();
    EXPECT_EQ(small.value(QStringLiteral("amount")), Value(0.01));
    EXPECT_EQ(odd.value(QStringLiteral("amount")), Value(10.01));
    const acc::OpResult<Record> edited =
        db().updateExpense(7, small.value(QStringLiteral("id")), rec(R"({"amount":2.675})"));
    ASSERT_TRUE(edited.isOk());
    EXPECT_EQ(edited->value(QStringLiteral("amount")), Value(2.68));
    EXPECT_DOUBLE_EQ(db().totalExpenses(7), 12.69);
    // The first line of an entry is the expense's debit. Had the old 0.01 stayed in the journal
    // next to the 2.68, the sum would be 12.70.
    double posted = 0;
    for (const Value &e : db().getJournalEntries(7))
        posted += js::nb(e.toMap().value(QStringLiteral("lines")).toArray().at(0).toMap().value(QStringLiteral("debit")));
    EXPECT_DOUBLE_EQ(posted, 12.69);

    const List before = db().getExpenses(7);
    const qsizetype entries = db().getJournalEntries(7).size();
    for (const char *amount : {"0.004", "0", "\"-20\"", "\"x\""}) {
        const QByteArray text = QByteArray(R"({"pharmacyId":7,"amount":)") + amount + '}';
        EXPECT_EQ(db().addExpense(rec(text.constData())).msg(), u"أدخل مبلغًا صحيحًا"_s) << amount;
        const QByteArray patch = QByteArray(R"({"amount":)") + amount + '}';
        EXPECT_EQ(db().updateExpense(7, odd.value(QStringLiteral("id")), rec(patch.constData())).msg(),
                  u"أدخل مبلغًا صحيحًا"_s)
            << amount;
    }
    EXPECT_EQ(db().getExpenses(7), before);
    EXPECT_EQ(db().getJournalEntries(7).size(), entries);
}

// The amounts are powers of ten, so the digits of a total tell which expenses were counted: 101110
// lacks the 1 before the period and the 10000 after it. It does hold the 100000, so an expense
// whose date cannot be read is counted in the period too.
TEST_F(Expenses, PeriodCountsTheWholeLastDay)
{
    auto add = [](const QString &date, double amount) {
        Record e;
        e.insert(QStringLiteral("pharmacyId"), 7);
        e.insert(QStringLiteral("date"), date);
        e.insert(QStringLiteral("amount"), amount);
        db().addExpense(e);
    };
    add(localIso(2026, 2, 28, 23, 59, 59, 999), 1);
    add(localIso(2026, 3, 1, 0, 0), 10);
    add(localIso(2026, 3, 31, 22, 0), 100);
    add(localIso(2026, 3, 31, 23, 59, 59, 500), 1000); // the last half second of the day
    add(localIso(2026, 4, 1, 0, 0), 10000);
    add(QStringLiteral("not a date"), 100000);
    // The bounds are plain dates and both days count in full. If the last one ended at its first
    // midnight, the 100 and the 1000 would be missing.
    const Record march = rec(R"({"from":"2026-03-01","to":"2026-03-31"})");
    EXPECT_EQ(db().totalExpenses(7, march), 101110);
    EXPECT_EQ(db().totalExpenses(7), 111111);
    EXPECT_EQ(db().totalExpenses(7, rec(R"({"from":"","to":""})")), 111111);
}

} // namespace
