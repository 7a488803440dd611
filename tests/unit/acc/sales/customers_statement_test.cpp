/*
 * Checks a customer's account as read from his sales, returns, payments, vouchers and exchange
 * differences. The statement is the reference: its last running balance must equal
 * customerBalance, the map of PartyLedger::customerBalances and, where the entries are posted, the
 * receivables account 1020. The tables pair a seed function with the expected rows or open
 * invoices, so a case seeds the store and then reads it back. Later tests cover ids stored as
 * number or text, sums that round on the way, and records of another pharmacy, which must stay
 * out.
 */
#include "accounts_fixture.h"
#include "acc/party_ledger.h"

#include <QSet>

#include <cmath>

#include <ostream>
#include <string>
#include <vector>

using namespace vamlor;
using namespace vamlor::test::accounts;
using acc::AccountingDB;

namespace {

const Value kStatementCust{QStringLiteral("c1")};

// A `paid` above 0 gives the sale a second row in the statement, for the part settled at once.
Record sale(const char *id, const QString &date, double total, double paid, const Value &customer = kStatementCust)
{
    return invoice(id, date, total, paid, "customerId", customer);
}

// The return points to its sale by saleId. Where no entry was posted, what that sale still owes
// decides whether the return lowers the debt.
Record salesReturn(const char *id, const QString &date, double total, const char *saleId,
                   const Value &customer = kStatementCust)
{
    Record r;
    r.insert(QStringLiteral("id"), QString::fromLatin1(id));
    r.insert(QStringLiteral("pharmacyId"), kPid);
    r.insert(QStringLiteral("customerId"), customer);
    r.insert(QStringLiteral("saleId"), QString::fromLatin1(saleId));
    r.insert(QStringLiteral("date"), date);
    r.insert(QStringLiteral("totalAmount"), acc::jn(total));
    r.insert(QStringLiteral("reason"), QStringLiteral("تالف"));
    return r;
}

// These adders write documents alone. A case that depends on a posting has to add the entry as
// well, with returnEntry or postTwoLineEntry.
void addSale(const Record &r) { add(AccountingDB::kSales(), r); }
void addReturn(const Record &r) { add(AccountingDB::kSalesReturns(), r); }
void addPayment(const char *id, const QString &date, double amount, const Value &customer = kStatementCust)
{
    add(AccountingDB::kCustomerPayments(), payment(id, date, amount, "customerId", customer));
}
// The account matters: a voucher booked to 1020 counts on the customer's account, one booked
// elsewhere does not.
void addVoucher(const char *id, const QString &date, double amount, const Value &customer = kStatementCust,
                const char *account = "1020")
{
    add(AccountingDB::kReceiptVouchers(), voucher(id, date, amount, account, "customerId", customer));
}
// The entry the sales return operation posts: AR when its sale still owes, else CASH.
void returnEntry(const char *id, const QString &date, double total, bool toAR)
{
    // The entry is found again by its ref, so `id` must be that of the return. The total is
    // credited to the chosen account and debited to 4020.
    postReturnEntry("sales_return", id, date, toAR ? "1020" : "1010", "4020", total, false);
}

struct Row {
    std::string kind;
    double debit;
    double credit;
    double balance;
    // Compares exactly, without tolerance, so a balance that is not rounded to the expected cents
    // fails the case.
    bool operator==(const Row &o) const
    {
        return kind == o.kind && debit == o.debit && credit == o.credit && balance == o.balance;
    }
};
// GoogleTest finds this by its argument's namespace and prints rows in readable form when a
// comparison fails.
void PrintTo(const Row &r, std::ostream *os)
{
    *os << "{" << r.kind << " " << r.debit << " " << r.credit << " " << r.balance << "}";
}

// Reduces a statement to the columns that carry the arithmetic; dates and texts have their own
// test below.
std::vector<Row> rowsOf(const List &statement)
{
    std::vector<Row> out;
    for (const Value &v : statement) {
        const Record r = v.toMap();
        out.push_back({r.value(QStringLiteral("kind")).toString().toStdString(),
                       js::nb(r.value(QStringLiteral("debit"))), js::nb(r.value(QStringLiteral("credit"))),
                       js::nb(r.value(QStringLiteral("balance")))});
    }
    return out;
}

struct StatementCase {
    const char *name;
    // A plain function pointer, so the lambdas of the table cannot capture. They run inside the
    // test, when the store exists, and not when the table is built.
    void (*seed)();
    std::vector<Row> rows;
    // What the customer owes. It differs from the last balance when that is negative: a balance of
    // -200 is a debt of 0.
    double debt;
};

class CustomerStatement : public AccountsTest, public ::testing::WithParamInterface<StatementCase> {};

TEST_P(CustomerStatement, RowsAndRunningBalance)
{
    const StatementCase &c = GetParam();
    Record customer = AccountingDB::mapServerCustomer(rec(R"({"id":"c1","pharmacy_id":7,"name":"Huda"})"));
    // The customer record is needed by overdueCustomers, which returns stored customers; the
    // statement itself is read by id.
    db().accWriteAllLocal(AccountingDB::kCustomers(), List{customer});
    c.seed();
    const List statement = db().customerStatement(kPid, kStatementCust);
    EXPECT_EQ(rowsOf(statement), c.rows);
    // A case without rows would expect a balance of 0.
    const double balance = c.rows.empty() ? 0 : c.rows.back().balance;
    EXPECT_EQ(db().customerBalance(kPid, kStatementCust), balance);
    EXPECT_EQ(db().customerDebt(kPid, kStatementCust), c.debt);
    // Here a customer is overdue as soon as he owes something, and the stored record comes back
    // whole.
    EXPECT_EQ(db().overdueCustomers(kPid), c.debt > 0 ? List{customer} : List());
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, CustomerStatement,
    ::testing::Values(
        StatementCase{"credit_sale_then_payment",
                      [] {
                          // With nothing paid at the sale there is no saleCashPortion row, and the
                          // full 1000 stays open until the payment brings it to 600.
                          addSale(sale("s1", day(1), 1000, 0));
                          addPayment("p1", day(2), 400);
                          // Neither another customer's nor another pharmacy's records count.
                          addSale(sale("s2", day(1), 50, 0, Value(QStringLiteral("c2"))));
                          addSale(with(sale("s3", day(1), 70, 0), rec(R"({"pharmacyId":8})")));
                      },
                      {{"sale", 1000, 0, 1000}, {"customerPayment", 0, 400, 600}},
                      600},
        StatementCase{"cash_sale_leaves_the_balance",
                      [] { addSale(sale("s1", day(1), 500, 500)); },
                      {{"sale", 500, 0, 500}, {"saleCashPortion", 0, 500, 0}},
                      0},
        StatementCase{"paid_above_total_shows_the_total",
                      [] { addSale(sale("s1", day(1), 500, 800)); },
                      {{"sale", 500, 0, 500}, {"saleCashPortion", 0, 500, 0}},
                      0},
        StatementCase{"return_from_paid_sale_is_handed_back",
                      [] {
                          addSale(sale("s1", day(1), 1000, 1000));
                          addReturn(salesReturn("r1", day(2), 200, "s1"));
                          // Credited to cash, so the statement adds a salesReturnCash row: the
                          // return takes the balance from 0 to -200 and the cash handed back
                          // returns it to 0.
                          returnEntry("r1", day(2), 200, false);
                      },
                      {{"sale", 1000, 0, 1000},
                       {"saleCashPortion", 0, 1000, 0},
                       {"salesReturn", 0, 200, -200},
                       {"salesReturnCash", 200, 0, 0}},
                      0},
        StatementCase{"return_from_credit_sale_lowers_the_debt",
                      [] {
                          addSale(sale("s1", day(1), 500, 0));
                          addReturn(salesReturn("r1", day(2), 200, "s1"));
                          // Credited to receivables, so there is no cash row and the debt falls
                          // from 500 to 300.
                          returnEntry("r1", day(2), 200, true);
                      },
                      {{"sale", 500, 0, 500}, {"salesReturn", 0, 200, 300}},
                      300},
        StatementCase{"return_without_entry_reads_its_sale",
                      [] {
                          addSale(sale("s1", day(1), 500, 0));
                          // No entry is posted for r1. The sale still owes 500, so the return is
                          // taken off the debt just as if it had been posted to receivables.
                          addReturn(salesReturn("r1", day(2), 200, "s1"));
                      },
                      {{"sale", 500, 0, 500}, {"salesReturn", 0, 200, 300}},
                      300},
        StatementCase{"payments_above_sales_leave_no_debt",
                      [] {
                          addSale(sale("s1", day(1), 100, 0));
                          // Paying 300 on 100 leaves the customer with 200 in his favour, which
                          // the balance shows as -200 and the debt as 0.
                          addPayment("p1", day(2), 300);
                      },
                      {{"sale", 100, 0, 100}, {"customerPayment", 0, 300, -200}},
                      0},
        StatementCase{"same_date_keeps_sales_returns_payments_vouchers",
                      [] {
                          // Added in the opposite order; an earlier voucher comes first.
                          addVoucher("v1", day(5), 100);
                          // Posted before payment p1 is even stored. The row still lands right
                          // behind that payment, because the ref ties them together and not the
                          // order of adding.
                          postTwoLineEntry("fx_settlement", "p1", day(5), "1020", "5040", 50);
                          addPayment("p1", day(5), 300);
                          addReturn(salesReturn("r1", day(5), 100, "s1"));
                          returnEntry("r1", day(5), 100, true);
                          addSale(sale("s1", day(5), 1000, 0));
                          // Added last but dated earliest, so it opens the statement at -50. From
                          // there the balance runs 950, 850, 550, 600 and 500.
                          addVoucher("v0", day(1), 50);
                      },
                      {{"receiptVoucher", 0, 50, -50},
                       {"sale", 1000, 0, 950},
                       {"salesReturn", 0, 100, 850},
                       {"customerPayment", 0, 300, 550},
                       {"fx", 50, 0, 600},
                       {"receiptVoucher", 0, 100, 500}},
                      500},
        StatementCase{"debit_of_0_125_rounds_up",
                      [] { addSale(sale("s1", day(1), 0.125, 0)); },
                      {{"sale", 0.125, 0, 0.13}},
                      0.13},
        StatementCase{"debit_of_0_124_rounds_down",
                      [] { addSale(sale("s1", day(1), 0.124, 0)); },
                      {{"sale", 0.124, 0, 0.12}},
                      0.12},
        StatementCase{"unreadable_date_keeps_its_place",
                      [] {
                          addPayment("p1", day(1), 40);
                          // A date that cannot be read does not push the row to either end. Sales
                          // are laid down before payments, and the row keeps that place: 100, then
                          // 60 after the payment.
                          addSale(with(sale("s1", day(1), 100, 0), rec(R"({"date":"not a date"})")));
                      },
                      {{"sale", 100, 0, 100}, {"customerPayment", 0, 40, 60}},
                      60}),
    vamlor::test::CaseName());

TEST_F(AccountsTest, CustomerStatementIdsAcrossForms)
{
    // Stored with the number 5, while the reading below asks with the text first and the number
    // second.
    addSale(sale("s1", day(1), 100, 0, Value(5)));
    addVoucher("v1", day(2), 30, Value(5));
    // Booked to 4030, so this voucher is not part of the customer's account although it names him;
    // v3 does not carry his id. That leaves 100 - 30 = 70.
    addVoucher("v2", day(2), 30, Value(QStringLiteral("5")), "4030");
    addVoucher("v3", day(2), 30, Value(QString()));
    const Value textId(QStringLiteral("5"));
    // The counter writes a customer's id as text: his sales count under
    // either form of the id.
    EXPECT_EQ(rowsOf(db().customerStatement(kPid, textId)),
              (std::vector<Row>{{"sale", 100, 0, 100}, {"receiptVoucher", 0, 30, 70}}));
    EXPECT_EQ(rowsOf(db().customerStatement(kPid, Value(5))),
              (std::vector<Row>{{"sale", 100, 0, 100}, {"receiptVoucher", 0, 30, 70}}));
    // The same selection read directly: v1 is the one voucher that counts as a payment.
    ASSERT_EQ(db().getCustomerVoucherPayments(kPid, textId).size(), 1);
    EXPECT_EQ(db().getCustomerVoucherPayments(kPid, textId).at(0).toMap().value(QStringLiteral("id")),
              Value(QStringLiteral("v1")));
}

TEST_F(AccountsTest, CustomerStatementRowTexts)
{
    Record credit = sale("s1", day(1), 1000, 200);
    // s1 carries this method and still owes 800, while s2 has no method and is paid in full. The
    // first row text below differs between the two accordingly.
    credit.insert(QStringLiteral("paymentMethod"), s("دين (آجل)"));
    // Shown as the ref of the sale's rows. s2 has no invoice number and falls back to its id.
    credit.insert(QStringLiteral("invoiceNo"), QStringLiteral("INV-1"));
    addSale(credit);
    addSale(sale("s2", day(2), 300, 300));
    addReturn(salesReturn("r1", day(3), 300, "s2"));
    // Posted to cash, which produces the salesReturnCash row after the return.
    returnEntry("r1", day(3), 300, false);
    add(AccountingDB::kCustomerPayments(), with(payment("p1", day(4), 100, "customerId", kStatementCust),
                                                 rec(R"({"note":"cheque 9"})")));
    // The entry credits 1020, so the row is a loss and lowers the balance by 20.
    postTwoLineEntry("fx_settlement", "p1", day(4), "5040", "1020", 20);
    add(AccountingDB::kReceiptVouchers(),
        with(voucher("v1", day(5), 50, "1020", "customerId", kStatementCust), rec(R"({"method":"تحويل"})")));

    struct Text {
        const char *type, *kind, *id, *ref, *note;
    };
    // In statement order. The note has a different source per kind: the count of lines for a sale,
    // the reason for a return, the note for a payment and the method for a voucher.
    const std::vector<Text> expected{
        {"فاتورة بيع آجلة", "sale", "s1", "INV-1", "1 صنف"},
        {"مدفوع عند البيع", "saleCashPortion", "s1", "INV-1", "الجزء المسدَّد وقت الفاتورة"},
        {"فاتورة بيع", "sale", "s2", "s2", "1 صنف"},
        {"مدفوع عند البيع", "saleCashPortion", "s2", "s2", "الجزء المسدَّد وقت الفاتورة"},
        {"مرتجع من العميل", "salesReturn", "r1", "r1", "تالف"},
        {"مُعاد نقدًا", "salesReturnCash", "r1", "r1", "قيمة مرتجع فاتورة مسدَّدة أُعيدت للعميل نقدًا"},
        {"دفعة مستلمة", "customerPayment", "p1", "p1", "cheque 9"},
        {"فرق صرف", "fx", "p1", "p1", "خسارة فروقات صرف عند التحصيل"},
        {"سند قبض", "receiptVoucher", "v1", "V-v1", "تحويل"},
    };
    const List rows = db().customerStatement(kPid, kStatementCust);
    // Stops on a wrong count, since the loop indexes `expected` by the statement's rows.
    ASSERT_EQ(rows.size(), qsizetype(expected.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Record r = rows.at(i).toMap();
        const Text &t = expected[size_t(i)];
        // Compared as a list, so the order of the keys counts as well as their names.
        EXPECT_EQ(r.keys(), (QList<Value>{QStringLiteral("date"), QStringLiteral("type"), QStringLiteral("kind"),
                                          QStringLiteral("id"), QStringLiteral("ref"), QStringLiteral("debit"),
                                          QStringLiteral("credit"), QStringLiteral("note"),
                                          QStringLiteral("balance")}));
        EXPECT_EQ(r.value(QStringLiteral("type")), Value(s(t.type))) << i;
        EXPECT_EQ(r.value(QStringLiteral("kind")), Value(s(t.kind))) << i;
        EXPECT_EQ(r.value(QStringLiteral("id")), Value(s(t.id))) << i;
        EXPECT_EQ(r.value(QStringLiteral("ref")), Value(s(t.ref))) << i;
        EXPECT_EQ(r.value(QStringLiteral("note")), Value(s(t.note))) << i;
    }
    // Traced: 1000 - 200 = 800; s2 and its return each come out even; then 800 - 100 - 20 - 50 =
    // 630.
    EXPECT_EQ(rows.last().toMap().value(QStringLiteral("balance")), Value(630));
}

// Open invoices: what the customer's credits leave of each invoice, oldest first.
struct OpenCase {
    const char *name;
    void (*seed)();
    // In the expected order, oldest invoice first. A settled invoice must be absent, not listed
    // with 0.
    std::vector<std::pair<const char *, double>> open;
};

class CustomerOpenInvoices : public AccountsTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(CustomerOpenInvoices, CreditsSettleTheOldestFirst)
{
    GetParam().seed();
    std::vector<std::pair<std::string, double>> got;
    // OpenInvoice carries the document itself together with what is still owed on it, so the id is
    // read from the document.
    for (const AccountingDB::OpenInvoice &o : db().customerOpenInvoices(kPid, kStatementCust))
        got.emplace_back(o.document.value(QStringLiteral("id")).toString().toStdString(), o.outstanding);
    // The ids become std::string here, because two const char pointers would be compared by
    // address and not by text.
    std::vector<std::pair<std::string, double>> want;
    for (const auto &[id, amount] : GetParam().open)
        want.emplace_back(id, amount);
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, CustomerOpenInvoices,
    ::testing::Values(
        OpenCase{"payment_settles_the_oldest",
                 [] {
                     addSale(sale("old", day(1), 300, 0));
                     addSale(sale("new", day(2), 500, 0));
                     // 400 first settles the 300 of the older invoice, and the remaining 100
                     // brings the newer one from 500 to 400.
                     addPayment("p1", day(3), 400);
                 },
                 {{"new", 400}}},
        OpenCase{"stored_order_does_not_decide",
                 [] {
                     // Stored newer first, as the store keeps them.
                     db().accWriteAll(AccountingDB::kSales(),
                                      List{sale("new", day(2), 500, 0), sale("old", day(1), 300, 0)});
                     // The 100 goes to the invoice with the earlier date although the newer one is
                     // stored in front, which leaves 200 and 500.
                     addPayment("p1", day(3), 100);
                 },
                 {{"old", 200}, {"new", 500}}},
        OpenCase{"paid_part_and_vouchers_and_returns_to_AR",
                 [] {
                     // 100 was paid at the sale, 200 came by voucher and 300 by a return booked to
                     // receivables: 1000 - 600 = 400.
                     addSale(sale("s1", day(1), 1000, 100));
                     addVoucher("v1", day(2), 200);
                     addReturn(salesReturn("r1", day(3), 300, "s1"));
                     returnEntry("r1", day(3), 300, true);
                     // A return handed back in cash settles nothing.
                     addReturn(salesReturn("r2", day(3), 50, "s1"));
                     // Credited to cash. If this return counted too, 350 would be left instead of
                     // 400.
                     returnEntry("r2", day(3), 50, false);
                 },
                 {{"s1", 400}}},
        OpenCase{"half_a_cent_left_is_settled",
                 [] {
                     addSale(sale("s1", day(1), 100, 0));
                     // Leaves 0.005, which is too little to keep the invoice open.
                     addPayment("p1", day(2), 99.995);
                 },
                 {}},
        OpenCase{"cash_sales_are_never_open",
                 [] { addSale(sale("s1", day(1), 100, 150)); },
                 {}}),
    vamlor::test::CaseName());

TEST_F(AccountsTest, SalesReturnToARReadsTheEntryElseTheSale)
{
    // 400 is still owed on this sale, against half a cent on the next one, which counts as paid.
    addSale(sale("owes", day(1), 500, 100));
    addSale(sale("paid", day(1), 500, 499.995));
    const Record fromOwing = salesReturn("r1", day(2), 200, "owes");
    const Record fromPaid = salesReturn("r2", day(2), 200, "paid");
    const Record noSale = salesReturn("r3", day(2), 200, "");
    // An empty list of entries stands for a return without posting, so the sale decides. The whole
    // 200 goes to receivables, since the sale owes; for the paid sale the answer is 0.
    EXPECT_EQ(db().salesReturnToAR(kPid, fromOwing, List()), 200);
    EXPECT_EQ(db().salesReturnToAR(kPid, fromPaid, List()), 0);
    // r3 points to no stored sale and has no entry, so nothing ties it to a debt.
    EXPECT_EQ(db().salesReturnToAR(kPid, noSale, List()), 0);
    // The posted entry wins over the sale's current amounts.
    returnEntry("r2", day(2), 200, true);
    // The sale itself has not changed and still looks paid. The answer moves from 0 to 200 because
    // the entry credits 1020.
    EXPECT_EQ(db().salesReturnToAR(kPid, fromPaid, db().getJournalEntries(kPid)), 200);
}

} // namespace

// A customer whose server id is a number buys on credit at the counter, which
// writes the id as text; a payment and a return keep the number. Every one of
// them counts on his account, in the pharmacy-wide reading as in his own.
TEST_F(AccountsTest, CounterSalesCountOnACustomerWithANumericId)
{
    // This customer is built by hand so that his id is stored as a number.
    Record customer;
    customer.insert(QStringLiteral("id"), 42);
    customer.insert(QStringLiteral("pharmacyId"), kPid);
    customer.insert(QStringLiteral("name"), QStringLiteral("سامر"));
    add(AccountingDB::kCustomers(), customer);
    addSale(sale("s1", day(1), 500, 0, Value(QStringLiteral("42"))));
    addSale(sale("s2", day(2), 300, 300, Value(42)));
    add(AccountingDB::kCustomerPayments(), payment("p1", day(3), 200, "customerId", Value(42)));
    // No entry is posted for it. Its sale s1 was on credit, so the 50 lowers the balance and there
    // is no cash row.
    add(AccountingDB::kSalesReturns(), salesReturn("r1", day(4), 50, "s1", Value(QStringLiteral("42"))));

    const std::vector<Row> expected{{"sale", 500, 0, 500},
                                    {"sale", 300, 0, 800},
                                    {"saleCashPortion", 0, 300, 500},
                                    {"customerPayment", 0, 200, 300},
                                    {"salesReturn", 0, 50, 250}};
    // Asked with the number and then with the text; the rows must be the same, ending at 500 + 300
    // - 300 - 200 - 50 = 250.
    EXPECT_EQ(rowsOf(db().customerStatement(kPid, Value(42))), expected);
    EXPECT_EQ(rowsOf(db().customerStatement(kPid, Value(QStringLiteral("42")))), expected);
    EXPECT_DOUBLE_EQ(db().customerDebt(kPid, Value(42)), 250);
    const List overdue = db().overdueCustomers(kPid);
    ASSERT_EQ(overdue.size(), 1);
    // The id comes back in the stored form, a number, although one of his sales names him by text.
    EXPECT_EQ(overdue.at(0).toMap().value(QStringLiteral("id")), Value(42));
    // Another pharmacy's sale under the same id text stays out.
    Record foreign = sale("s3", day(5), 999, 0, Value(QStringLiteral("42")));
    // Changed after sale() has set pharmacy 7 and before the record is stored.
    foreign.insert(QStringLiteral("pharmacyId"), 8);
    addSale(foreign);
    EXPECT_DOUBLE_EQ(db().customerDebt(kPid, Value(42)), 250);
    // Nor does another pharmacy's credit sale make one of ours overdue, in
    // the pharmacy-wide reading; a walk-in sale names nobody.
    Record other;
    other.insert(QStringLiteral("id"), 43);
    other.insert(QStringLiteral("pharmacyId"), kPid);
    other.insert(QStringLiteral("name"), QStringLiteral("رنا"));
    add(AccountingDB::kCustomers(), other);
    // Customer 43 belongs to pharmacy 7 but the sale to pharmacy 8. Reading sales without regard
    // to the pharmacy would show her owing 700.
    Record foreignCredit = sale("s4", day(6), 700, 0, Value(43));
    foreignCredit.insert(QStringLiteral("pharmacyId"), 8);
    addSale(foreignCredit);
    // A sale with a null customer, paid in full. It must not add somebody to the overdue list.
    addSale(sale("s5", day(7), 80, 80, Value()));
    const List stillOverdue = db().overdueCustomers(kPid);
    ASSERT_EQ(stillOverdue.size(), 1);
    EXPECT_EQ(stillOverdue.at(0).toMap().value(QStringLiteral("id")), Value(42));
}

// One customer's sales, found by the text of his id in either form, stored
// order, the pharmacy's only.
TEST_F(AccountsTest, CustomerSalesByIdText)
{
    addSale(sale("s1", day(1), 10, 0, Value(42)));
    addSale(sale("s2", day(2), 20, 0, Value(QStringLiteral("42"))));
    addSale(sale("s3", day(3), 30, 0, Value(QStringLiteral("43"))));
    Record foreign = sale("s4", day(4), 40, 0, Value(42));
    foreign.insert(QStringLiteral("pharmacyId"), 8);
    addSale(foreign);
    // Both forms are tried against sales that are themselves stored in both forms.
    for (const Value &id : {Value(42), Value(QStringLiteral("42"))}) {
        QStringList ids;
        for (const Value &v : db().getCustomerSales(kPid, id))
            ids.append(js::jsStr(v.toMap().value(QStringLiteral("id"))));
        // The newest added comes first, which is stored order and not date order turned round for
        // display. s3 names another customer and s4 another pharmacy.
        EXPECT_EQ(ids, (QStringList{QStringLiteral("s2"), QStringLiteral("s1")}));
    }
    // Null matches no sale; it does not mean the sales of everyone.
    EXPECT_TRUE(db().getCustomerSales(kPid, Value(nullptr)).isEmpty());
    // Read by field: the same sales, each holding only the fields asked for.
    const QList<QLatin1StringView> fields{QLatin1StringView("id"), QLatin1StringView("totalAmount")};
    const List read = db().getCustomerSales(kPid, Value(QStringLiteral("42")), fields);
    ASSERT_EQ(read.size(), 2);
    // Neither customerId nor pharmacyId comes along, although the sales were chosen by them.
    EXPECT_EQ(read.at(0).toMap(), rec(R"({"id":"s2","totalAmount":20})"));
    EXPECT_EQ(read.at(1).toMap(), rec(R"({"id":"s1","totalAmount":10})"));
    EXPECT_TRUE(db().getCustomerSales(kPid, Value(nullptr), fields).isEmpty());
}

// A sale's row tells how many lines it has, whatever they hold; a sale with
// no list of lines has none.
TEST_F(AccountsTest, CustomerStatementCountsASalesLines)
{
    Record three = sale("s1", day(1), 30, 0);
    // The third entry is a bare number and no product line, yet it counts: the note says 3.
    three.insert(QStringLiteral("items"), List{rec(R"({"name":"a","qty":1})"), rec(R"({"name":"b"})"), 7});
    addSale(three);
    Record none = sale("s2", day(2), 20, 0);
    // Without the field, and below with a text in its place, the count is 0 and the sale still has
    // its row.
    none.remove(QStringLiteral("items"));
    addSale(none);
    Record notAList = sale("s3", day(3), 10, 0);
    notAList.insert(QStringLiteral("items"), QStringLiteral("x"));
    addSale(notAList);
    QStringList notes;
    for (const Value &v : db().customerStatement(kPid, kStatementCust))
        notes.append(js::jsStr(v.toMap().value(QStringLiteral("note"))));
    EXPECT_EQ(notes, (QStringList{s("3 صنف"), s("0 صنف"), s("0 صنف")}));
    // 30 + 20 + 10: the lines have no influence on the amounts.
    EXPECT_EQ(db().customerBalance(kPid, kStatementCust), 60);
}

// The balance equals the statement's last running balance, with amounts in
// whole cents (read in any order) and with amounts that round on the way
// (read in date order), on books whose rows were recorded out of date order.
TEST_F(AccountsTest, BalanceIsTheStatementsLastBalance)
{
    struct Case {
        const char *name;
        std::vector<double> amounts; // sales, recorded newest first by date
        double payment;
    };
    for (const Case &c : {Case{"cents", {1000.10, 0.05, 333.33, 12.5, 0.01}, 0.15},
                          Case{"fractions_of_cents", {0.125, 0.004, 10.0049, 0.0051, 3.3333}, 0.015}}) {
        SCOPED_TRACE(c.name);
        // Both cases run in one test, so the records of the first must be gone before the second
        // is seeded.
        AccountsTest::clean();
        int n = 0;
        for (const double a : c.amounts) {
            // Dates out of order, a payment between them.
            addSale(sale(QByteArray("s" + QByteArray::number(n)).constData(), day(1 + (n * 3) % 5), a, 0));
            ++n;
        }
        // Falls on the same time as the fifth sale, so the tie between a sale and a payment is
        // covered as well.
        addPayment("p1", day(3), c.payment);
        const List statement = db().customerStatement(kPid, kStatementCust);
        ASSERT_FALSE(statement.isEmpty());
        // Compared exactly. In the second case rounding on the way matters: 0.125 turns into 0.13
        // at the first row, so a balance summed in another order or rounded just once at the end
        // could differ.
        EXPECT_EQ(js::nb(statement.last().toMap().value(QStringLiteral("balance"))),
                  db().customerBalance(kPid, kStatementCust));
    }
}

// A customer's balance is his receivables account to the cent: a receipt of
// 0.005 is kept (and posted) as a cent, and a voucher kept unrounded before
// (1.005, posted 1.01) counts as it was posted.
TEST_F(AccountsTest, VouchersCountInTheBalanceAsTheyArePosted)
{
    addSale(sale("s1", day(1), 100, 0));
    // addSale stores the document alone, so its posting is added by hand for account 1020 to have
    // something to compare with.
    postTwoLineEntry("sale", "s1", day(1), "1020", "4010", 100);
    addVoucher("v1", day(2), 1.005);
    // The record says 1.005 and the entry 1.01. The balance has to follow the cents of the entry,
    // or the two sides would part.
    postTwoLineEntry("receipt_voucher", "V-v1", day(2), "1010", "1020", 1.01);
    Record receipt = voucher("v2", day(3), 0.005, "1020", "customerId", kStatementCust);
    receipt.remove(QStringLiteral("voucherNo"));
    // Unlike v1, this receipt goes through the store's own operation, which rounds 0.005 up to
    // 0.01 and posts it, so no entry is added by hand.
    ASSERT_TRUE(db().addReceiptVoucher(receipt).isOk());

    double receivables = 0;
    for (const Value &row : db().trialBalance(kPid).value(QStringLiteral("rows")).toArray())
        if (row.toMap().value(QStringLiteral("code")) == Value(QStringLiteral("1020")))
            receivables = js::nb(row.toMap().value(QStringLiteral("debitBalance")));
    // 100 - 1.01 - 0.01 = 98.98.
    EXPECT_DOUBLE_EQ(receivables, 98.98);
    // The same figure is then asked of the customer's balance, of the map over all customers and
    // of his statement.
    EXPECT_DOUBLE_EQ(db().customerBalance(kPid, kStatementCust), receivables);
    EXPECT_DOUBLE_EQ(acc::PartyLedger::customerBalances(db(), kPid).value(QStringLiteral("c1")), receivables);
    EXPECT_DOUBLE_EQ(js::nb(db().customerStatement(kPid, kStatementCust).last().toMap().value(QStringLiteral("balance"))),
                     receivables);
}

namespace {

// Every customer's balance read at once is, customer by customer, the
// balance of his own statement: ids in every form, amounts in whole cents
// (summed in any order) and amounts that round on the way or cannot be read
// (summed in date order), returns with and without their posting, exchange
// differences, vouchers to the receivables account or another one, records
// of another pharmacy and unreadable dates.
TEST_F(AccountsTest, AllCustomerBalancesAtOnceAreEachStatementsBalance)
{
    const Value text42(QStringLiteral("42"));
    // a1 names the customer by number and a2 by text; they must add up under the one key "42".
    addSale(sale("a1", day(3), 500, 100, Value(42)));
    addSale(sale("a2", day(1), 250.5, 0, text42));
    addPayment("ap1", day(2), 120.25, Value(42));
    // The ref ap1 is what links this difference to the customer, since the entry itself names
    // nobody.
    postTwoLineEntry("fx_settlement", "ap1", day(2), "1020", "5040", 7.5);
    // Fractions of cents, a date that cannot be read, out of order.
    addSale(sale("b1", day(4), 0.125, 0, Value(QStringLiteral("b"))));
    // Combines an unreadable date with a part paid of less than a cent, so neither sorting nor
    // rounding can take a simple path.
    addSale(sale("b2", QStringLiteral("not a date"), 10.0049, 0.004, Value(QStringLiteral("b"))));
    addSale(sale("b3", day(2), 3.3333, 0, Value(QStringLiteral("b"))));
    addVoucher("bv1", day(3), 0.015, Value(QStringLiteral("b")));
    // A return posted to the account, one paid back in cash, one not posted.
    addSale(sale("c1", day(1), 900, 0, Value(QStringLiteral("c"))));
    // Fully paid, and the return cr2 from it is handed back in cash, so together they leave the
    // balance as it was.
    addSale(sale("c2", day(1), 400, 400, Value(QStringLiteral("c"))));
    addReturn(salesReturn("cr1", day(2), 100, "c1", Value(QStringLiteral("c"))));
    returnEntry("cr1", day(2), 100, true);
    addReturn(salesReturn("cr2", day(2), 150, "c2", Value(QStringLiteral("c"))));
    returnEntry("cr2", day(2), 150, false);
    // Not posted, so what c1 still owes decides: the 50 comes off. Customer c ends at 900 - 100 -
    // 50 = 750.
    addReturn(salesReturn("cr3", day(3), 50, "c1", Value(QStringLiteral("c"))));
    addVoucher("cv1", day(4), 60, Value(QStringLiteral("c")), "1010"); // not booked to receivables
    // An amount that is no number.
    Record unreadable = sale("d1", day(1), 10, 0, Value(QStringLiteral("d")));
    // Written over the amount that sale() set. The same customer has a readable sale as well, d2,
    // so the two readings must also agree on how one bad amount affects the rest.
    unreadable.insert(QStringLiteral("totalAmount"), QStringLiteral("abc"));
    addSale(unreadable);
    addSale(sale("d2", day(2), 30, 0, Value(QStringLiteral("d"))));
    // A number with a fraction as the id; a voucher-only customer.
    addSale(sale("e1", day(1), 70, 0, Value(1.5)));
    // Without a sale this customer would be missed by a reading that starts from sales alone.
    addVoucher("fv1", day(1), 40, Value(QStringLiteral("f")));
    // Another pharmacy's sale of customer 42.
    Record other = sale("x1", day(1), 999, 0, Value(42));
    other.insert(QStringLiteral("pharmacyId"), 8);
    addSale(other);

    const QHash<QString, double> all = acc::PartyLedger::customerBalances(db(), kPid);
    // No customer records are stored in this test, so the keys come from the documents. The
    // comparison as a set ignores the order of the hash.
    EXPECT_EQ(QSet<QString>(all.keyBegin(), all.keyEnd()),
              (QSet<QString>{QStringLiteral("42"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                             QStringLiteral("1.5"), QStringLiteral("f")}));
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Asked by the text key even where the documents hold a number, and compared exactly with
        // the sum made in one pass.
        const double own = db().customerBalance(kPid, Value(it.key()));
        // NaN is not equal to itself, so EXPECT_EQ would fail even when both readings agree on it.
        if (std::isnan(own))
            EXPECT_TRUE(std::isnan(*it));
        else
            EXPECT_EQ(*it, own);
    }
    // Comes to 537.75. These amounts have exact binary forms, so comparing without tolerance is
    // sound.
    EXPECT_EQ(all.value(QStringLiteral("42")), 500 + 250.5 - 100 - 120.25 + 7.5);

    // The sales seen on the way: those of the pharmacy naming a customer.
    QStringList seen;
    (void)acc::PartyLedger::customerBalances(db(), kPid, [&seen](const QString &party, const Record &s) {
        // Called with the party's id as text and the sale's record; both are joined so that one
        // entry tells whose sale was seen.
        seen.append(party + u':' + js::jsStr(s.value(QStringLiteral("id"))));
    });
    // Two sales of 42, three of b, two each of c and d, and one of 1.5. Customer f has a voucher
    // and no sale, and x1 belongs to pharmacy 8.
    EXPECT_EQ(seen.size(), 10);
    EXPECT_FALSE(seen.contains(QStringLiteral("42:x1")));
    EXPECT_TRUE(seen.contains(QStringLiteral("42:a2")));
}

} // namespace
