// The cashier's drawer: one open session per pharmacy, cash counted in cents,
// corrections only of manual movements of the open session, a close that
// stops when its session changed during its waits, and the activity log.

#include "models/till/till_model.h"

#include "acc/accounting_db.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "support/acc_store_test.h"
#include "support/settle.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::test::accstore;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using models::TillModel;

namespace {

// The records that tests write straight to the store repeat this id as a literal 7 in their JSON,
// so the two must change together or the model under test would not find those sessions and users.
const Value kTillModelPid(7);

// Tests act through till and check through db(), or the reverse: a record written with db() shows
// up in the next till call, so both reach the same books. The helpers add sessions and movements
// either the way the page does (through the model) or the way a sale or a sync does (straight to
// the store).
class TillModelTest : public StoreTest<>
{
protected:
    TillModelTest() : StoreTest(localMs(2026, 3, 15, 10, 0), 11) {}

    void SetUp() override
    {
        // The base set-up runs before this function first uses db().
        StoreTest::SetUp();
        // The expected amounts, log details and toasts below spell out this symbol, so they depend
        // on it being set before each test.
        format::setCurrentCurrencySymbol(s("ل.س"));
        // This user's name comes back in the log entry of an opened session, where the store knows
        // only the id passed to open().
        Record user = rec(R"({"pharmacyId":7,"name":"سارة","role":"cashier"})");
        cashierId = js::jsStr(db().addUser(user).value(QStringLiteral("id")));
    }

