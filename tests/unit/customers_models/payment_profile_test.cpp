/*
 * Checks how a typed payment becomes a stored one and how the customer's profile page reflects it.
 * Amounts are first read on their own, without a store; then payments go through the form and are
 * followed into the debt and the statement. The profile tests look a customer up by the text of
 * the route, compare tiles, statement and picker entries with a few seeded sales, and pay through
 * the page itself. Customer ids appear both as numbers and as text throughout, and the two must be
 * treated as the same customer.
 */
#include "customers_fixture.h"

#include "models/customers/amount_text.h"
#include "models/customers/customer_payment_form.h"
#include "models/customers/customer_profile_model.h"

#include <cmath>

using namespace vamlor;
using namespace vamlor::test::customers;
using models::AmountText;
using models::CustomerPaymentForm;
using models::CustomerProfileModel;

namespace {

// An empty refusal marks an accepted text. For refused ones the amount is unused and left at 0.
struct AmountCase {
    const char *name;
    const char *text;
    double amount;         // when accepted
    const char *refusal;   // "" when accepted
};

// Needs no books: reading an amount depends on the text alone, so it skips the store's setup.
class AmountReading : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountReading, OnlyFiniteAmountsAboveZero)
{
    const AmountCase &c = GetParam();
    const acc::OpResult<double> r = AmountText::positive(QString::fromUtf8(c.text));
    // Looks at the first character of the refusal: an empty text ends at once and selects the
    // accepting branch.
    if (*c.refusal) {
        ASSERT_FALSE(r.isOk());
        EXPECT_EQ(r.msg(), QString::fromUtf8(c.refusal));
    } else {
        ASSERT_TRUE(r.isOk()) << r.msg().toStdString();
        EXPECT_DOUBLE_EQ(r.value(), c.amount);
    }
}

// Two different refusals: this one is for a readable number that is not above zero, the next for a
// text that gives no usable number, including one that is too large.
const char *const kNotAmount = "أدخل مبلغًا صحيحًا";
const char *const kNotNumber = "القيمة المدخلة ليست رقمًا صالحًا";

// The order of the checks shows in the refusals. -1e400 is called no number, not a negative
// amount, so the size is judged before the sign; 0 and 0.001 get different messages, so the sign
// is judged before rounding to cents. The double nearest to 10.075 lies slightly below it, yet the
// result must be 10.08, which plain rounding of the binary value would miss.
INSTANTIATE_TEST_SUITE_P(
    Payments, AmountReading,
    ::testing::Values(AmountCase{"letters_are_no_number", "abc", 0, kNotNumber},
                      AmountCase{"overflowing_exponent", "1e400", 0, kNotNumber},
                      AmountCase{"infinity", "Infinity", 0, kNotNumber},
                      AmountCase{"huge", "1e308", 0, kNotNumber},
                      AmountCase{"overflowing_negative", "-1e400", 0, kNotNumber},
                      AmountCase{"beyond_the_limit", "1e13", 0, kNotNumber},
                      AmountCase{"arabic_indic_digits", "١٢٫٥", 12.5, ""},
                      AmountCase{"empty_reads_zero", "", 0, kNotAmount}, AmountCase{"zero", "0", 0, kNotAmount},
                      AmountCase{"negative", "-5", 0, kNotAmount}, AmountCase{"exponent", "1e3", 1000, ""},
                      AmountCase{"blanks_around", " 1250.5 ", 1250.5, ""},
                      // Payments are kept in cents: a half cent goes up, less than that is no payment.
                      AmountCase{"half_cent_goes_up", "10.075", 10.08, ""},
                      AmountCase{"half_of_a_cent", "0.005", 0.01, ""},
                      AmountCase{"rounds_to_nothing", "0.001", 0, "المبلغ أقل من 0.01 — أدخل مبلغًا صحيحًا"},
                      AmountCase{"just_below_half_a_cent", "0.0049", 0, "المبلغ أقل من 0.01 — أدخل مبلغًا صحيحًا"}),
    vamlor::test::CaseName());

