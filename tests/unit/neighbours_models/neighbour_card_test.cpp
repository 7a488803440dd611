// The neighbour card's rules over books of its own: name commits (create,
// rename, same name, another card), the phone, staging bounds, the submits
// with a partial send, refusals of numbers the books cannot take, another
// pharmacy's card, the statement and the balance text, and a full disk.

#include "acc/collection_keys.h"
#include "acc/preparations_book.h"
#include "models/neighbours/neighbour_card.h"
#include "support/acc_store_test.h"
#include "support/failing_persistence.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::test::accstore;
using models::NeighbourCard;
using models::StagedLine;
using Kind = NeighbourCard::Outcome::Kind;
using namespace Qt::StringLiterals;

namespace {

// Drives NeighbourCard by setting its public text fields and calling its choose, add, submit and
// commit methods, then compares the outcome, the card's texts and the stored books. CardTest
// plants stock items and neighbour cards in the fixture's store and reads them back by id. Lines
// are staged first and written only on submit, so the tests look at both the staged list and the
// stored quantities. The parameterised suites cover name commits, staging bounds and refused cash;
// kPid is the pharmacy the card is opened for, and pharmacy 8 plays the stranger.
const js::Value kPid{7};

// The base is a template parameter so that plain tests and the parameterised suites share the same
// helpers; gtest needs TestWithParam among the bases of the latter.
template <class Base = ::testing::Test> class CardTest : public StoreTest<Base>
{
protected:
    CardTest() : StoreTest<Base>(localMs(2026, 3, 20, 10), 3) {}

    // A stock item of pharmacy 7 (or another), its id.
    QString stock(const QString &name, double qty, double reserved, double cost, const js::Value &pid = kPid)
    {
        js::Record item;
        item.insert(u"pharmacyId"_s, pid);
        item.insert(u"name"_s, name);
        item.insert(u"qty"_s, qty);
        item.insert(u"reservedQty"_s, reserved);
        item.insert(u"unitCostPrice"_s, cost);
        return js::jsStr(db().addStockItem(item)->value(u"id"_s));
    }
    QString neighbour(const QString &name, const js::Value &pid = kPid)
    {
        js::Record card;
        card.insert(u"pharmacyId"_s, pid);
        card.insert(u"name"_s, name);
        card.insert(u"phone"_s, u"0933"_s);
        return js::jsStr(db().addNeighbor(card).value(u"id"_s));
    }
    // Reads the raw collection and not getNeighbors(kPid), so cards of other pharmacies are found
    // too. An unknown id gives an empty record.
    static js::Record cardOf(const QString &id)
    {
        for (const js::Value &v : db().accReadAll(acc::CollectionKeys::kNeighbors()))
            if (v.toMap().value(u"id"_s) == js::Value(id))
                return v.toMap();
        return {};
    }
    static qsizetype count(const QString &key) { return db().accReadAll(key).size(); }
    // Stages a send of qty of the item (unit value as typed).
    static NeighbourCard::Outcome stageSend(NeighbourCard &card, const QString &id, const QString &qty,
                                            const QString &unit = QString())
    {
        // The pick has to come first because it fills sendUnitText with the item's cost; a unit
        // value set before it would be overwritten. A null unit keeps that cost.
        card.chooseSend(id);
        card.sendQtyText = qty;
        if (!unit.isNull())
            card.sendUnitText = unit;
        return card.addSend();
    }
    double qtyOf(const QString &id) const
    {
        for (const js::Value &v : db().getStock(kPid))
            if (v.toMap().value(u"id"_s) == js::Value(id))
                return js::pf(v.toMap().value(u"qty"_s));
        // Marks an item that is not in pharmacy 7's stock, so a missing item cannot be mistaken
        // for one with nothing left.
        return -1;
    }
};

using NeighbourCardTest = CardTest<>;

// ---- the name --------------------------------------------------------------------------

struct NameCase
{
    const char *name;
    bool startOnCard;   // the page opens on "الشفاء"
    const char *typed;
    Kind kind;
    const char *toast;  // or the location's card name for go
    const char *after;  // the name input afterwards
    int cards;          // cards of pharmacy 7 afterwards
};

class NameCommit : public CardTest<::testing::TestWithParam<NameCase>>
{
};

TEST_P(NameCommit, CreatesRenamesKeepsOrSwitches)
{
    const NameCase &c = GetParam();
    // Both cards exist in each case, so 2 cards afterwards means none was created and 3 means one
    // was.
    const QString shifa = neighbour(u"الشفاء"_s);
    const QString noor = neighbour(u"Noor Pharmacy"_s);
    NeighbourCard card(kPid, c.startOnCard ? shifa : QString());
    card.phoneText = u" 0944 "_s;
    const NeighbourCard::Outcome out = card.commitName(s(c.typed));
    EXPECT_EQ(out.kind, c.kind);
    // The target id is only known at run time, so the table cannot hold it; the go cases here lead
    // to the Noor card.
    if (c.kind == Kind::go)
        EXPECT_EQ(out.text, NeighbourCard::locationOf(noor));
    else
        EXPECT_EQ(out.text, s(c.toast));
    EXPECT_EQ(card.nameText, s(c.after));
    EXPECT_EQ(db().getNeighbors(kPid).size(), c.cards);
}

// Names are compared trimmed and without regard to case, so both " noor pharmacy " and "NOOR
// PHARMACY" match the stored Noor Pharmacy. The card's own name with blanks around it counts as
// unchanged, and blanks alone count as empty.
INSTANTIATE_TEST_SUITE_P(
    Neighbours, NameCommit,
    ::testing::Values(
        NameCase{"new_name_creates_a_card", false, "  الرحمة ", Kind::ok, "تم إنشاء بطاقة صيدلية جديدة", "الرحمة", 3},
        NameCase{"another_cards_name_in_other_case_switches", true, " noor pharmacy ", Kind::go, "", "الشفاء", 2},
        NameCase{"from_no_card_too", false, "NOOR PHARMACY", Kind::go, "", "", 2},
        NameCase{"own_name_with_blanks_writes_nothing", true, "  الشفاء  ", Kind::none, "", "الشفاء", 2},
        NameCase{"another_name_renames", true, "الشفاء الجديدة", Kind::ok, "تم تحديث اسم الصيدلية", "الشفاء الجديدة",
                 2},
        NameCase{"empty_puts_the_name_back", true, "   ", Kind::none, "", "الشفاء", 2},
        NameCase{"empty_without_a_card_does_nothing", false, "", Kind::none, "", "", 2}),
    vamlor::test::CaseName());

TEST_F(NeighbourCardTest, ANewCardTakesThePhoneTypedBeforeIt)
{
    NeighbourCard card(kPid, QString());
    card.phoneFocused();
    card.phoneText = u" 0944 "_s;
    EXPECT_EQ(card.phoneLeft(), NeighbourCard::Outcome{}); // no card yet: nothing stored
    EXPECT_TRUE(db().getNeighbors(kPid).isEmpty());
    // Creating the card is what stores the waiting phone, trimmed; the input then shows the
    // trimmed text as well.
    ASSERT_EQ(card.commitName(u"الرحمة"_s).kind, Kind::ok);
    const js::Record stored = cardOf(card.neighbourId());
    EXPECT_EQ(stored.value(u"phone"_s), js::Value(u"0944"_s));
    EXPECT_EQ(card.phoneText, u"0944"_s);
    EXPECT_EQ(card.statementEmptyText(), u"لا توجد معاملات بعد"_s);
}

TEST_F(NeighbourCardTest, PhoneIsStoredWhenItChangedOnLeaving)
{
    const QString id = neighbour(u"الشفاء"_s);
    NeighbourCard card(kPid, id);
    EXPECT_EQ(card.phoneText, u"0933"_s);
    card.phoneFocused();
    card.phoneText = u"0955 "_s;
    card.phoneLeft();
    EXPECT_EQ(cardOf(id).value(u"phone"_s), js::Value(u"0955"_s));
}

TEST_F(NeighbourCardTest, AnotherPharmacysCardOpensEmptyAndIsNeverWritten)
{
    const QString theirs = neighbour(u"جار بعيد"_s, js::Value(8));
    const js::Record before = cardOf(theirs);
    NeighbourCard card(kPid, theirs);
    EXPECT_FALSE(card.hasCard());
    EXPECT_TRUE(card.nameText.isEmpty());
    EXPECT_EQ(card.tallyEmptyText(), u"اختر صيدلية أعلاه"_s);
    card.phoneFocused();
    card.phoneText = u"1111"_s;
    card.phoneLeft();
    EXPECT_EQ(card.submitCash().text, u"اختر صيدلية أولاً"_s);
    // Its name makes a card of this pharmacy; theirs stays as it was.
    ASSERT_EQ(card.commitName(u"جار بعيد"_s).kind, Kind::ok);
    EXPECT_NE(card.neighbourId(), theirs);
    EXPECT_EQ(cardOf(theirs), before);
    // The store checks the owner by itself too: an update under the wrong pharmacy returns false
    // and changes nothing.
    EXPECT_FALSE(db().updateNeighbor(kPid, js::Value(theirs), js::Record{{u"name"_s, u"x"_s}}));
    EXPECT_EQ(cardOf(theirs), before);
}

// ---- staging ---------------------------------------------------------------------------

struct StageCase
{
    const char *name;
    const char *qty;
    const char *unit; // null: left as the pick filled it
    const char *refusal; // "" when staged
    // Read only for staged lines; refused cases carry 0 as a filler.
    double unitStaged;
};

class Staging : public CardTest<::testing::TestWithParam<StageCase>>
{
};

TEST_P(Staging, SendLinesStayWithinWhatIsAvailable)
{
    const StageCase &c = GetParam();
    // Available is 6 - 1 reserved = 5, and the first line of 3 leaves 2 for the case under test.
    const QString id = stock(u"أموكسيل"_s, 6, 1, 12.5);
    NeighbourCard card(kPid, QString());
    ASSERT_EQ(stageSend(card, id, u"3"_s).kind, Kind::none); // 3 of the 5 available already staged
    card.chooseSend(id);
    EXPECT_EQ(card.sendUnitText, u"12.5"_s);
    card.sendQtyText = s(c.qty);
    if (c.unit)
        card.sendUnitText = s(c.unit);
    const NeighbourCard::Outcome out = card.addSend();
    // An empty refusal text means the line must be staged. Otherwise only the first line of 3 may
    // remain.
    if (*c.refusal) {
        EXPECT_EQ(out, (NeighbourCard::Outcome{Kind::error, s(c.refusal)}));
        EXPECT_EQ(card.sendLines().size(), 1);
        return;
    }
    EXPECT_EQ(out.kind, Kind::none);
    ASSERT_EQ(card.sendLines().size(), 2);
    EXPECT_DOUBLE_EQ(card.sendLines().last().unitValue, c.unitStaged);
    EXPECT_TRUE(card.sendQtyText.isEmpty());
    EXPECT_TRUE(card.sendUnitText.isEmpty());
    EXPECT_EQ(card.sendPick(), id);
}

// Staged lines count against the stock: 3 + 2 = 5 fits, 3 + 2.5 = 5.5 does not. A cleared unit
// value falls back to the cost 12.5, whereas a typed 0 is kept as a value of zero. 1e999 overflows
// to infinity, and 1e300 is finite but still refused as too large for the books.
INSTANTIATE_TEST_SUITE_P(
    Neighbours, Staging,
    ::testing::Values(StageCase{"the_whole_rest", "2", nullptr, "", 12.5},
                      StageCase{"above_the_rest", "2.5", nullptr, "كمية غير صحيحة (تجاوزت المتاح)", 0},
                      StageCase{"zero", "0", nullptr, "كمية غير صحيحة (تجاوزت المتاح)", 0},
                      StageCase{"unreadable_quantity", "abc", nullptr, "كمية غير صحيحة (تجاوزت المتاح)", 0},
                      StageCase{"infinite_quantity", "1e999", nullptr, "كمية غير صحيحة (تجاوزت المتاح)", 0},
                      StageCase{"cleared_value_takes_the_cost", "1", "", "", 12.5},
                      StageCase{"own_value", "1", "8", "", 8},
                      StageCase{"zero_value", "1", "0", "", 0},
                      StageCase{"negative_value", "1", "-1", "قيمة الوحدة يجب ألا تكون سالبة", 0},
                      StageCase{"infinite_value", "1", "1e999", "القيمة المدخلة ليست رقمًا صالحًا", 0},
                      StageCase{"value_beyond_the_books", "1", "1e300", "القيمة المدخلة ليست رقمًا صالحًا", 0}),
    vamlor::test::CaseName());

TEST_F(NeighbourCardTest, OnlyItemsWithSomethingAvailableAreOffered)
{
    stock(u"محجوز كله"_s, 4, 4, 1);
    const QString id = stock(u"بنادول"_s, 5, 0.5, 2);
    stock(u"عند غيرنا"_s, 9, 0, 1, js::Value(8));
    NeighbourCard card(kPid, QString());
    // The first item has 4 - 4 = 0 left and the last belongs to pharmacy 8, so only the middle one
    // is offered, with 5 - 0.5 = 4.50. The option without an id is the prompt.
    EXPECT_EQ(card.sendOptions(), (QList<NeighbourCard::Option>{{QString(), u"اختر صنفًا..."_s},
                                                                {id, u"بنادول (متاح: 4.50)"_s}}));
    EXPECT_EQ(card.addSend().text, u"اختر صنفًا"_s);
    // An id that is not among the options leaves no pick, so adding is refused as if nothing had
    // been chosen.
    card.chooseSend(u"st-gone"_s);
    EXPECT_EQ(card.sendPick(), QString());
    EXPECT_EQ(card.addSend().text, u"اختر صنفًا"_s);
}

// ---- submitting ------------------------------------------------------------------------

TEST_F(NeighbourCardTest, SendReturnAndCashMakeTheStatementAndBalance)
{
    const QString id = neighbour(u"الشفاء"_s);
    const QString item = stock(u"أموكسيل"_s, 20, 0, 10);
    NeighbourCard card(kPid, id);
    ASSERT_EQ(stageSend(card, item, u"10"_s).kind, Kind::none);
    EXPECT_EQ(NeighbourCard::stagedText(card.sendLines().first()), u"أموكسيل — 10.00 × 10.00 = 100.00"_s);
    EXPECT_EQ(card.submitSend(), (NeighbourCard::Outcome{Kind::ok, u"تم إرسال الأصناف وتسجيلها كدَين"_s}));
    EXPECT_TRUE(card.sendLines().isEmpty());
    EXPECT_EQ(card.sendPick(), QString());
    EXPECT_EQ(card.openItemsText(), u"1"_s);
    EXPECT_DOUBLE_EQ(qtyOf(item), 10);

    // A minute passes so that the return carries a later time than the send; the same step below
    // puts the cash after the return.
    clock_.advanceMs(60000);
    card.chooseReturn(u"أموكسيل"_s);
    EXPECT_EQ(card.returnUnitText, u"10.00"_s);
    card.returnQtyText = u"3"_s;
    ASSERT_EQ(card.addReturn().kind, Kind::none);
    EXPECT_EQ(card.submitReturn(), (NeighbourCard::Outcome{Kind::ok, u"تم استلام الإرجاع وتحديث مخزونك"_s}));
    // 20 - 10 sent + 3 returned = 13.
    EXPECT_DOUBLE_EQ(qtyOf(item), 13);

    clock_.advanceMs(60000);
    card.cashAmountText = u"20"_s;
    EXPECT_EQ(card.submitCash(), (NeighbourCard::Outcome{Kind::ok, u"تم تسجيل التسديد النقدي"_s}));
    EXPECT_TRUE(card.cashAmountText.isEmpty());

    // The balance runs from row to row: 100 for the send, 100 - 30 = 70 after the return of 3 ×
    // 10, 70 - 20 = 50 after the cash.
    const QList<NeighbourCard::StatementRow> rows = card.statement();
    ASSERT_EQ(rows.size(), 3);
    QStringList balances, debits, credits, details;
    for (const NeighbourCard::StatementRow &r : rows) {
        balances << r.balance;
        debits << r.debit;
        credits << r.credit;
        // No notes were typed, so badge and detail of the cash row are the same words and the
        // joined text repeats them.
        details << r.badge + u' ' + r.detail;
    }
    EXPECT_EQ(balances, (QStringList{u"100.00"_s, u"70.00"_s, u"50.00"_s}));
    EXPECT_EQ(debits, (QStringList{u"100.00"_s, u"—"_s, u"—"_s}));
    EXPECT_EQ(credits, (QStringList{u"—"_s, u"30.00"_s, u"20.00"_s}));
    EXPECT_EQ(details, (QStringList{u"إرسال دَين أموكسيل (10.00)"_s, u"إرجاع أموكسيل (3.00)"_s,
                                    u"تسديد نقدي تسديد نقدي"_s}));
    EXPECT_EQ(card.balance().text, u"50.00 (لنا)"_s);
    EXPECT_EQ(card.balance().tone, NeighbourCard::Tone::ours);
    // Cash settles money and not goods: the open quantity is 10 - 3 = 7 whatever was paid.
    EXPECT_EQ(card.tally(), (QList<NeighbourCard::TallyRow>{
                                {u"أموكسيل"_s, u"10.00"_s, u"3.00"_s, u"7.00"_s, true}}));
    EXPECT_EQ(card.lastTxnText(), rows.last().date);

    // More cash than is owed turns the balance to the neighbour's side.
    card.cashAmountText = u"90"_s;
    // 50 - 90 = -40, shown as 40.00 without a sign; the word and the tone tell the side.
    ASSERT_EQ(card.submitCash().kind, Kind::ok);
    EXPECT_EQ(card.balance().text, u"40.00 (علينا)"_s);
    EXPECT_EQ(card.balance().tone, NeighbourCard::Tone::theirs);
}

TEST_F(NeighbourCardTest, APartialSendNamesWhatStayedAndKeepsItStaged)
{
    const QString id = neighbour(u"الشفاء"_s);
    const QString a = stock(u"أموكسيل"_s, 5, 0, 4);
    const QString b = stock(u"بنادول"_s, 5, 0, 2);
    NeighbourCard card(kPid, id);
    ASSERT_EQ(stageSend(card, a, u"2"_s).kind, Kind::none);
    ASSERT_EQ(stageSend(card, b, u"4"_s).kind, Kind::none);
    // Meanwhile the till sold three of the second item.
    js::Record patch;
    // Only 2 remain, fewer than the staged 4, so submitSend has to measure the line against the
    // stock again and not rely on the check made when it was staged.
    patch.insert(u"qty"_s, 2);
    db().updateStockItem(js::Value(b), patch);
    const NeighbourCard::Outcome out = card.submitSend();
    EXPECT_EQ(out.kind, Kind::error);
    EXPECT_TRUE(out.text.startsWith(u"لم يُرسَل: بنادول"_s)) << out.text.toStdString();
    // The first line was sent and left the list; the refused one stays so it can be corrected and
    // submitted again. The debt covers only 2 × 4 = 8.
    ASSERT_EQ(card.sendLines().size(), 1);
    EXPECT_EQ(card.sendLines().first().name, u"بنادول"_s);
    EXPECT_DOUBLE_EQ(qtyOf(a), 3);
    EXPECT_DOUBLE_EQ(qtyOf(b), 2);
    EXPECT_EQ(card.balance().text, u"8.00 (لنا)"_s);
}

TEST_F(NeighbourCardTest, SubmitsWithoutACardAreRefusedAndKeepTheLines)
{
    const QString item = stock(u"أموكسيل"_s, 5, 0, 4);
    NeighbourCard card(kPid, QString());
    // Staging needs no neighbour; only the submits ask for one.
    ASSERT_EQ(stageSend(card, item, u"1"_s).kind, Kind::none);
    EXPECT_EQ(card.submitSend(), (NeighbourCard::Outcome{Kind::error, u"اختر صيدلية أولاً"_s}));
    EXPECT_EQ(card.submitCash(), (NeighbourCard::Outcome{Kind::error, u"اختر صيدلية أولاً"_s}));
    EXPECT_EQ(card.sendLines().size(), 1);
    EXPECT_EQ(card.statementEmptyText(), u"اختر صيدلية أعلاه"_s);
    EXPECT_TRUE(card.balance().text.isEmpty());
}

struct CashCase
{
    const char *name;
    const char *amount;
    const char *refusal;
};

class CashRefused : public CardTest<::testing::TestWithParam<CashCase>>
{
};

TEST_P(CashRefused, NothingIsWrittenAndTheInputsStay)
{
    const QString id = neighbour(u"الشفاء"_s);
    NeighbourCard card(kPid, id);
    card.cashAmountText = s(GetParam().amount);
    card.cashNotesText = u"دفعة"_s;
    // A refusal keeps amount and notes as typed, so they can be corrected, and writes neither a
    // transaction nor a journal entry.
    EXPECT_EQ(card.submitCash(), (NeighbourCard::Outcome{Kind::error, s(GetParam().refusal)}));
    EXPECT_EQ(card.cashAmountText, s(GetParam().amount));
    EXPECT_EQ(card.cashNotesText, u"دفعة"_s);
    EXPECT_EQ(count(acc::CollectionKeys::kNeighborTx()), 0);
    EXPECT_EQ(count(acc::CollectionKeys::kJournal()), 0);
}

// 0.004 is above zero but rounds to 0.00, so it gets a message of its own. 1e999 reads as infinity
// and is refused with the same text as zero.
INSTANTIATE_TEST_SUITE_P(Neighbours, CashRefused,
                         ::testing::Values(CashCase{"empty", "", "أدخل مبلغًا صحيحًا"},
                                           CashCase{"zero", "0", "أدخل مبلغًا صحيحًا"},
                                           CashCase{"negative", "-5", "أدخل مبلغًا صحيحًا"},
                                           CashCase{"infinite", "1e999", "أدخل مبلغًا صحيحًا"},
                                           CashCase{"below_a_cent", "0.004", "المبلغ أقل من 0.01 — أدخل مبلغًا صحيحًا"}),
                         vamlor::test::CaseName());

// ---- a full disk -------------------------------------------------------------------------

TEST_F(NeighbourCardTest, AFailedSaveLeavesNothingAndSaysSo)
{
    const QString id = neighbour(u"الشفاء"_s);
    const QString item = stock(u"أموكسيل"_s, 5, 0, 4);
    NeighbourCard card(kPid, id);
    ASSERT_EQ(stageSend(card, item, u"2"_s).kind, Kind::none);
    // A valid amount and a staged line are in place, so the errors below come from the failed save
    // and not from the input checks.
    card.cashAmountText = u"10"_s;
    // Taken after the setup, because planting the stock may already have written records of its
    // own.
    const qsizetype journal = count(acc::CollectionKeys::kJournal());
    const qsizetype moves = count(acc::CollectionKeys::kMovements());
    {
        // Saves fail while this object lives; the checks after the block run with it gone.
        test::FullDisk disk;
        const NeighbourCard::Outcome sent = card.submitSend();
        EXPECT_EQ(sent.kind, Kind::error);
        EXPECT_FALSE(sent.text.isEmpty());
        EXPECT_EQ(card.submitCash().kind, Kind::error);
        EXPECT_EQ(card.commitName(u"اسم آخر"_s).kind, Kind::error);
    }
    EXPECT_EQ(card.sendLines().size(), 1);
    EXPECT_EQ(card.cashAmountText, u"10"_s);
    // The quantity reads 5 and not 3: a send that could not be saved leaves no half of itself
    // behind.
    EXPECT_DOUBLE_EQ(qtyOf(item), 5);
    EXPECT_EQ(count(acc::CollectionKeys::kNeighborTx()), 0);
    EXPECT_EQ(count(acc::CollectionKeys::kJournal()), journal);
    EXPECT_EQ(count(acc::CollectionKeys::kMovements()), moves);
    EXPECT_EQ(cardOf(id).value(u"name"_s), js::Value(u"الشفاء"_s));
}

} // namespace