    // Opens a session with the given opening balance text.
    Value openWith(const char *opening)
    {
        // A failed open is a non-fatal failure here, because ASSERT macros cannot be used in a
        // function that returns a value. The caller then gets a null id and carries on.
        const auto opened = till.open(cashierId, s(opening), s("المالك"));
        EXPECT_TRUE(opened.isOk()) << opened.msg().toStdString();
        return opened.isOk() ? opened.value().value(QStringLiteral("id")) : Value();
    }
    // Reads the balance anew on each call. The optional is dereferenced unchecked, so a session
    // must be open: call it before a close, not after.
    double balance() const { return js::nb(till.openSession()->value(QStringLiteral("currentBalance"))); }
    // A movement as the sale flow records it.
    Value saleMovement(const Value &sessionId, double amount)
    {
        // Skips TillModel and its reading of typed text, so the amount reaches the store
        // unrounded. The "sale" source and the invoice wording of the reason are what the
        // correction tests rely on.
        Record m = rec(R"({"type":"in","source":"sale","reason":"فاتورة بيع #INV-1"})");
        m.insert(QStringLiteral("amount"), amount);
        return db().addTillMovement(sessionId, m)->value(QStringLiteral("id"));
    }
    Value manualMovement(const char *kind, const char *amount)
    {
        // Goes through the model, which finds the open session itself, so no session id is passed.
        // Use it only with an open session and an amount the till accepts. The fixed reason and
        // user name reappear in the expected log texts.
        const auto added = till.addMovement(s(kind), s(amount), s("نثريات"), s("سارة"));
        EXPECT_TRUE(added.isOk()) << added.msg().toStdString();
        return added.value().value(QStringLiteral("id"));
    }

    TillModel till{kTillModelPid};
    QString cashierId;
};

// The page can ask openRefusal() beforehand, but open() checks again by itself and answers with
// the same text.
TEST_F(TillModelTest, OpeningTwiceIsRefusedAndAFailedOpenSaysSo)
{
    EXPECT_FALSE(till.openRefusal().has_value());
    openWith("100");
    ASSERT_TRUE(till.openRefusal().has_value());
    EXPECT_EQ(*till.openRefusal(), s("يوجد جلسة مفتوحة بالفعل"));
    const auto again = till.open(cashierId, s("5"), s("المالك"));
    ASSERT_FALSE(again.isOk());
    EXPECT_EQ(again.msg(), s("يوجد جلسة مفتوحة بالفعل"));
    // Counted in the store, to show that the refused open left no second record behind.
    EXPECT_EQ(db().getTillSessions(kTillModelPid).size(), 1);
}

// An earlier "nothing refuses" answer is no promise: open() must look at the store again when it
// is called, or two sessions would be open for one pharmacy.
TEST_F(TillModelTest, AnOpenThatLosesTheRaceToAnotherComputerIsNoSuccess)
{
    // The page asked while nothing was open; a session arrives (a sync)
    // before the store is asked to open its own.
    EXPECT_FALSE(till.openRefusal().has_value());
    db().openTillSession(rec(R"({"pharmacyId":7,"openingBalance":50,"cashierName":"آخر"})"));
    const auto opened = till.open(cashierId, s("100"), s("المالك"));
    ASSERT_FALSE(opened.isOk());
    EXPECT_EQ(opened.msg(), s("يوجد جلسة مفتوحة بالفعل"));
    // The other cashier's name shows which session survived: the one that arrived first, untouched
    // by the refused open.
    EXPECT_EQ(till.openSession()->value(QStringLiteral("cashierName")).toString(), s("آخر"));
}

TEST_F(TillModelTest, CashierChoiceSkipsStoppedUsersAndNamesTheNameless)
{
    // The status text is what takes this member off the list. The nameless user below has no
    // status at all and still counts as working.
    Record stopped = rec(R"({"pharmacyId":7,"name":"موقوف","status":"متوقّف"})");
    const QString stoppedId = js::jsStr(db().addUser(stopped).value(QStringLiteral("id")));
    Record nameless = rec(R"({"pharmacyId":7})");
    const QString namelessId = js::jsStr(db().addUser(nameless).value(QStringLiteral("id")));

    // Two remain: the cashier added in SetUp and the nameless one.
    EXPECT_EQ(till.cashiers().size(), 2);
    const QString firstListed = js::jsStr(till.cashiers().first().toMap().value(QStringLiteral("id")));
    EXPECT_NE(firstListed, stoppedId);
    // The first argument is the choice already made, the second the member to preselect. With no
    // choice made, the second is used if it is on the list, otherwise the first listed cashier. A
    // listed choice wins over the preselection, as the third call shows.
    EXPECT_EQ(till.cashierValue(QString(), stoppedId), firstListed) << "a stopped member is not preselected";
    EXPECT_EQ(till.cashierValue(QString(), namelessId), namelessId);
    EXPECT_EQ(till.cashierValue(namelessId, cashierId), namelessId);

    // The list alone is not the guard: open() refuses a stopped member's id even when it is passed
    // directly.
    const auto refused = till.open(stoppedId, s("0"), s("المالك"));
    ASSERT_FALSE(refused.isOk());
    EXPECT_EQ(refused.msg(), s("لا يوجد موظف لاختياره — أضِف موظفًا من قسم الموظفون أولاً"));
    // An opening balance of 0 is accepted, unlike a movement of 0. The session stores a stand-by
    // title as the cashier's name, so it is never blank for this user.
    const auto opened = till.open(namelessId, s("0"), s("المالك"));
    ASSERT_TRUE(opened.isOk());
    EXPECT_EQ(opened.value().value(QStringLiteral("cashierName")).toString(), s("كاشير"));
}

// One typed amount and what both adding and editing must make of it. The name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct TillAmountCase
{
    const char *name;
    const char *typed;
    bool accepted;
    // In the books' units after rounding to cents. Read only when the case is accepted; refused
    // cases put 0 here.
    double stored;
    // The refusal: "أدخل مبلغًا صحيحًا" unless the case names another.
    const char *refusal = "أدخل مبلغًا صحيحًا";
};

// The message of a number the books cannot take.
constexpr const char *kNotNumber = "القيمة المدخلة ليست رقمًا صالحًا";

class TillAmounts : public TillModelTest, public ::testing::WithParamInterface<TillAmountCase>
{
};

// Adding and editing read the amount by the same rule: above 0 once rounded
// half up to cents.
TEST_P(TillAmounts, AddAndEditReadAmountsAlike)
{
    const TillAmountCase &c = GetParam();
    const Value session = openWith("100");
    // The spaces around the reason are deliberate: the stored reason is checked without them.
    const auto added = till.addMovement(s("in"), s(c.typed), s("  وارد  "), s("سارة"));
    EXPECT_EQ(added.isOk(), c.accepted);
    if (added.isOk()) {
        // Compared exactly, not within a tolerance, so an amount that kept a fraction of a cent
        // would fail.
        EXPECT_EQ(js::nb(added.value().value(QStringLiteral("amount"))), c.stored);
        EXPECT_EQ(added.value().value(QStringLiteral("reason")).toString(), s("وارد"));
        // The sum is rounded to cents as well, so that binary noise from the addition does not
        // decide the test. For 12.345 the stored amount is 12.35 and the balance 112.35.
        EXPECT_DOUBLE_EQ(balance(), TillModel::cents(100 + c.stored));
    } else {
        EXPECT_EQ(added.msg(), s(c.refusal));
        EXPECT_DOUBLE_EQ(balance(), 100);
    }

    // The edit works on a movement of its own, so it is tested whether or not the add above was
    // accepted.
    const Value manual = manualMovement("in", "10");
    const double before = balance();
    const auto edited = till.editMovement(session, manual, s("in"), s(c.typed), s("معدّل"), s("سارة"));
    EXPECT_EQ(edited.isOk(), c.accepted);
    if (edited.isOk()) {
        // An edit takes the old amount out and puts the new one in. For 12.345: 112.35 + 10 =
        // 122.35 before, then 122.35 - 10 + 12.35 = 124.70.
        EXPECT_DOUBLE_EQ(balance(), TillModel::cents(before - 10 + c.stored));
    } else {
        EXPECT_EQ(edited.msg(), s(c.refusal));
        EXPECT_DOUBLE_EQ(balance(), before);
    }
}

// The cases sit on both sides of each limit. 12.345 is 1234.5 cents and goes up to 1235, while
// 0.004 is 0.4 cents, becomes 0 and is refused like a typed 0. 1e12 can be read as an amount, but
// added to the 100 in the drawer it makes a balance the store rejects, hence the different
// message. 1e13 is refused already as an amount. 1e400 does not fit a double, and 1e308 does but
// overflows once multiplied into cents.
INSTANTIATE_TEST_SUITE_P(Till, TillAmounts,
                         ::testing::Values(TillAmountCase{"whole", "25", true, 25},
                                           TillAmountCase{"half_cent_rounds_up", "12.345", true, 12.35},
                                           TillAmountCase{"below_half_cent_rounds_down", "8.4915", true, 8.49},
                                           // Halves a hair below their value in binary go up, as at the counter.
                                           TillAmountCase{"binary_half_cent_rounds_up", "10.075", true, 10.08},
                                           TillAmountCase{"binary_half_cent_of_one", "1.005", true, 1.01},
                                           TillAmountCase{"zero", "0", false, 0},
                                           TillAmountCase{"negative", "-5", false, 0},
                                           TillAmountCase{"unreadable", "12abc", false, 0},
                                           TillAmountCase{"empty", "", false, 0},
                                           TillAmountCase{"rounds_to_zero", "0.004", false, 0},
                                           TillAmountCase{"arabic_digits", "١٢٫٥", true, 12.5},
                                           // Each amount may be typed, but the balance it
                                           // makes is one the books cannot hold.
                                           TillAmountCase{"balance_beyond_the_limit", "1e12", false, 0,
                                                          "لم يُحفَظ شيء: قيمة الحقل «currentBalance» ليست رقمًا "
                                                          "صالحًا أو تتجاوز الحد المسموح به"},
                                           TillAmountCase{"infinite", "Infinity", false, 0, kNotNumber},
                                           TillAmountCase{"overflowing", "1e400", false, 0, kNotNumber},
                                           TillAmountCase{"huge", "1e308", false, 0, kNotNumber},
                                           TillAmountCase{"overflowing_negative", "-1e400", false, 0, kNotNumber},
                                           TillAmountCase{"beyond_the_limit", "1e13", false, 0, kNotNumber}),
                         [](const auto &info) { return std::string(info.param.name); });

// The parameter is just the typed text: every case expects the same refusal, so there is no
// expected value to carry.
class TillOverflow : public TillModelTest, public ::testing::WithParamInterface<const char *>
{
};

// The opening balance and the counted cash refuse a number the books cannot
// take, rather than reading it as 0: nothing is opened, nothing is closed.
TEST_P(TillOverflow, OpeningAndCountingRefuseIt)
{
    // The opening is tried first, while the pharmacy has no session. Otherwise the refusal could
    // come from a session already open instead of from the number.
    const QString typed = QString::fromUtf8(GetParam());
    const auto opened = till.open(cashierId, typed, s("المالك"));
    ASSERT_FALSE(opened.isOk());
    EXPECT_EQ(opened.msg(), s(kNotNumber));
    EXPECT_TRUE(db().getTillSessions(kTillModelPid).isEmpty());

    // A proper session is needed before the count can be tried. Afterwards it must still be open
    // with its 100, which shows that the refusal came before anything was written.
    const Value session = openWith("100");
    const auto closed = till.close(session, typed, QString(), s("سارة"));
    ASSERT_FALSE(closed.isOk());
    EXPECT_EQ(closed.msg(), s(kNotNumber));
    ASSERT_TRUE(till.openSession().has_value());
    EXPECT_DOUBLE_EQ(balance(), 100);
}

// The same five texts for which TillAmounts expects the not-a-number message, so movements,
// opening balance and counted cash are held to one rule.
INSTANTIATE_TEST_SUITE_P(Till, TillOverflow,
                         ::testing::Values("1e400", "1e308", "-1e400", "Infinity", "1e13"),
                         vamlor::test::CaseName());

// Covers the Arabic decimal separator as well as the digits: the counted text reads as 100.00,
// equal to the balance, so the close balances.
TEST_F(TillModelTest, ArabicIndicDigitsOpenAndCountTheDrawer)
{
    const Value session = openWith("١٠٠");
    EXPECT_DOUBLE_EQ(balance(), 100);
    const auto closed = till.close(session, s("١٠٠٫٠٠"), QString(), s("سارة"));
    ASSERT_TRUE(closed.isOk()) << closed.msg().toStdString();
    EXPECT_TRUE(closed.value().balanced);
}

TEST_F(TillModelTest, EditingAnInOf100IntoAnOutOf40LowersTheBalanceBy140AndIsLogged)
{
    const Value session = openWith("1000");
    const Value manual = manualMovement("in", "100");
    EXPECT_DOUBLE_EQ(balance(), 1100);
    const auto edited = till.editMovement(session, manual, s("out"), s("40"), s("مصروف"), s("سارة"));
    ASSERT_TRUE(edited.isOk()) << edited.msg().toStdString();
    // The received 100 is taken back and 40 is paid out: 1100 - 100 - 40 = 960.
    EXPECT_DOUBLE_EQ(balance(), 960);

    const List log = db().getActivityLog(kTillModelPid);
    ASSERT_FALSE(log.isEmpty());
    // The log runs newest first, so the first entry is the edit, ahead of the entries for the
    // opening and the added movement.
    const Record entry = log.first().toMap();
    EXPECT_EQ(entry.value(QStringLiteral("action")).toString(), s("تعديل حركة خزينة"));
    EXPECT_EQ(entry.value(QStringLiteral("userName")).toString(), s("سارة"));
    EXPECT_FALSE(entry.value(QStringLiteral("at")).toString().isEmpty());
    // The entry records both states, old and new, with their direction, amount and reason, since
    // the edit overwrites the movement itself. Comparing with a text Value also fails if the
    // details were stored as a map.
    EXPECT_EQ(entry.value(QStringLiteral("details")), Value(s("كانت قبض 100.00 ل.س (نثريات)، وصارت صرف 40.00 ل.س (مصروف)")));
}

// The activity log shows each entry's details as they are: the till writes
// them as text a person reads, never a map (which the log would show as
// "[object Object]").
TEST_F(TillModelTest, EveryTillActionIsLoggedInWords)
{
    const Value session = openWith("1000");
    manualMovement("in", "250.5");
    const Value gone = manualMovement("out", "30");
    // A deleted movement leaves the balance but not the log: both its adding and its deleting are
    // expected below.
    ASSERT_TRUE(till.deleteMovement(gone, s("سارة")).isOk());
    ASSERT_TRUE(till.close(session, s("1250"), QString(), s("سارة")).isOk());
    QStringList logged;
    for (const Value &v : db().getActivityLog(kTillModelPid)) {
        const Record entry = v.toMap();
        ASSERT_TRUE(entry.value(QStringLiteral("details")).isString())
            << entry.value(QStringLiteral("action")).toString().toStdString();
        // Prepending turns the newest-first log into the order in which things happened.
        logged.prepend(entry.value(QStringLiteral("action")).toString() + s(" — ") +
                       entry.value(QStringLiteral("details")).toString());
    }
    EXPECT_EQ(logged, (QStringList{s("فتح جلسة كاشير — الكاشير: سارة، الرصيد الافتتاحي: 1000.00 ل.س"),
                                   s("حركة خزينة — قبض 250.50 ل.س (نثريات)"),
                                   s("حركة خزينة — صرف 30.00 ل.س (نثريات)"),
                                   s("حذف حركة خزينة — صرف 30.00 ل.س (نثريات)"),
                                   s("إغلاق جلسة كاشير — النظري 1250.50 ل.س، الفعلي 1250.00 ل.س، الفرق \u200E-0.50 ل.س")}));
}

TEST_F(TillModelTest, AClosedSessionsMovementsStayAsTheyWere)
{
    const Value session = openWith("100");
    const Value manual = manualMovement("in", "50");
    // closeStart() only hands over the open session; it closes nothing, so the close below still
    // finds it open.
    const auto pinned = till.closeStart();
    ASSERT_TRUE(pinned.isOk());
    ASSERT_TRUE(till.close(session, s("150"), QString(), s("سارة")).isOk());
    // Taken after the close, this copy is compared with the record at the end, so a change to any
    // synced field by a refused edit or deletion would show.
    const QByteArray closedJson = acc::syncJson(*db().findById(AccountingDB::kTill(), session));

    const auto edited = till.editMovement(session, manual, s("out"), s("30"), QString(), s("سارة"));
    ASSERT_FALSE(edited.isOk());
    EXPECT_EQ(edited.msg(), s("لا تُعدَّل حركات جلسة مغلقة"));
    EXPECT_FALSE(till.deleteMovement(manual, s("سارة")).isOk());
    // The store itself refuses too, whoever asks.
    EXPECT_FALSE(db().updateTillMovement(session, manual, rec(R"({"amount":1})")).isOk());
    EXPECT_FALSE(db().removeTillMovement(session, manual).isOk());
    EXPECT_EQ(acc::syncJson(*db().findById(AccountingDB::kTill(), session)), closedJson);
}

// The rule is kept twice, by the model with a message for the cashier and by the store for any
// other caller. The correction is then an ordinary manual movement, so the sale's own line stays
// in the session.
TEST_F(TillModelTest, SaleMovementsAreCorrectedByACounterMovementOnly)
{
    const Value session = openWith("0");
    const Value sale = saleMovement(session, 8.4915);
    EXPECT_DOUBLE_EQ(balance(), 8.49) << "the sale's cash reaches the drawer in cents";

    const auto edited = till.editMovement(session, sale, s("in"), s("1"), QString(), s("سارة"));
    ASSERT_FALSE(edited.isOk());
    EXPECT_EQ(edited.msg(), s("حركات فواتير البيع لا تُعدَّل ولا تُحذف — صحِّحها بحركة معاكسة"));
    const auto removed = till.deleteMovement(sale, s("سارة"));
    ASSERT_FALSE(removed.isOk());
    EXPECT_EQ(removed.msg(), edited.msg());
    EXPECT_FALSE(db().updateTillMovement(session, sale, rec(R"({"amount":1})")).isOk());
    EXPECT_FALSE(db().removeTillMovement(session, sale).isOk());
    // An older sale's movement, known by its reason only, is kept alike.
    const Value older =
        db().addTillMovement(session, rec(R"({"type":"in","amount":5,"reason":"فاتورة بيع #INV-0"})"))->value(
            QStringLiteral("id"));
    // This record has no source field, so its reason is the only thing that marks it as a sale.
    EXPECT_FALSE(till.deleteMovement(older, s("سارة")).isOk());

    const auto rows = till.movementRows();
    ASSERT_EQ(rows.size(), 3);
    // Row 0 is the opening balance, so the first sale is row 1 and the older one row 2.
    EXPECT_TRUE(rows.at(1).fromSale);
    // The draft turns the direction round, writes the amount as text in cents and puts a
    // correction prefix before the old reason, ready to be passed to addMovement().
    const TillModel::MovementDraft draft = TillModel::counterMovementDraft(rows.at(1).movement);
    EXPECT_EQ(draft.kind, s("out"));
    EXPECT_EQ(draft.amount, s("8.49"));
    EXPECT_EQ(draft.reason, s("تصحيح: فاتورة بيع #INV-1"));
    ASSERT_TRUE(till.addMovement(draft.kind, draft.amount, draft.reason, s("سارة")).isOk());
    // 8.49 + 5 - 8.49 = 5: only the older sale's cash is left.
    EXPECT_DOUBLE_EQ(balance(), 5);
}

TEST_F(TillModelTest, DeletingEveryManualMovementBringsBackTheOpeningBalance)
{
    openWith("250.5");
    const Value a = manualMovement("in", "100");
    const Value b = manualMovement("out", "30.25");
    // 250.5 + 100 - 30.25 = 320.25. Deleting the receipt lowers this by 100 and deleting the
    // payment raises it by 30.25, back to 250.5.
    EXPECT_DOUBLE_EQ(balance(), 320.25);
    ASSERT_TRUE(till.deleteMovement(a, s("سارة")).isOk());
    ASSERT_TRUE(till.deleteMovement(b, s("سارة")).isOk());
    EXPECT_DOUBLE_EQ(balance(), 250.5);
    const Record entry = db().getActivityLog(kTillModelPid).first().toMap();
    EXPECT_EQ(entry.value(QStringLiteral("action")).toString(), s("حذف حركة خزينة"));
    EXPECT_EQ(entry.value(QStringLiteral("details")), Value(s("صرف 30.25 ل.س (نثريات)")));
}

TEST_F(TillModelTest, MovementRowsRunOldestFirstWithTheRunningBalance)
{
    openWith("100");
    manualMovement("in", "20");
    // A minute between the two movements gives them different times, so their order does not hang
    // on a tie.
    clock_.advanceMs(60000);
    manualMovement("out", "5.5");
    const auto rows = till.movementRows();
    // The opening balance takes a row and the number 1, so the two movements are numbered 2 and 3.
    // Its amount has no sign, while a receipt has a plus and a payment a minus.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.at(0).opening);
    EXPECT_EQ(rows.at(0).reason, s("افتتاح الجلسة"));
    EXPECT_EQ(rows.at(0).amount, s("100.00 ل.س"));
    EXPECT_EQ(rows.at(1).number, s("2"));
    EXPECT_EQ(rows.at(1).amount, s("+20.00 ل.س"));
    EXPECT_EQ(rows.at(1).balance, s("120.00 ل.س"));
    EXPECT_EQ(rows.at(2).number, s("3"));
    EXPECT_FALSE(rows.at(2).in);
    // The minus keeps its side whatever the line's direction, as in the close toast.
    EXPECT_EQ(rows.at(2).amount, s("\u200E-5.50 ل.س"));
    // The running balance of the last row must end at the balance the session itself holds: 100 +
    // 20 - 5.5 = 114.50.
    EXPECT_EQ(rows.at(2).balance, js::toFixed(2, balance()) + s(" ل.س"));
    const TillModel::Stats st = till.stats();
    EXPECT_DOUBLE_EQ(st.opening, 100);
    EXPECT_DOUBLE_EQ(st.receipts, 20);
    EXPECT_DOUBLE_EQ(st.payments, 5.5);
    EXPECT_DOUBLE_EQ(st.current, 114.5);
}

// A sale of 9.99 less 15 % puts 8.4915 into the books; the drawer keeps 8.49,
// and counting 8.49 balances.
TEST_F(TillModelTest, ABlindCloseOfTheRightCashBalances)
{
    const Value session = openWith("0");
    saleMovement(session, 8.4915);
    // An exact half cent goes up: 0.125 becomes 0.13, and with 8.49 the drawer holds 8.62.
    saleMovement(session, 0.125);
    const auto pinned = till.closeStart();
    ASSERT_TRUE(pinned.isOk());
    // The question repeats only the counted amount. The theoretical balance first appears in the
    // message after the close, so the cashier counts without knowing it.
    EXPECT_EQ(TillModel::closeConfirmText(s("8.62")), s("إغلاق الجلسة بمبلغ فعلي 8.62 ل.س؟"));
    // The id comes from closeStart(), as on the page, so close() can tell whether the same session
    // is still open.
    const auto closed = till.close(pinned.value().value(QStringLiteral("id")), s("8.62"), s("  لا شيء "), s("سارة"));
    ASSERT_TRUE(closed.isOk()) << closed.msg().toStdString();
    EXPECT_TRUE(closed.value().balanced);
    EXPECT_EQ(closed.value().message, s("تم إغلاق الجلسة — النظري 8.62 ل.س، الفرق 0.00 ل.س"));
    // Exactly 0, which holds only because each sale was rounded as it entered. The raw sum 8.6165
    // would leave a difference of 0.0035, small enough to pass as balanced but not 0.
    EXPECT_EQ(js::nb(closed.value().session.value(QStringLiteral("diff"))), 0);
    EXPECT_EQ(closed.value().session.value(QStringLiteral("closeNotes")).toString(), s("لا شيء"));
    EXPECT_FALSE(till.openSession().has_value());
}

TEST_F(TillModelTest, ACloseOfTheWrongCashReportsTheDifference)
{
    openWith("100");
    const auto pinned = till.closeStart();
    const auto closed = till.close(pinned.value().value(QStringLiteral("id")), s("99.5"), QString(), s("سارة"));
    // Wrong cash does not stop a close. It succeeds and reports counted minus theoretical: 99.5 -
    // 100 = -0.50.
    ASSERT_TRUE(closed.isOk());
    EXPECT_FALSE(closed.value().balanced);
    EXPECT_EQ(closed.value().message, s("تم إغلاق الجلسة — النظري 100.00 ل.س، الفرق \u200E-0.50 ل.س"));
}

TEST(TillModelRules, HalfACentDecidesABalancedClose)
{
    struct Case
    {
        double diff;
        bool balanced;
    };
    // The limit is strict and the same on both sides: 0.0049 balances, 0.005 does not. The last
    // case is a count in cents against an unrounded sale, a difference of -0.0015.
    for (const Case c : {Case{0, true}, Case{0.0049, true}, Case{-0.0049, true}, Case{0.005, false},
                         Case{-0.01, false}, Case{8.49 - 8.4915, true}})
        EXPECT_EQ(TillModel::isBalanced(c.diff), c.balanced) << c.diff;
}

TEST_F(TillModelTest, ACloseStopsWhenItsSessionChangedDuringTheWaits)
{
    const Value first = openWith("100");
    const auto pinned = till.closeStart();
    ASSERT_TRUE(pinned.isOk());
    // Meanwhile another computer closed it (synced here) and a new one opened.
    db().closeTillSession(first, Value(100), Value(s("هناك")));
    db().openTillSession(rec(R"({"pharmacyId":7,"openingBalance":5})"));
    // Copied after the other computer's close, so it holds that close's figures and notes.
    const QByteArray firstJson = acc::syncJson(*db().findById(AccountingDB::kTill(), first));

    // A session is open at this point, just not the one pinned. Checking only that some session is
    // open would close the new one with cash counted for the old.
    const auto closed = till.close(first, s("70"), QString(), s("سارة"));
    ASSERT_FALSE(closed.isOk());
    EXPECT_EQ(closed.msg(), TillModel::sessionChangedMessage());
    // The first session keeps the 100 counted elsewhere; the 70 typed here is not written over it.
    EXPECT_EQ(acc::syncJson(*db().findById(AccountingDB::kTill(), first)), firstJson);
    EXPECT_TRUE(till.openSession().has_value()) << "the new session stays open";
    EXPECT_FALSE(till.closeStart().value().value(QStringLiteral("id")) == first);
}

TEST_F(TillModelTest, WithoutAnOpenSessionEveryActionIsRefused)
{
    EXPECT_EQ(till.addMovement(s("in"), s("5"), QString(), s("سارة")).msg(), s("افتح جلسة أولاً"));
    EXPECT_EQ(till.closeStart().msg(), s("لا توجد جلسة مفتوحة"));
    // Without a session there is not even an opening row, and the figures below are zeros instead
    // of a failure, so a page can show both without asking first.
    EXPECT_TRUE(till.movementRows().isEmpty());
    const TillModel::Stats st = till.stats();
    EXPECT_EQ(st.opening + st.receipts + st.payments + st.current, 0);
}

TEST_F(TillModelTest, TheLogListsClosedSessionsNewestFirstAndSearchesTheCashier)
{
    for (const char *name : {"Sara", "Omar", "sarah"}) {
        Record session = rec(R"({"pharmacyId":7,"openingBalance":1})");
        session.insert(QStringLiteral("cashierName"), s(name));
        const Value id = db().openTillSession(session)->value(QStringLiteral("id"));
        db().closeTillSession(id, Value(1), Value());
        // An hour between sessions gives each its own time, which the newest-first order needs.
        clock_.advanceMs(3600 * 1000);
    }
    // A fourth session, left open, which must stay out of the log: three are expected below.
    openWith("5");
    Record params = rec(R"({"q":"","page":1,"per_page":20})");
    const auto all = till.closedLog(params);
    ASSERT_EQ(all.items.size(), 3);
    EXPECT_EQ(all.items.at(0).toMap().value(QStringLiteral("cashierName")).toString(), s("sarah"));
    EXPECT_EQ(all.items.at(2).toMap().value(QStringLiteral("cashierName")).toString(), s("Sara"));
    // The search ignores case and matches part of a name: "SAR" finds Sara and sarah but not Omar.
    params.insert(QStringLiteral("q"), s("SAR"));
    EXPECT_EQ(till.closedLog(params).items.size(), 2);
}

TEST(TillModelRules, DateAndTimeTexts)
{
    // Day comes before month in the display, so 2024-01-05 is shown as 05/01/2024.
    EXPECT_EQ(TillModel::datetimeLocalDisplay(s("2024-01-05T10:07")), s("05/01/2024, 10:07"));
    // Seconds and the zone mark are dropped and the hour is taken as written: 10:07Z stays 10:07,
    // with no shift to local time.
    EXPECT_EQ(TillModel::datetimeLocalDisplay(s("2024-01-05T10:07:33.120Z")), s("05/01/2024, 10:07"));
    // The month must have two digits. Text of another shape gives an empty string, as empty input
    // does, never a half-read date.
    EXPECT_EQ(TillModel::datetimeLocalDisplay(s("2024-1-05T10:00")), QString());
    EXPECT_EQ(TillModel::datetimeLocalDisplay(QString()), QString());
}

TEST_F(TillModelTest, PasswordIsAskedOnlyWhenOneIsSet)
{
    int asked = 0;
    QStringList errors;
    // Builds a prompt that gives a fixed answer, or no value for a cancel, and counts how often it
    // is shown. The inner lambda is a coroutine whose captures live in the lambda object and not
    // in the coroutine frame, so that object must outlive the task it starts.
    auto ask = [&asked](QString answer, bool cancel) {
        return [&asked, answer, cancel]() -> QCoro::Task<std::optional<QString>> {
            ++asked;
            if (cancel)
                co_return std::nullopt;
            co_return answer;
        };
    };
    const auto report = [&errors](const QString &m) { errors.append(m); };

    // With no password saved the check passes by itself, and the count shows that the prompt was
    // never opened.
    auto free = test::settle(till.verifyPassword(ask(QString(), false), report));
    ASSERT_TRUE(free.ok());
    EXPECT_TRUE(free.value.value_or(false));
    EXPECT_EQ(asked, 0);

    Record settings;
    settings.insert(QStringLiteral("tillPassword"), s("1234"));
    db().saveSettings(kTillModelPid, settings);
    // A cancel and a wrong answer both end in false. They differ only in the report: none for the
    // cancel, one message for the wrong password.
    auto cancelled = test::settle(till.verifyPassword(ask(QString(), true), report));
    EXPECT_FALSE(cancelled.value.value_or(false));
    EXPECT_TRUE(errors.isEmpty()) << "a cancelled prompt stops silently";
    auto wrong = test::settle(till.verifyPassword(ask(s("9999"), false), report));
    EXPECT_FALSE(wrong.value.value_or(false));
    EXPECT_EQ(errors, QStringList{s("كلمة المرور غير صحيحة")});
    auto right = test::settle(till.verifyPassword(ask(s("1234"), false), report));
    EXPECT_TRUE(right.value.value_or(false));
    // The cancelled, wrong and right attempts each asked once: a wrong answer does not ask again
    // by itself, and a right one is not remembered from an earlier call here.
    EXPECT_EQ(asked, 3);
}

} // namespace