TEST_F(CustomersTest, PaymentOfTodayFollowsTheDaysSaleAndAnotherDayKeepsItsDay)
{
    EXPECT_EQ(CustomerPaymentForm::initialAmount(1250.5), QStringLiteral("1250.50"));
    EXPECT_EQ(CustomerPaymentForm::initialAmount(0), QStringLiteral("0.00"));

    // A credit sale an hour ago, then its payment dated today (the dialog's
    // day): the statement owes 100, then nothing, on either side of UTC.
    addCustomers({customerRecord(Value(42), QStringLiteral("سامي"))});
    // 9:00 on the clock's own day, one hour before now. A payment stored at the start of that day
    // would sort before this sale.
    addCustomerSale("s1", day(20, 9), 100, 0, Value(QStringLiteral("42")));
    ASSERT_TRUE(CustomerPaymentForm::pay(kPid, Value(42), QStringLiteral("100"), QStringLiteral("نقدي"), {},
                                         js::dateISO()));
    QStringList balances;
    for (const Value &row : db().customerStatement(kPid, Value(42)))
        balances.append(js::jsStr(row.toMap().value(QStringLiteral("balance"))));
    // The order matters as much as the end: had the payment come first, the balances would read
    // -100 and then 0.
    EXPECT_EQ(balances, (QStringList{QStringLiteral("100"), QStringLiteral("0")}));

    struct Case
    {
        QString day;
        QString storedDay; // the local day of the stored date
    };
    // A past day, a coming day and no day at all, which falls back to today, 20 March.
    const Case cases[] = {{QStringLiteral("2026-03-18"), QStringLiteral("2026-03-18")},
                          {QStringLiteral("2026-03-21"), QStringLiteral("2026-03-21")},
                          {QString(), QStringLiteral("2026-03-20")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day.toStdString());
        const acc::OpResult<Record> r = CustomerPaymentForm::record(kPid, Value(42), QStringLiteral("5"),
                                                                    QStringLiteral("نقدي"), {}, c.day);
        ASSERT_TRUE(r.isOk());
        // Compared as a local day, since the stored date also carries a time and its UTC day may
        // be another one.
        EXPECT_EQ(js::dateISO(r.value().value(QStringLiteral("date"))), c.storedDay);
    }
}

TEST_F(CustomersTest, PaymentLowersTheDebtAndOverpaymentLeavesNone)
{
    addCustomers({customerRecord(Value(42), QStringLiteral("سامي"))});
    addCustomerSale("s1", day(2), 1000, 0, Value(QStringLiteral("42")));
    const acc::OpResult<Record> paid = CustomerPaymentForm::pay(kPid, Value(42), QStringLiteral("400"),
                                                               QStringLiteral("تحويل"), QStringLiteral(" دفعة "),
                                                               QStringLiteral("2026-03-19"));
    ASSERT_TRUE(paid.isOk());
    // The note is kept exactly as typed, with its blanks.
    EXPECT_EQ(paid.value().value(QStringLiteral("note")), Value(QStringLiteral(" دفعة ")));
    // 1000 owed less the 400 paid.
    EXPECT_DOUBLE_EQ(db().customerDebt(kPid, Value(42)), 600);
    const acc::OpResult<Record> refused =
        CustomerPaymentForm::pay(kPid, Value(42), QStringLiteral("1e400"), QStringLiteral("نقدي"), {}, {});
    EXPECT_EQ(refused.msg(), QStringLiteral("القيمة المدخلة ليست رقمًا صالحًا"));
    // The refused amount left no record: the first payment is still the only one.
    EXPECT_EQ(db().getCustomerPayments(kPid, Value(42)).size(), 1);
    EXPECT_EQ(CustomerPaymentForm::pay(kPid, Value(42), QStringLiteral("0.001"), QStringLiteral("نقدي"), {}, {}).msg(),
              AmountText::belowCentMessage());
    EXPECT_EQ(db().getCustomerPayments(kPid, Value(42)).size(), 1);
    const acc::OpResult<Record> cents =
        CustomerPaymentForm::pay(kPid, Value(42), QStringLiteral("0.125"), QStringLiteral("نقدي"), {}, {});
    ASSERT_TRUE(cents.isOk());
    // Half a cent goes up, so 0.125 is stored as 0.13, and the debt falls by the stored amount:
    // 600 - 0.13 = 599.87.
    EXPECT_EQ(cents.value().value(QStringLiteral("amount")), Value(0.13));
    EXPECT_DOUBLE_EQ(db().customerDebt(kPid, Value(42)), 599.87);
    ASSERT_TRUE(CustomerPaymentForm::pay(kPid, Value(42), QStringLiteral("1000"), QStringLiteral("نقدي"), {}, {}));
    // 1000 was paid against 599.87. The debt stops at 0 and does not turn into -400.13.
    EXPECT_DOUBLE_EQ(db().customerDebt(kPid, Value(42)), 0);
}

