/*
 * Checks how supplier purchases, returns, payments and vouchers turn into a running statement, an
 * owed amount, open invoices and exchange difference entries. Most tests seed tables through the
 * small helpers at the top and then read the results back through the database object. The
 * statement and exchange suites are table driven: each case gives its input and the rows or
 * amounts expected from it. The exchange suite records its payment through addSupplierPayment
 * instead of a helper, because the ledger entries which that call posts are what it examines. A
 * positive balance means the pharmacy owes the supplier.
 */
#include "accounts_fixture.h"

#include <ostream>
#include <string>
#include <vector>

using namespace vamlor;
using namespace vamlor::test::accounts;
using acc::AccountingDB;

namespace {

const Value kSup{QStringLiteral("sup1")};

Record purchase(const char *id, const QString &date, double total, double paid, const Value &supplier = kSup)
{
    return invoice(id, date, total, paid, "supplierId", supplier);
}
void addPurchase(const Record &r) { add(AccountingDB::kPurchases(), r); }

// A purchase return as the purchase returns operation stores it, with the
// entry it posts (AP when its purchase still owes, else CASH).
void putSupplierReturn(const char *id, const QString &date, double total, const char *purchaseId, bool toAP,
               const Value &supplier = kSup)
{
    // The stored record holds no account, so toAP shows up only in the posted entry: 2010 when the
    // return lowers the debt, 1010 when cash comes back. Both steps are needed for the statement
    // to tell the two kinds of return apart.
    Record r;
    r.insert(QStringLiteral("id"), QString::fromLatin1(id));
    r.insert(QStringLiteral("pharmacyId"), kPid);
    r.insert(QStringLiteral("purchaseId"), QString::fromLatin1(purchaseId));
    r.insert(QStringLiteral("supplierId"), supplier);
    r.insert(QStringLiteral("date"), date);
    r.insert(QStringLiteral("totalAmount"), acc::jn(total));
    r.insert(QStringLiteral("reason"), s("تلف"));
    add(AccountingDB::kPurchaseReturns(), r);
    postReturnEntry("purchase_return", id, date, toAP ? "2010" : "1010", "1030", total, true);
}
void putSupplierPayment(const char *id, const QString &date, double amount, const Value &supplier = kSup)
{
    add(AccountingDB::kSupplierPayments(), payment(id, date, amount, "supplierId", supplier));
}
void putSupplierVoucher(const char *id, const QString &date, double amount, const Value &supplier = kSup)
{
    add(AccountingDB::kPaymentVouchers(), voucher(id, date, amount, "2010", "supplierId", supplier));
}

// One statement row cut down to what the cases compare. Equality on the doubles is exact, so an
// expected balance must be the rounded figure itself, such as 0.13 and not 0.125.
struct SupplierRow {
    std::string type;
    double debit;
    double credit;
    double balance;
    bool operator==(const SupplierRow &o) const
    {
        return type == o.type && debit == o.debit && credit == o.credit && balance == o.balance;
    }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// SupplierRow. Without it a failed comparison would print raw bytes instead of the row.
void PrintTo(const SupplierRow &r, std::ostream *os)
{
    *os << "{" << r.type << " " << r.debit << " " << r.credit << " " << r.balance << "}";
}

// Keeps the order of the statement, so comparing the resulting vectors checks the sequence of rows
// as well as their contents.
std::vector<SupplierRow> supplierRowsOf(const List &statement)
{
    std::vector<SupplierRow> out;
    for (const Value &v : statement) {
        const Record r = v.toMap();
        out.push_back({r.value(QStringLiteral("type")).toString().toStdString(),
                       js::nb(r.value(QStringLiteral("debit"))), js::nb(r.value(QStringLiteral("credit"))),
                       js::nb(r.value(QStringLiteral("balance")))});
    }
    return out;
}

// Row types as the statement spells them, compared byte for byte, so the diacritics count too. In
// order they mean purchase invoice, paid at purchase, returned to supplier, refunded in cash,
// payment made, exchange difference and payment voucher.
const char *const kPurchase = "فاتورة شراء";
const char *const kPaidAtPurchase = "مدفوع عند الشراء";
const char *const kReturned = "مرتجع للمورد";
const char *const kRefunded = "مُسترَد نقدًا";
const char *const kPaid = "دفعة مسدَّدة";
const char *const kFx = "فرق صرف";
const char *const kVoucher = "سند صرف";

struct SupplierStatementCase {
    const char *name;
    // A plain function pointer, so the seeding lambdas can't capture anything. They run inside the
    // test body, once the fixture exists.
    void (*seed)();
    std::vector<SupplierRow> rows;
    // Differs from the last balance when the supplier has been overpaid: a balance of -500 gives 0
    // owed, since a credit in the pharmacy's favour is not a debt.
    double owed;
};

class SupplierStatement : public AccountsTest, public ::testing::WithParamInterface<SupplierStatementCase> {};

TEST_P(SupplierStatement, RowsAndRunningBalance)
{
    const SupplierStatementCase &c = GetParam();
    c.seed();
    EXPECT_EQ(supplierRowsOf(db().supplierStatement(kPid, kSup)), c.rows);
    // The separate balance query must agree with the last statement row. The check for empty rows
    // keeps back() from being called on an empty vector if a case expects no rows.
    EXPECT_EQ(db().supplierBalance(kPid, kSup), c.rows.empty() ? 0 : c.rows.back().balance);
    EXPECT_EQ(db().supplierOwedAmount(kPid, kSup), c.owed);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, SupplierStatement,
    ::testing::Values(
        SupplierStatementCase{"credit_purchase",
                      [] {
                          addPurchase(purchase("pu1", day(1), 1000, 0));
                          // Belongs to another supplier and must be filtered out; if it leaked in,
                          // the balance would be 1070.
                          addPurchase(purchase("pu2", day(1), 70, 0, Value(QStringLiteral("other"))));
                      },
                      {{kPurchase, 0, 1000, 1000}},
                      1000},
        SupplierStatementCase{"cash_purchase_same_date_keeps_order",
                      [] { addPurchase(purchase("pu1", day(1), 1000, 1000)); },
                      {{kPurchase, 0, 1000, 1000}, {kPaidAtPurchase, 1000, 0, 0}},
                      0},
        SupplierStatementCase{"paid_above_total_shows_the_total",
                      [] { addPurchase(purchase("pu1", day(1), 1000, 1500)); },
                      {{kPurchase, 0, 1000, 1000}, {kPaidAtPurchase, 1000, 0, 0}},
                      0},
        SupplierStatementCase{"return_booked_to_cash_is_refunded",
                      [] {
                          addPurchase(purchase("pu1", day(1), 1000, 1000));
                          // The purchase was already paid in full, so the return takes the balance
                          // from 0 to -300 and the refund row, a credit of 300, brings it back to
                          // 0.
                          putSupplierReturn("rp1", day(2), 300, "pu1", false);
                      },
                      {{kPurchase, 0, 1000, 1000},
                       {kPaidAtPurchase, 1000, 0, 0},
                       {kReturned, 300, 0, -300},
                       {kRefunded, 0, 300, 0}},
                      0},
        SupplierStatementCase{"return_booked_to_AP_lowers_the_balance",
                      [] {
                          addPurchase(purchase("pu1", day(1), 1000, 0));
                          putSupplierReturn("rp1", day(2), 300, "pu1", true);
                      },
                      {{kPurchase, 0, 1000, 1000}, {kReturned, 300, 0, 700}},
                      700},
        SupplierStatementCase{"return_without_supplier_counts_for_its_purchase",
                      [] {
                          addPurchase(purchase("pu1", day(1), 1000, 0));
                          // With a null supplier the return can be tied to this supplier only
                          // through purchaseId, by way of pu1.
                          putSupplierReturn("rp1", day(2), 300, "pu1", true, Value(nullptr));
                      },
                      {{kPurchase, 0, 1000, 1000}, {kReturned, 300, 0, 700}},
                      700},
        SupplierStatementCase{"payment_and_voucher",
                      [] {
                          addPurchase(purchase("pu1", day(1), 1000, 0));
                          putSupplierPayment("sp1", day(2), 400);
                          putSupplierVoucher("pv1", day(3), 100);
                      },
                      {{kPurchase, 0, 1000, 1000}, {kPaid, 400, 0, 600}, {kVoucher, 100, 0, 500}},
                      500},
        SupplierStatementCase{"payment_beyond_what_is_owed",
                      [] {
                          addPurchase(purchase("pu1", day(1), 1000, 0));
                          putSupplierPayment("sp1", day(2), 1500);
                      },
                      {{kPurchase, 0, 1000, 1000}, {kPaid, 1500, 0, -500}},
                      0},
        SupplierStatementCase{"credit_of_0_125_rounds_up",
                      [] { addPurchase(purchase("pu1", day(1), 0.125, 0)); },
                      {{kPurchase, 0, 0.125, 0.13}},
                      0.13},
        SupplierStatementCase{"debit_of_0_125_rounds_away_from_zero",
                      [] { putSupplierPayment("sp1", day(1), 0.125); },
                      {{kPaid, 0.125, 0, -0.13}},
                      0}),
    vamlor::test::CaseName());

TEST_F(AccountsTest, SupplierIdFormsInPaymentsAndVouchers)
{
    // The ids are stored as the number 5 and queried as the text "5". The payment lookup tells the
    // two apart while the voucher lookup matches them, and the statement follows both: it shows
    // the voucher alone, ending at -30 and not -70.
    putSupplierPayment("sp1", day(1), 40, Value(5));
    putSupplierVoucher("pv1", day(2), 30, Value(5));
    const Value textId(QStringLiteral("5"));
    EXPECT_TRUE(db().getSupplierPayments(kPid, textId).isEmpty());
    EXPECT_EQ(db().getSupplierVoucherPayments(kPid, textId).size(), 1);
    EXPECT_EQ(supplierRowsOf(db().supplierStatement(kPid, textId)), (std::vector<SupplierRow>{{kVoucher, 30, 0, -30}}));
}

TEST_F(AccountsTest, SupplierStatementRowShape)
{
    Record p = purchase("pu1", day(1), 1000, 0);
    // A number on purpose: the row's ref must come back as the text "77", taken from invoiceNo and
    // not from the id pu1.
    p.insert(QStringLiteral("invoiceNo"), 77);
    addPurchase(p);
    const Record row = db().supplierStatement(kPid, kSup).at(0).toMap();
    EXPECT_EQ(row.keys(), (QList<Value>{QStringLiteral("date"), QStringLiteral("type"), QStringLiteral("ref"),
                                        QStringLiteral("debit"), QStringLiteral("credit"), QStringLiteral("note"),
                                        QStringLiteral("balance")}));
    EXPECT_EQ(row.value(QStringLiteral("ref")), Value(QStringLiteral("77")));
    EXPECT_EQ(row.value(QStringLiteral("note")), Value(s("1 صنف")));
    EXPECT_EQ(db().supplierTotalPurchases(kPid, kSup), 1000);
}

TEST_F(AccountsTest, SupplierOpenInvoicesOldestFirst)
{
    addPurchase(purchase("old", day(1), 1000, 0));
    addPurchase(purchase("new", day(2), 500, 0));
    putSupplierPayment("sp1", day(3), 1200);
    const QList<AccountingDB::OpenInvoice> open = db().supplierOpenInvoices(kPid, kSup);
    ASSERT_EQ(open.size(), 1);
    // The payment names no invoice, so 1200 closes the 1000 of "old" and leaves 200 for "new",
    // with 500 - 200 = 300 open. Settling newest first would also leave one invoice with 300 open,
    // so it is the id that proves the order.
    EXPECT_EQ(open.at(0).document.value(QStringLiteral("id")), Value(QStringLiteral("new")));
    EXPECT_EQ(open.at(0).outstanding, 300);
}

// A pegged credit purchase of 1000 at 10000 per dollar, then a payment of 500.
struct SupplierFxCase {
    const char *name;
    // Zero means no current rate is set at all, and the expected difference is then 0.
    double currentRate;
    double diff; // positive: a loss
    bool posted;
    // Closing statement balance after the payment and any exchange row: 1000 - 500 + 100 = 600 for
    // the loss, 1000 - 500 - 100 = 400 for the gain.
    double balance;
};

class SupplierPaymentFx : public AccountsTest, public ::testing::WithParamInterface<SupplierFxCase> {};

TEST_P(SupplierPaymentFx, DifferenceIsPostedWithItsSign)
{
    const SupplierFxCase &c = GetParam();
    addPurchase(pegged(purchase("pu1", day(1), 1000, 0), 10000));
    if (c.currentRate > 0)
        setRate(c.currentRate);
    // Asked before the payment is recorded, while the full 1000 is still open. The 500 was booked
    // at 10000 per dollar, so at 12000 it costs 500 * 12000 / 10000 = 600, a loss of 100. The
    // tolerance is for rates like 10000.08, which binary doubles can't hold exactly.
    EXPECT_NEAR(db().supplierFxDiffOnSettlement(kPid, kSup, 500), c.diff, 1e-9);

    Record given;
    given.insert(QStringLiteral("pharmacyId"), kPid);
    given.insert(QStringLiteral("supplierId"), kSup);
    given.insert(QStringLiteral("amount"), 500);
    given.insert(QStringLiteral("method"), s("نقدي"));
    given.insert(QStringLiteral("date"), day(3));
    const Record stored = db().addSupplierPayment(given);
    const QString id = stored.value(QStringLiteral("id")).toString();
    EXPECT_TRUE(id.startsWith(QStringLiteral("spay")));

    // The payment entry stays at the plain 500 whatever the rate; the difference goes into an
    // entry of its own.
    const List pay = entriesOfType("supplier_payment");
    ASSERT_EQ(pay.size(), 1);
    EXPECT_EQ(pay.at(0).toMap().value(QStringLiteral("description")), Value(s("دفعة مسدّدة لمورّد")));
    EXPECT_EQ(pay.at(0).toMap().value(QStringLiteral("lines")),
              Value(List{line("2010", 500, 0), line("1010", 0, 500)}));

    const List fx = entriesOfType("fx_settlement");
    // A difference of 0.004 is computed but vanishes when rounded to two decimals, so no entry is
    // expected for it.
    ASSERT_EQ(fx.size(), c.posted ? 1 : 0);
    if (c.posted) {
        const Record e = fx.at(0).toMap();
        const double d = std::abs(c.diff);
        EXPECT_EQ(e.value(QStringLiteral("ref")), Value(id));
        // Entry amounts are positive, so the sign decides the sides: a loss debits 5040 and
        // credits 2010, raising the balance, and a gain swaps the two.
        if (c.diff > 0) {
            EXPECT_EQ(e.value(QStringLiteral("description")),
                      Value(s("خسارة فروقات صرف عند سداد مورّد (ارتفاع سعر الدولار)")));
            EXPECT_EQ(e.value(QStringLiteral("lines")), Value(List{line("5040", d, 0), line("2010", 0, d)}));
        } else {
            EXPECT_EQ(e.value(QStringLiteral("description")),
                      Value(s("ربح فروقات صرف عند سداد مورّد (انخفاض سعر الدولار)")));
            EXPECT_EQ(e.value(QStringLiteral("lines")), Value(List{line("2010", d, 0), line("5040", 0, d)}));
        }
    }
    const List rows = db().supplierStatement(kPid, kSup);
    EXPECT_EQ(js::nb(rows.last().toMap().value(QStringLiteral("balance"))), c.balance);
    if (c.posted) {
        const Record fxRow = rows.last().toMap();
        EXPECT_EQ(fxRow.value(QStringLiteral("type")), Value(s(kFx)));
        EXPECT_EQ(fxRow.value(QStringLiteral("note")),
                  Value(s(c.diff > 0 ? "خسارة فروقات صرف عند السداد" : "ربح فروقات صرف عند السداد")));
    }
}

INSTANTIATE_TEST_SUITE_P(Accounts, SupplierPaymentFx,
                         ::testing::Values(SupplierFxCase{"dollar_rose_loss", 12000, 100, true, 600},
                                           SupplierFxCase{"dollar_fell_gain", 8000, -100, true, 400},
                                           SupplierFxCase{"difference_of_0_004_not_posted", 10000.08, 0.004, false, 500},
                                           SupplierFxCase{"no_current_rate", 0, 0, false, 500}),
                         vamlor::test::CaseName());

TEST_F(AccountsTest, SupplierRecords)
{
    Record given;
    given.insert(QStringLiteral("pharmacyId"), kPid);
    given.insert(QStringLiteral("name"), QStringLiteral("Delta"));
    const Record added = db().addSupplier(given);
    const Value id = added.value(QStringLiteral("id"));
    EXPECT_TRUE(id.toString().startsWith(QStringLiteral("sup")));
    EXPECT_EQ(added.value(QStringLiteral("rating")), json(R"({"speed":3,"quality":3,"commitment":3})"));

    Record rated = given;
    rated.insert(QStringLiteral("rating"), json(R"({"speed":5,"quality":1,"commitment":2})"));
    // Gives the second supplier a different clock reading from the first.
    clock_.advanceMs(1);
    EXPECT_EQ(db().addSupplier(rated).value(QStringLiteral("rating")),
              json(R"({"speed":5,"quality":1,"commitment":2})"));

    db().updateSupplier(id, rec(R"({"phone":"0999","name":"Delta Co"})"));
    const Record updated = *db().findById(AccountingDB::kSuppliers(), id);
    EXPECT_EQ(updated.value(QStringLiteral("name")), Value(QStringLiteral("Delta Co")));
    EXPECT_EQ(updated.value(QStringLiteral("phone")), Value(QStringLiteral("0999")));
    // The update carried no rating, so this shows that fields left out of it are kept.
    EXPECT_EQ(updated.value(QStringLiteral("rating")), added.value(QStringLiteral("rating")));
    EXPECT_EQ(db().getSuppliers(kPid).size(), 2);

    // An unknown id must neither fail nor create a supplier; had it added one, the count after the
    // deletion would be 2.
    db().updateSupplier(Value(QStringLiteral("nope")), rec(R"({"name":"x"})"));
    db().deleteSupplier(id);
    EXPECT_EQ(db().getSuppliers(kPid).size(), 1);
    EXPECT_FALSE(db().findById(AccountingDB::kSuppliers(), id).has_value());
}

} // namespace
