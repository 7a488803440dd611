#include "ledger_fixture.h"

#include "acc/acc_error.h"
#include "core/js/js_values.h"

using namespace vamlor;
using namespace vamlor::test::ledger;
using acc::AccountingDB;

namespace {

// "account:debit:credit" of each line.
QStringList linesOf(const Record &entry)
{
    QStringList out;
    for (const Value &v : entry.value(QStringLiteral("lines")).toArray()) {
        const Record l = v.toMap();
        out << l.value(QStringLiteral("account")).toString() + u':' + js::jsStr(l.value(QStringLiteral("debit"))) +
                   u':' + js::jsStr(l.value(QStringLiteral("credit")));
    }
    return out;
}

using Vouchers = LedgerTest;

TEST_F(Vouchers, ReceiptOnCustomerAccountPostsCashAgainstReceivables)
{
    const Record v = db().addReceiptVoucher(
        rec(R"({"pharmacyId":7,"amountSYP":50000,"account":"1020","customerId":"c1","partyName":"سامر","note":"دفعة"})"));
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

TEST_F(Vouchers, PaymentWithoutAccountPostsOtherExpenseButStoresNoAccount)
{
    const Record v = db().addPaymentVoucher(rec(R"({"pharmacyId":7,"amountSYP":"1200.5"})"));
    EXPECT_EQ(v.value(QStringLiteral("voucherNo")), Value(QStringLiteral("PV-2026-0001")));
    EXPECT_FALSE(db().getPaymentVouchers(7).first().toMap().contains(QStringLiteral("account")));
    EXPECT_EQ(linesOf(db().getJournalEntries(7).first().toMap()),
              (QStringList{QStringLiteral("5050:1200.5:0"), QStringLiteral("1010:0:1200.5")}));
    EXPECT_EQ(db().getJournalEntries(7).first().toMap().value(QStringLiteral("description")).toString(),
              QStringLiteral("سند صرف #PV-2026-0001"));
}

// The record keeps the amount given; the books post it in cents, as every
// amount, and one that keeps no cent posts nothing.
TEST_F(Vouchers, AmountsArePostedInCents)
{
    const struct
    {
        const char *amount;
        QStringList lines;
    } cases[] = {
        {"1200.505", {QStringLiteral("5050:1200.51:0"), QStringLiteral("1010:0:1200.51")}},
        {"\"10.075\"", {QStringLiteral("5050:10.08:0"), QStringLiteral("1010:0:10.08")}},
        {"0.004", {}},
    };
    for (const auto &c : cases) {
        const QByteArray text = QByteArray(R"({"pharmacyId":7,"amountSYP":)") + c.amount + '}';
        const Record v = db().addPaymentVoucher(rec(text.constData()));
        EXPECT_EQ(v.value(QStringLiteral("amountSYP")), json(c.amount)) << c.amount;
        QStringList posted;
        for (const Value &e : db().getJournalEntries(7))
            if (e.toMap().value(QStringLiteral("ref")) == v.value(QStringLiteral("voucherNo")))
                posted = linesOf(e.toMap());
        EXPECT_EQ(posted, c.lines) << c.amount;
    }
}

TEST_F(Vouchers, RateFromTheVoucherElseTheCurrentRate)
{
    const Record unset = db().addReceiptVoucher(rec(R"({"pharmacyId":7,"amountSYP":10,"exchangeRate":0})"));
    EXPECT_EQ(unset.value(QStringLiteral("exchangeRate")), Value(0));
    db().saveSettings(7, rec(R"({"usdRate":14500})"));
    const Record current = db().addReceiptVoucher(rec(R"({"pharmacyId":7,"amountSYP":10,"exchangeRate":"x"})"));
    EXPECT_EQ(current.value(QStringLiteral("exchangeRate")), Value(14500));
    const Record own = db().addReceiptVoucher(rec(R"({"pharmacyId":7,"amountSYP":10,"exchangeRate":15000.0})"));
    EXPECT_EQ(own.value(QStringLiteral("exchangeRate")), Value(15000)); // stored as an integer
}

TEST_F(Vouchers, OwnNumberKeptAndNoCounterUsed)
{
    const Record countersBefore = db().readMap(AccountingDB::kCounters());
    const Record v = db().addPaymentVoucher(rec(R"({"pharmacyId":7,"amountSYP":5,"voucherNo":"PV-X"})"));
    EXPECT_EQ(v.value(QStringLiteral("voucherNo")), Value(QStringLiteral("PV-X")));
    EXPECT_EQ(db().readMap(AccountingDB::kCounters()), countersBefore);
}

TEST_F(Vouchers, ZeroAmountStoredWithoutEntry)
{
    db().addReceiptVoucher(rec(R"({"pharmacyId":7,"amountSYP":0})"));
    db().addPaymentVoucher(rec(R"({"pharmacyId":7,"amountSYP":-5})"));
    EXPECT_EQ(db().getReceiptVouchers(7).size(), 1);
    EXPECT_EQ(db().getPaymentVouchers(7).size(), 1);
    EXPECT_TRUE(db().getJournalEntries(7).isEmpty());
}

TEST_F(Vouchers, DeleteRemovesOnlyItsOwnEntry)
{
    const Record mine = db().addReceiptVoucher(rec(R"({"pharmacyId":7,"amountSYP":100,"voucherNo":"RV-1"})"));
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

TEST_F(Expenses, PostsOperatingExpensePaidInCash)
{
    const Record e = db().addExpense(rec(R"({"pharmacyId":7,"amount":250000,"category":"رواتب","id":"mine"})"));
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
    const Record rent = db().addExpense(rec(R"({"pharmacyId":7,"amount":900,"category":"إيجار"})"));
    db().addExpense(rec(R"({"pharmacyId":7,"amount":100})"));
    db().addExpense(rec(R"({"pharmacyId":8,"amount":900})"));
    db().deleteExpense(rent.value(QStringLiteral("id")));

    EXPECT_EQ(db().totalExpenses(7), 100);
    const Record tb = db().trialBalance(7);
    const List rows = tb.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).toMap().value(QStringLiteral("code")), Value(QStringLiteral("5020")));
    EXPECT_EQ(rows.at(1).toMap().value(QStringLiteral("debit")), Value(100));
    EXPECT_EQ(tb.value(QStringLiteral("balanced")), Value(true));
    for (const Value &v : db().accReadAll(AccountingDB::kJournal()))
        EXPECT_NE(v.toMap().value(QStringLiteral("ref")), rent.value(QStringLiteral("id")));
    EXPECT_EQ(db().getJournalEntries(8).size(), 1);
}

TEST_F(Expenses, ZeroAmountCountsInTotalsWithoutEntry)
{
    db().addExpense(rec(R"({"pharmacyId":7,"amount":"0"})"));
    db().addExpense(rec(R"({"pharmacyId":7,"amount":"-20"})"));
    EXPECT_TRUE(db().getJournalEntries(7).isEmpty());
    EXPECT_EQ(db().totalExpenses(7), -20);
}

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
    const Record march = rec(R"({"from":"2026-03-01","to":"2026-03-31"})");
    EXPECT_EQ(db().totalExpenses(7, march), 101110);
    EXPECT_EQ(db().totalExpenses(7), 111111);
    EXPECT_EQ(db().totalExpenses(7, rec(R"({"from":"","to":""})")), 111111);
}

} // namespace
