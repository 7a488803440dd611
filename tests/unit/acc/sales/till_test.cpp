// Till sessions: one open drawer per pharmacy, the balance it should hold and
// the difference counted at closing.

#include "sales_fixture.h"

using namespace vamlor;
using namespace vamlor::test::sales;
using acc::AccountingDB;

namespace {

// One closing scenario. The JSON fields stay text so that a row can pass a number, numeric text,
// unreadable text or null as written. The figures must fit together: the opening plus the "in"
// amounts minus the other amounts is current, and actual minus current is diff.
struct TillCase
{
    const char *name;
    const char *opening;   // JSON openingBalance; nullptr: absent
    const char *movements; // JSON list of {type, amount}
    const char *counted;   // JSON actualBalance at closing
    const char *notes;     // JSON
    double current;        // balance before closing
    double actual;
    // Negative when less was counted than expected: 60000 counted against 60500 gives -500.
    double diff;
    const char *closeNotes;
};

class TillSession : public SalesTest, public ::testing::WithParamInterface<TillCase>
{
};

TEST_P(TillSession, KeepsTheDrawerBalanceAndTheCountedDifference)
{
    const TillCase &c = GetParam();
    Record session = rec(R"({"pharmacyId":7,"cashierId":"usr1","cashierName":"كاشير"})");
    // A nullptr leaves the key out, because a missing balance and an empty one are separate cases;
    // both must start the drawer at 0.
    if (c.opening)
        session.insert(QStringLiteral("openingBalance"), json(c.opening));
    const auto opened = db().openTillSession(session);
    ASSERT_TRUE(opened.isOk());
    const Value id = opened->value(QStringLiteral("id"));
    EXPECT_TRUE(id.toString().startsWith(QStringLiteral("till")));
    EXPECT_EQ(opened->value(QStringLiteral("status")).toString(), QStringLiteral("open"));

    for (const Value &m : json(c.movements).toArray()) {
        const auto added = db().addTillMovement(id, m.toMap());
        ASSERT_TRUE(added.isOk());
        EXPECT_TRUE(added->value(QStringLiteral("id")).toString().startsWith(QStringLiteral("mv")));
    }
    // Has to be read before closing: once the session is closed, currentTillSession returns
    // nothing, as the last check shows.
    const auto running = db().currentTillSession(kPid);
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(AccountingDB::tillExpectedBalance(*running), c.current);
    EXPECT_EQ(running->value(QStringLiteral("movements")).toArray().size(),
              json(c.movements).toArray().size());

    const auto closed = db().closeTillSession(id, json(c.counted), json(c.notes));
    ASSERT_TRUE(closed.isOk());
    const auto stored = db().findById(AccountingDB::kTill(), id);
    ASSERT_TRUE(stored.has_value());
    // The stored record must equal the returned one, so the checks on stored below also hold for
    // what closeTillSession returns.
    EXPECT_EQ(acc::syncJson(*stored), acc::syncJson(*closed));
    EXPECT_EQ(stored->value(QStringLiteral("status")).toString(), QStringLiteral("closed"));
    EXPECT_EQ(js::nb(stored->value(QStringLiteral("actualBalance"))), c.actual);
    EXPECT_EQ(js::nb(stored->value(QStringLiteral("diff"))), c.diff);
    EXPECT_EQ(stored->value(QStringLiteral("closeNotes")).toString(), QString::fromUtf8(c.closeNotes));
    EXPECT_FALSE(db().currentTillSession(kPid).has_value());
}

// In the first row 50000 + 12500 - 2000 = 60500, although the "out" amount is text. An empty count
// is read as 0, so 1000 expected gives -1000. In the unknown-type row the refund takes 200 out and
// the "in" without an amount adds 0, leaving 800.
INSTANTIATE_TEST_SUITE_P(
    Till, TillSession,
    ::testing::Values(
        TillCase{
            "sale_in_and_cash_out", "50000",
            R"([{"type":"in","amount":12500,"reason":"فاتورة بيع #INV-1"},{"type":"out","amount":"2000"}])",
            "60000", "\"عجز\"", 60500, 60000, -500, "عجز"},
        TillCase{"counted_as_expected", "\"1000\"", R"([{"type":"in","amount":500}])", "1500", "null", 1500,
                 1500, 0, ""},
        TillCase{"nothing_counted", "1000", "[]", "\"\"", "\"\"", 1000, 0, -1000, ""},
        TillCase{"no_opening_balance", nullptr, R"([{"type":"in","amount":300}])", "300", "null", 300, 300, 0,
                 ""},
        TillCase{"empty_opening_balance", "\"\"", "[]", "0", "null", 0, 0, 0, ""},
        // An unreadable amount must not turn the drawer's balance into NaN.
        TillCase{"unreadable_amounts_count_zero", "\"abc\"", R"([{"type":"in","amount":"x"}])", "\"y\"",
                 "null", 0, 0, 0, ""},
        TillCase{"unknown_type_counts_as_out", "1000", R"([{"type":"refund","amount":200},{"type":"in"}])",
                 "800", "null", 800, 800, 0, ""}),
    vamlor::test::CaseName());

TEST_F(SalesTest, OnlyOneSessionIsOpenAtATimePerPharmacy)
{
    const auto first = db().openTillSession(rec(R"({"pharmacyId":7,"openingBalance":100})"));
    ASSERT_TRUE(first.isOk());
    // Refused while the first session is open; the next line shows that the limit does not reach
    // across pharmacies.
    EXPECT_FALSE(db().openTillSession(rec(R"({"pharmacyId":7,"openingBalance":5})")).isOk());
    EXPECT_TRUE(db().openTillSession(rec(R"({"pharmacyId":8,"openingBalance":5})")).isOk());
    // The refused opening must leave no record behind, and the session of pharmacy 8 must not be
    // listed here.
    EXPECT_EQ(db().getTillSessions(kPid).size(), 1);

    db().closeTillSession(first->value(QStringLiteral("id")), Value(100), Value(QStringLiteral("أول")));
    // Closing again overwrites what was counted.
    clock_.advanceMs(60000);
    // 90 counted against the 100 expected gives -10, and the absent note must clear the text left
    // by the first closing.
    const auto again = db().closeTillSession(first->value(QStringLiteral("id")), Value(90), Value());
    ASSERT_TRUE(again.isOk());
    EXPECT_EQ(again->value(QStringLiteral("diff")), Value(-10));
    EXPECT_EQ(again->value(QStringLiteral("closeNotes")).toString(), QString());
    // The clock was moved on a minute before the second closing, so a closeTime kept from the
    // first one would fail here.
    EXPECT_EQ(js::jsTime(again->value(QStringLiteral("closeTime"))), double(clock_.nowMs()));

    const auto second = db().openTillSession(rec(R"({"pharmacyId":7,"openingBalance":0})"));
    ASSERT_TRUE(second.isOk());
    EXPECT_EQ(db().currentTillSession(kPid)->value(QStringLiteral("id")),
              second->value(QStringLiteral("id")));
}

// A cash sale of 9.99 less 15 % brings 8.4915 into the drawer: the till
// keeps cents, so counting the 8.49 that is there balances.
TEST_F(SalesTest, TillAmountsAndBalancesAreKeptInCents)
{
    // Half a cent rounds up when the session is stored: the text "10.005" becomes 10.01.
    const auto opened = db().openTillSession(rec(R"({"pharmacyId":7,"openingBalance":"10.005"})"));
    ASSERT_TRUE(opened.isOk());
    EXPECT_EQ(opened->value(QStringLiteral("openingBalance")), Value(10.01));
    const Value id = opened->value(QStringLiteral("id"));
    const auto sale = db().addTillMovement(id, rec(R"({"type":"in","amount":8.4915,"source":"sale"})"));
    EXPECT_EQ(sale->value(QStringLiteral("amount")), Value(8.49));
    // 0.125 is kept as 0.13, so the balance is 10.01 + 8.49 - 0.13 = 18.37.
    db().addTillMovement(id, rec(R"({"type":"out","amount":0.125})"));
    EXPECT_DOUBLE_EQ(AccountingDB::tillExpectedBalance(*db().currentTillSession(kPid)), 18.37);
    const auto closed = db().closeTillSession(id, Value(18.37), Value());
    // Compared as an exact value, so no fraction of a cent may be left over from the additions.
    EXPECT_EQ(closed->value(QStringLiteral("diff")), Value(0));
}

} // namespace