TEST_F(CustomersTest, ProfileOfACustomerFoundByTheRouteText)
{
    addCustomers({customerRecord(Value(42), QStringLiteral("سامي"), QStringLiteral("0933")),
                  customerRecord(Value(QStringLiteral("c2")), QStringLiteral("لينا"))});
    // One sale holds the customer's id as text and the next as a number; the tiles below count
    // both.
    addCustomerSale("s1", day(2), 500, 0, Value(QStringLiteral("42")));
    addCustomerSale("s2", day(3), 300, 300, Value(42));
    CustomerProfileModel model(kPid, QStringLiteral("42"));
    ASSERT_TRUE(model.hasCustomer());
    EXPECT_EQ(model.selectedValue(), QStringLiteral("42"));
    // Only the first sale is owed, as the second was paid in full at once.
    EXPECT_EQ(model.balanceText(), QStringLiteral("500.00 ل.س"));
    QStringList tiles;
    for (const models::StatTile &t : model.tiles())
        tiles.append(t.value);
    // Two sales, 500 + 300 = 800 in total, 800 / 2 = 400 on average, and the day of the later one.
    EXPECT_EQ(tiles, (QStringList{QStringLiteral("2"), QStringLiteral("800.00"), QStringLiteral("400.00"),
                                  js::shortDate(Value(day(3)))}));
    // The prompt with an empty value comes first, then the customers in stored order. Without a
    // phone number the label is the name alone, with no dash.
    EXPECT_EQ(model.selectOptions(),
              (QList<QPair<QString, QString>>{{QString(), QStringLiteral("اختر عميلاً...")},
                                              {QStringLiteral("42"), QStringLiteral("سامي — 0933")},
                                              {QStringLiteral("c2"), QStringLiteral("لينا")}}));

    // The statement search: the type label, the note, the reference.
    EXPECT_EQ(model.statement(QString()).size(), 3);
    EXPECT_EQ(model.statement(QStringLiteral("فاتورة بيع")).size(), 2);
    // A sale paid at once gives two rows, the sale and its paid part, and both carry its
    // reference. Together with the unpaid s1 this makes the three rows above.
    EXPECT_EQ(model.statement(QStringLiteral("s2")).size(), 2);
    EXPECT_EQ(model.statement(QStringLiteral("الجزء المسدَّد")).size(), 1);

    // A payment through the inline form appears in the statement with its
    // details button; the cash part of a sale has none.
    ASSERT_TRUE(model.pay(QStringLiteral("100"), QStringLiteral("نقدي"), QString(), QString())->isOk());
    // The payment changed the store behind the figures this model had already shown, so it is
    // reloaded before they are read again.
    model.reload();
    EXPECT_EQ(model.balanceText(), QStringLiteral("400.00 ل.س"));
    QStringList kinds;
    for (const Value &v : model.statement(QString()))
        if (CustomerProfileModel::hasDetails(v.toMap()))
            kinds.append(js::jsStr(v.toMap().value(QStringLiteral("kind"))));
    // The statement now has four rows, but the paid part of s2 offers no details, so three kinds
    // remain. The payment is dated today and therefore comes last.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("sale"), QStringLiteral("sale"), QStringLiteral("customerPayment")}));
}

