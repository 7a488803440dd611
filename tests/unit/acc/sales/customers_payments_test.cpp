/*
 * Checks what recording a customer payment does to the books when an invoice is pegged to the
 * dollar and the rate has moved since. The first suite seeds one invoice, perhaps an earlier
 * payment and a current rate, then follows the new payment through its stored record, its journal
 * entry, the exchange difference entry and the customer's statement. The second hands documents
 * straight to fxDiffOnSettlement, so the share rule is checked without stored sales. The remaining
 * tests cover a payment of zero and the form of payment ids.
 */
#include "accounts_fixture.h"

#include "core/js/number_text.h"

#include <QRegularExpression>

#include <ostream>
#include <string>

using namespace vamlor;
using namespace vamlor::test::accounts;
using acc::AccountingDB;

namespace {

const Value kCust{QStringLiteral("c1")};

// A payment against one invoice of the customer, valued in dollars when the
// invoice is pegged (rate above 0).
struct FxCase {
    const char *name;
    double invoiceRate; // 0: not pegged
    double currentRate; // 0: none set
    double earlierPayment;
    double amount;
    // Unrounded and signed: above 0 is a gain for the pharmacy, below 0 a loss. The posted entry
    // holds its size in cents.
    double diff;
    bool posted;
};

class CustomerPaymentFx : public AccountsTest, public ::testing::WithParamInterface<FxCase> {};

TEST_P(CustomerPaymentFx, DifferenceIsPostedWithItsSign)
{
    const FxCase &c = GetParam();
    // The invoice is 100000 throughout, so at a rate of 10000 it is worth 10 dollars and a move to
    // 12000 changes it by 20000.
    Record sale = invoice("s1", day(1), 100000, 0, "customerId", kCust);
    if (c.invoiceRate > 0)
        sale = pegged(sale, c.invoiceRate);
    add(AccountingDB::kSales(), sale);
    if (c.currentRate > 0)
        setRate(c.currentRate);
    if (c.earlierPayment > 0)
        add(AccountingDB::kCustomerPayments(), payment("p0", day(2), c.earlierPayment, "customerId", kCust));

    // Asked before the payment is stored, since a stored payment lowers what is open. For 60000
    // against 100000 the share is 0.6 and the difference 12000; asked afterwards, just 40000 would
    // be open.
    EXPECT_NEAR(db().customerFxDiffOnSettlement(kPid, kCust, c.amount), c.diff, 1e-6);
    Record given = payment("ignored", day(3), c.amount, "customerId", kCust);
    // Without an id the store has to make one, which the "pay" prefix below confirms.
    given.remove(QStringLiteral("id"));
    const Record stored = db().addCustomerPayment(given);

    const QString id = stored.value(QStringLiteral("id")).toString();
    EXPECT_TRUE(id.startsWith(QStringLiteral("pay")));
    // The payment keeps the rate in force when it was recorded, 0 when none is set.
    EXPECT_EQ(stored.value(QStringLiteral("exchangeRate")), acc::jn(c.currentRate));
    // The new payment stands first, ahead of the earlier p0 where a case has one.
    EXPECT_EQ(db().accReadAll(AccountingDB::kCustomerPayments()).at(0).toMap(), stored);

    const List paymentEntries = entriesOfType("customer_payment");
    ASSERT_EQ(paymentEntries.size(), 1);
    const Record pe = paymentEntries.at(0).toMap();
    EXPECT_EQ(pe.value(QStringLiteral("ref")), Value(id));
    EXPECT_EQ(pe.value(QStringLiteral("description")), Value(s("دفعة مستلمة من عميل")));
    // The payment entry moves the full amount from receivables to cash. The difference is not
    // mixed in but has an entry of its own.
    EXPECT_EQ(pe.value(QStringLiteral("lines")), Value(List{line("1010", c.amount, 0), line("1020", 0, c.amount)}));

    const List fx = entriesOfType("fx_settlement");
    // Asserting the size first also guards the at(0) further down.
    ASSERT_EQ(fx.size(), c.posted ? 1 : 0);
    if (!c.posted)
        return;
    const Record fe = fx.at(0).toMap();
    // Posted in cents, as every amount of the books.
    const double d = js::roundMoney(std::abs(c.diff));
    // Payment and difference share one ref, which ties the difference to its payment.
    EXPECT_EQ(fe.value(QStringLiteral("ref")), Value(id));
    EXPECT_EQ(fe.value(QStringLiteral("date")), Value(day(3)));
    if (c.diff > 0) {
        EXPECT_EQ(fe.value(QStringLiteral("description")),
                  Value(s("ربح فروقات صرف عند تحصيل عميل (ارتفاع سعر الدولار)")));
        // A gain raises receivables: 50000 paid on an invoice pegged at 10000 is 5 dollars, worth
        // 60000 at 12000, so 10000 is debited to 1020 against 5040. A loss swaps the two sides.
        EXPECT_EQ(fe.value(QStringLiteral("lines")), Value(List{line("1020", d, 0), line("5040", 0, d)}));
    } else {
        EXPECT_EQ(fe.value(QStringLiteral("description")),
                  Value(s("خسارة فروقات صرف عند تحصيل عميل (انخفاض سعر الدولار)")));
        EXPECT_EQ(fe.value(QStringLiteral("lines")), Value(List{line("5040", d, 0), line("1020", 0, d)}));
    }
    // The statement shows the difference right after the payment.
    const List rows = db().customerStatement(kPid, kCust);
    const Record last = rows.last().toMap();
    EXPECT_EQ(last.value(QStringLiteral("kind")), Value(QStringLiteral("fx")));
    // A gain stands in the debit column because it adds to the customer's account, a loss in the
    // credit column.
    EXPECT_EQ(js::nb(last.value(c.diff > 0 ? QStringLiteral("debit") : QStringLiteral("credit"))), d);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, CustomerPaymentFx,
    ::testing::Values(FxCase{"dollar_rose_gain", 10000, 12000, 0, 50000, 10000, true},
                      FxCase{"dollar_fell_loss", 10000, 8000, 0, 50000, -10000, true},
                      FxCase{"no_current_rate", 10000, 0, 0, 50000, 0, false},
                      FxCase{"invoice_not_pegged", 0, 12000, 0, 50000, 0, false},
                      FxCase{"half_a_cent_is_not_posted", 10000, 10000.0005, 0, 100000, 0.005, false},
                      FxCase{"difference_posted_in_cents", 10000, 10000.12345, 0, 100000, 1.2345, true},
                      FxCase{"payment_above_the_invoices_revalues_all", 10000, 12000, 0, 150000, 20000, true},
                      // The payment itself is not in the pool: 60% of the invoice is revalued.
                      FxCase{"own_amount_not_in_the_pool", 10000, 12000, 0, 60000, 12000, true},
                      // Earlier payments settled 80%: only the rest is revalued.
                      FxCase{"earlier_payment_leaves_a_fifth_open", 10000, 12000, 80000, 50000, 4000, true}),
    vamlor::test::CaseName());

// A zero payment is still kept as a record, but no journal entry is made for it.
TEST_F(AccountsTest, CustomerPaymentOfNothingPostsNothing)
{
    setRate(12000);
    Record p = payment("x", day(3), 0, "customerId", kCust);
    p.remove(QStringLiteral("id"));
    p.remove(QStringLiteral("date"));
    // A rate given with the payment wins over the 12000 of the settings, and its text is read as
    // the number 13000.
    p.insert(QStringLiteral("exchangeRate"), QStringLiteral("13000.0"));
    const Record stored = db().addCustomerPayment(p);
    EXPECT_EQ(stored.value(QStringLiteral("date")), Value(acc::iso()));
    EXPECT_EQ(stored.value(QStringLiteral("exchangeRate")), Value(13000));
    EXPECT_EQ(db().getCustomerPayments(kPid, kCust).size(), 1);
    EXPECT_TRUE(db().getJournalEntries(kPid).isEmpty());
}

// The settlement rule over given documents.
struct DocCase {
    const char *name;
    const char *documents;
    double amount;
    double diff;
};

class FxDiffOnSettlement : public AccountsTest, public ::testing::WithParamInterface<DocCase> {};

TEST_P(FxDiffOnSettlement, RevaluesTheShareOfTheOpenDocuments)
{
    // The one current rate for these cases; a document pegged at 12000 therefore contributes no
    // difference.
    setRate(12000);
    EXPECT_NEAR(db().fxDiffOnSettlement(kPid, json(GetParam().documents).toArray(), Value(GetParam().amount)),
                GetParam().diff, 1e-9);
}

// Blending: 1000 paid on 2000 open is a share of 0.5, and the first document differs by 0.1 dollar
// × 2000 = 200, so the result is 100. The text "false" pegs because a non-empty text counts as
// true. With 999.995 paid, the half cent left does not count as open. With 500 open, the share of
// 5000 stops at 1, which gives 0.05 × 2000 = 100 and not 1000.
INSTANTIATE_TEST_SUITE_P(
    Accounts, FxDiffOnSettlement,
    ::testing::Values(
        DocCase{"two_rates_blend",
                R"([{"pegToUSD":true,"exchangeRate":10000,"totalAmount":1000,"paidAmount":0},
                    {"pegToUSD":true,"exchangeRate":12000,"totalAmount":1000,"paidAmount":0}])",
                1000, 100},
        DocCase{"peg_text_false_still_pegs",
                R"([{"pegToUSD":"false","exchangeRate":"10000","totalAmount":"1000","paidAmount":"0"}])", 1000, 200},
        DocCase{"unreadable_rate_is_left_out",
                R"([{"pegToUSD":true,"exchangeRate":"abc","totalAmount":1000,"paidAmount":0}])", 1000, 0},
        DocCase{"paid_documents_are_left_out",
                R"([{"pegToUSD":true,"exchangeRate":10000,"totalAmount":1000,"paidAmount":999.995}])", 1000, 0},
        DocCase{"share_is_capped_at_one",
                R"([{"pegToUSD":true,"exchangeRate":10000,"totalAmount":1000,"paidAmount":500}])", 5000, 100}),
    vamlor::test::CaseName());

} // namespace

