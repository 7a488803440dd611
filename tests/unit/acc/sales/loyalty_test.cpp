/*
 * Checks how loyalty points are earned, redeemed and taken back by returns, for one customer who
 * starts with 40. SetUp stores that customer and attaches a fake remote; the tests then act
 * through db() and judge the outcome by what was stored, logged or handed to the remote. In the
 * earning and redeeming tables, a case that changes nothing must also leave the balance and the
 * activity log alone. Settings are saved before points are earned, because they decide the rate.
 */
#include "accounts_fixture.h"

#include "acc/acc_error.h"

#include <ostream>
#include <string>

using namespace vamlor;
using namespace vamlor::test::accounts;
using acc::AccountingDB;

namespace {

const Value kLoyaltyCust{QStringLiteral("c1")};

class LoyaltyTest : public AccountsTest
{
protected:
    // The base fixture is set up first, since everything after it works through db().
    void SetUp() override
    {
        AccountsTest::SetUp();
        // The server's form is mapped first and the balance is then put on under its local key,
        // loyaltyPoints; the server's own key is loyalty_points.
        Record c = AccountingDB::mapServerCustomer(rec(R"({"id":"c1","pharmacy_id":7,"name":"Huda"})"));
        c.insert(QStringLiteral("loyaltyPoints"), 40);
        db().accWriteAllLocal(AccountingDB::kCustomers(), List{c});
        db().pharmacyId = kPid;
        db().remoteEnabled = true;
        // The db is handed a pointer, so the fake is a member of the fixture and outlives the test
        // body.
        db().remote = &remote_;
    }
    static Value points()
    {
        // Reads the stored record anew on each call, so it shows the balance after the last
        // operation. The lookup is dereferenced unchecked: c1 must be stored.
        return db().findById(AccountingDB::kCustomers(), kLoyaltyCust)->value(QStringLiteral("loyaltyPoints"));
    }
    static List log() { return db().getActivityLog(kPid); }
    FakeCustomerRemote remote_;
};

// Points change one customer: the notice names him alone, the others stay
// as they were and where they were, and nothing of it waits to be sent as a
// change of the books (customers reach the server through their own calls).
TEST_F(LoyaltyTest, EarningWritesTheOneCustomerItConcerns)
{
    List customers = db().accReadAll(AccountingDB::kCustomers());
    // Prepending puts c2 and then c3 in front, so the stored order is c3, c2, c1 and Huda sits at
    // index 2. The id is inserted after mapping because the JSON carries none.
    for (const char *id : {"c2", "c3"}) {
        Record other = AccountingDB::mapServerCustomer(rec(R"({"pharmacy_id":7,"name":"Sami"})"));
        other.insert(QStringLiteral("id"), QString::fromLatin1(id));
        customers.prepend(other);
    }
    db().accWriteAllLocal(AccountingDB::kCustomers(), customers);
    QList<acc::BooksChange> told;
    // The callback holds a reference to the local list, so it is cleared after the call and later
    // commits cannot reach a list that is gone.
    db().onCommitted = [&told](const acc::BooksChange &c) { told.append(c); };
    // The default settings give a point per hundred: 2500 earns 25, which takes the balance from
    // 40 to 65.
    EXPECT_EQ(db().earnLoyaltyPoints(kPid, kLoyaltyCust, 2500), 25);
    db().onCommitted = nullptr;

    ASSERT_EQ(told.size(), 1);
    const acc::BooksChange::Ids ids = told.first().collections.value(AccountingDB::kCustomers());
    EXPECT_EQ(ids.changed, QSet<QString>{QStringLiteral("c1")});
    EXPECT_TRUE(ids.removed.isEmpty());
    const List after = db().accReadAll(AccountingDB::kCustomers());
    ASSERT_EQ(after.size(), 3);
    // Whole records are compared, so a change to any field of the two neighbours, or to their
    // order, fails here.
    EXPECT_EQ(after.at(0), customers.at(0));
    EXPECT_EQ(after.at(1), customers.at(1));
    EXPECT_EQ(after.at(2).toMap().value(QStringLiteral("loyaltyPoints")), Value(65));
    EXPECT_FALSE(db().hasUnsyncedChanges(AccountingDB::kCustomers()));
}

// An earned value of 0 goes with empty details, and the test picks its branch by details.
struct EarnCase {
    const char *name;
    const char *settings; // saved over the defaults; "" keeps the defaults
    double amount;
    const char *customer;
    qint64 earned;
    const char *details; // the activity text, "" when nothing is logged
};

class LoyaltyEarning : public LoyaltyTest, public ::testing::WithParamInterface<EarnCase> {};

TEST_P(LoyaltyEarning, PointsFollowTheSettings)
{
    const EarnCase &c = GetParam();
    db().saveSettings(kPid, *c.settings ? rec(c.settings) : Record());
    EXPECT_EQ(db().earnLoyaltyPoints(kPid, Value(QString::fromLatin1(c.customer)), c.amount), c.earned);
    // For the unknown customer c9 this still reads c1, which proves that the points did not land
    // on somebody else.
    EXPECT_EQ(points(), Value(40 + c.earned));
    if (!*c.details) {
        EXPECT_TRUE(log().isEmpty());
        EXPECT_TRUE(remote_.updated.isEmpty());
        return;
    }
    ASSERT_EQ(log().size(), 1);
    const Record entry = log().at(0).toMap();
    EXPECT_EQ(entry.value(QStringLiteral("userName")), Value(s("—")));
    EXPECT_EQ(entry.value(QStringLiteral("action")), Value(s("كسب نقاط ولاء")));
    EXPECT_EQ(entry.value(QStringLiteral("details")), Value(s(c.details)));
    // The server learns the new balance.
    ASSERT_EQ(remote_.updated.size(), 1);
    // What is sent is the new balance, not the points added, and no other field: earning 25 sends
    // {"loyalty_points":65}.
    EXPECT_EQ(Value(remote_.updated.first().second), json(QStringLiteral(R"({"loyalty_points":%1})")
                                                              .arg(40 + c.earned)
                                                              .toUtf8()
                                                              .constData()));
}

// Fractions are cut, not rounded: 1234.5 gives 12.345 and so 12 points, and 99 gives 0.99 and so
// none. Only a boolean false switches earning off; the text "false" is a non-empty string and
// leaves it on.
INSTANTIATE_TEST_SUITE_P(
    Accounts, LoyaltyEarning,
    ::testing::Values(
        EarnCase{"defaults_earn_a_point_per_hundred", "", 2500, "c1", 25,
                 "+25 نقطة للعميل \"Huda\" (فاتورة بقيمة 2500.00 ل.س)"},
        EarnCase{"fractions_are_dropped", "", 1234.5, "c1", 12,
                 "+12 نقطة للعميل \"Huda\" (فاتورة بقيمة 1234.50 ل.س)"},
        EarnCase{"below_one_point_earns_nothing", "", 99, "c1", 0, ""},
        EarnCase{"switched_off", R"({"loyaltyEnabled":false})", 2500, "c1", 0, ""},
        EarnCase{"text_false_does_not_switch_off", R"({"loyaltyEnabled":"false"})", 2500, "c1", 25,
                 "+25 نقطة للعميل \"Huda\" (فاتورة بقيمة 2500.00 ل.س)"},
        EarnCase{"rate_zero", R"({"loyaltyPointsPerRiyal":0})", 2500, "c1", 0, ""},
        EarnCase{"unknown_customer", "", 2500, "c9", 0, ""},
        EarnCase{"nothing_sold", "", 0, "c1", 0, ""}),
    vamlor::test::CaseName());

struct RedeemCase {
    const char *name;
    // A Value rather than a number, so that texts can be passed as well.
    Value points;
    const char *customer;
    qint64 redeemed; // 0: refused
    // Holds the activity text when points are redeemed and the error message when they are
    // refused.
    const char *message;
};

class LoyaltyRedeeming : public LoyaltyTest, public ::testing::WithParamInterface<RedeemCase> {};

TEST_P(LoyaltyRedeeming, LowersTheBalanceOrRefuses)
{
    const RedeemCase &c = GetParam();
    if (c.redeemed == 0) {
        EXPECT_EQ(db().redeemLoyaltyPoints(kPid, Value(QString::fromLatin1(c.customer)), c.points).msg(),
                  s(c.message));
        EXPECT_EQ(points(), Value(40));
        EXPECT_TRUE(log().isEmpty());
        return;
    }
    const Record got = *db().redeemLoyaltyPoints(kPid, Value(QString::fromLatin1(c.customer)), c.points);
    EXPECT_EQ(got.value(QStringLiteral("points")), Value(c.redeemed));
    // The doubles are compared exactly, so the expected value is computed rather than written out:
    // 12 * 0.1 is not quite 1.2.
    EXPECT_EQ(js::nb(got.value(QStringLiteral("value"))), double(c.redeemed) * 0.1);
    EXPECT_EQ(points(), Value(40 - c.redeemed));
    ASSERT_EQ(log().size(), 1);
    EXPECT_EQ(log().at(0).toMap().value(QStringLiteral("action")), Value(s("استبدال نقاط ولاء")));
    EXPECT_EQ(log().at(0).toMap().value(QStringLiteral("details")), Value(s(c.message)));
}

// The whole balance of 40 may go, but 41 is refused. A text counts by its leading digits, so
// "12abc" redeems 12. Zero, negative, unreadable and oversized amounts all get the same answer as
// asking for too much, while an unknown customer gets a message of his own.
INSTANTIATE_TEST_SUITE_P(
    Accounts, LoyaltyRedeeming,
    ::testing::Values(
        RedeemCase{"part_of_the_balance", Value(10), "c1", 10, "-10 نقطة من \"Huda\" مقابل 1.00 ل.س"},
        RedeemCase{"whole_balance", Value(40), "c1", 40, "-40 نقطة من \"Huda\" مقابل 4.00 ل.س"},
        RedeemCase{"leading_digits_of_a_text", Value(QStringLiteral("12abc")), "c1", 12,
                   "-12 نقطة من \"Huda\" مقابل 1.20 ل.س"},
        RedeemCase{"more_than_the_balance", Value(41), "c1", 0, "رصيد النقاط غير كافٍ (المتاح: 40)"},
        RedeemCase{"zero", Value(0), "c1", 0, "رصيد النقاط غير كافٍ (المتاح: 40)"},
        RedeemCase{"negative", Value(-5), "c1", 0, "رصيد النقاط غير كافٍ (المتاح: 40)"},
        RedeemCase{"unreadable", Value(QStringLiteral("abc")), "c1", 0, "رصيد النقاط غير كافٍ (المتاح: 40)"},
        RedeemCase{"beyond_64_bits", Value(QStringLiteral("99999999999999999999999")), "c1", 0,
                   "رصيد النقاط غير كافٍ (المتاح: 40)"},
        RedeemCase{"unknown_customer", Value(10), "c9", 0, "العميل غير موجود"}),
    vamlor::test::CaseName());

// A sale of 1000 to Huda (40 points) at one point a pound earns 1000 points;
// its returns take them back. Steps: "r<refund>" records a return, "e<refund>"
// edits the last return to that refund, "p<points>" redeems points.
struct ReturnPointsCase {
    const char *name;
    const char *steps;
    bool earned;           // the sale kept the points it earned (the counter's sales do)
    qint64 balance;        // Huda's points at the end
    qint64 lastTaken;      // what the last return records as taken back
};

class LoyaltyAfterReturns : public LoyaltyTest, public ::testing::WithParamInterface<ReturnPointsCase> {};

TEST_P(LoyaltyAfterReturns, AReturnTakesBackThePointsItsRefundEarned)
{
    const ReturnPointsCase &c = GetParam();
    // At this rate a refund in pounds equals the points it should take back, which keeps the
    // figures in the table readable.
    db().saveSettings(kPid, rec(R"({"loyaltyPointsPerRiyal":1})"));
    add(AccountingDB::kSales(), invoice("sl1", day(20, 9), 1000, 1000, "customerId", kLoyaltyCust));
    if (c.earned) {
        // The sale's id goes along with the earning, which ties the points to sl1. Cases with
        // earned set to false skip this, and their returns take nothing.
        ASSERT_EQ(db().earnLoyaltyPoints(kPid, kLoyaltyCust, 1000, Value(QStringLiteral("sl1"))), 1000);
    }
    // Set by "r" steps and used by "e" steps and the final check, so a case needs a return before
    // any edit.
    Value last;
    for (const QString &step : QString::fromLatin1(c.steps).split(u' ', Qt::SkipEmptyParts)) {
        const double n = step.mid(1).toDouble();
        Record refund;
        refund.insert(QStringLiteral("totalAmount"), acc::jn(n));
        if (step.startsWith(u'r')) {
            Record ret = rec(R"({"pharmacyId":7,"saleId":"sl1","customerId":"c1","items":[]})");
            last = db().addSalesReturn(with(ret, refund)).value(QStringLiteral("id"));
        } else if (step.startsWith(u'e')) {
            ASSERT_TRUE(db().updateSalesReturn(last, refund));
        } else {
            // Any other letter lands here. The result is not checked, so a refused redemption
            // would show only in the final balance.
            db().redeemLoyaltyPoints(kPid, kLoyaltyCust, acc::jn(n));
        }
    }
    EXPECT_EQ(points(), Value(c.balance));
    const Record ret = *db().findById(AccountingDB::kSalesReturns(), last);
    EXPECT_EQ(js::nb(ret.value(QStringLiteral("loyaltyPointsTaken"))), double(c.lastTaken));
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, LoyaltyAfterReturns,
    ::testing::Values(ReturnPointsCase{"full_return", "r1000", true, 40, 1000},
                      ReturnPointsCase{"partial_return", "r400", true, 640, 400},
                      // 334 + 333 + 333: refunded in full, none are kept.
                      ReturnPointsCase{"returned_in_parts", "r333.33 r333.33 r333.34", true, 40, 333},
                      ReturnPointsCase{"small_part_takes_a_whole_point", "r0.5", true, 1039, 1},
                      // Points already redeemed are not taken twice.
                      ReturnPointsCase{"after_a_redemption", "p1030 r1000", true, 0, 10},
                      ReturnPointsCase{"edited_down", "r1000 e400", true, 640, 400},
                      ReturnPointsCase{"edited_up", "r400 e1000", true, 40, 1000},
                      // What was never taken is never given back.
                      ReturnPointsCase{"edited_down_after_a_redemption", "p1040 r1000 e400", true, 0, 0},
                      ReturnPointsCase{"sale_that_kept_no_points", "r1000", false, 40, 0}),
    vamlor::test::CaseName());

} // namespace