// The picker's entries are made once and kept across pages: a change that
// leaves every label (a sale's loyalty points) keeps them as they are; a new
// customer, a new name and a removal show at the next page.
TEST_F(CustomersTest, PickerEntriesAreKeptAndFollowTheCustomers)
{
    addCustomers({customerRecord(Value(42), QStringLiteral("سامي"), QStringLiteral("0933")),
                  customerRecord(Value(QStringLiteral("c2")), QStringLiteral("لينا"))});
    // Kept in a variable on purpose: the check below needs this list alive to compare its storage.
    const QList<QPair<QString, QString>> first = CustomerProfileModel(kPid, QStringLiteral("42")).selectOptions();
    Record points;
    points.insert(QStringLiteral("loyaltyPoints"), 12);
    db().updateCustomer(Value(42), points);
    // isSharedWith asks whether both lists use the same memory, so an equal list built anew would
    // fail. The change does reach the kept entries, through the commit callback set up by the
    // fixture.
    EXPECT_TRUE(CustomerProfileModel(kPid, QStringLiteral("42")).selectOptions().isSharedWith(first))
        << "made again for a change that leaves every label";

    add(AccountingDB::kCustomers(), customerRecord(Value(QStringLiteral("c3")), QStringLiteral("هدى")));
    Record renamed;
    renamed.insert(QStringLiteral("name"), QStringLiteral("لينا س"));
    db().updateCustomer(Value(QStringLiteral("c2")), renamed);
    db().deleteCustomer(Value(42));
    const CustomerProfileModel after(kPid, QStringLiteral("c3"));
    // The new customer stands first because the store puts additions in front; the renamed one
    // keeps her place.
    EXPECT_EQ(after.selectOptions(),
              (QList<QPair<QString, QString>>{{QString(), QStringLiteral("اختر عميلاً...")},
                                              {QStringLiteral("c3"), QStringLiteral("هدى")},
                                              {QStringLiteral("c2"), QStringLiteral("لينا س")}}));
    EXPECT_EQ(after.selectedValue(), QStringLiteral("c3"));
    // The removed customer's id no longer selects anything, so the picker falls back to its
    // prompt.
    EXPECT_EQ(CustomerProfileModel(kPid, QStringLiteral("42")).selectedValue(), QString());
}

TEST_F(CustomersTest, ProfileWithoutACustomer)
{
    addCustomers({customerRecord(Value(42), QStringLiteral("سامي"))});
    // No id in the route and an id that nobody has must look alike on the page.
    for (const QString &id : {QString(), QStringLiteral("999")}) {
        CustomerProfileModel model(kPid, id);
        EXPECT_FALSE(model.hasCustomer());
        EXPECT_EQ(model.selectedValue(), QString());
        EXPECT_EQ(model.name(), QString());
        for (const models::StatTile &t : model.tiles())
            EXPECT_EQ(t.value, QStringLiteral("—"));
        EXPECT_TRUE(model.statement(QString()).isEmpty());
        // Here no result comes back at all, which differs from a refused payment: that one returns
        // a result with a message.
        EXPECT_FALSE(model.pay(QStringLiteral("100"), QStringLiteral("نقدي"), {}, {}).has_value());
    }
    // Neither attempt may leave a payment behind that belongs to no customer.
    EXPECT_TRUE(db().accReadAll(AccountingDB::kCustomerPayments()).isEmpty());
}

} // namespace