// Two computers recording a payment in the same millisecond must not make one
// id: the id carries a random tail after the milliseconds.
TEST_F(AccountsTest, PaymentIdsCarryARandomTail)
{
    // Four numbers are used up by each payment, so the two tails are 1234 and 5678. With the clock
    // standing still, the milliseconds of both ids are equal and the tail alone tells them apart.
    random_.queued = {1, 2, 3, 4, 5, 6, 7, 8};
    const Record first = db().addCustomerPayment(payment("x", day(3), 0, "customerId", kCust));
    const Record second = db().addCustomerPayment(payment("x", day(3), 0, "customerId", kCust));
    // Thirteen digits of milliseconds, then four characters of base 36. The id "x" given with the
    // payment does not survive; the store puts its own in place.
    const QRegularExpression form(QStringLiteral("^pay\\d{13}[0-9a-z]{4}$"));
    for (const Record &r : {first, second})
        EXPECT_TRUE(form.match(js::jsStr(r.value(QStringLiteral("id")))).hasMatch())
            << js::jsStr(r.value(QStringLiteral("id"))).toStdString();
    EXPECT_EQ(js::jsStr(first.value(QStringLiteral("id"))).right(4), QStringLiteral("1234"));
    EXPECT_EQ(js::jsStr(second.value(QStringLiteral("id"))).right(4), QStringLiteral("5678"));
    // Both payments are kept, so the second did not replace the first.
    EXPECT_EQ(db().getCustomerPayments(kPid, kCust).size(), 2);
}
