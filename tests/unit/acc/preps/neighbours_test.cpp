/*
 * Exercises the debt ledger between pharmacy 7 and a neighbouring pharmacy: goods sent, goods
 * returned, cash received, and the balance, tally and lists read back from them. SetUp gives each
 * test a neighbour card, whose id runs through the calls. A successful operation is checked from
 * several sides, namely stock, movements, the stored transaction and the journal entry, while a
 * refused one must give its message and leave nothing behind. Stock movements, transactions and
 * journal entries are read newest first, which is why first() means the latest one.
 */
#include "preps_fixture.h"

using namespace vamlor;
using namespace vamlor::test::preps;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

namespace {

// These texts are compared whole with what the database answers, so the wording must change in
// both places together.
const char *const kNoSend = "لم يُحدَّد أي صنف صالح للإرسال (تحقّق من الكمية المتاحة)";
const char *const kNoReturn = "لم يُحدَّد أي صنف صالح للإرجاع";
const char *const kReturnReason = "إرجاع من صيدلية مجاورة (سداد دَين)";

// "account:debit:credit" of each line of an entry.
QStringList linesOf(const Record &entry)
{
    // Turning a line into text lets one comparison cover account, side, amount and the order of
    // the lines: a debit of 20 on 1025 reads "1025:20:0".
    QStringList out;
    for (const Value &v : entry.value(u"lines"_s).toArray()) {
        const Record l = v.toMap();
        out << text(l, "account") + u':' + text(l, "debit") + u':' + text(l, "credit");
    }
    return out;
}

// Lines given as JSON where "$X" stands for the id of the item X and "$O" for
// the id of another pharmacy's item.
List linesWith(const char *json, const Value &xId, const Value &otherId = Value())
{
    // The ids go in as plain text before parsing, so the placeholders must stand inside quotes in
    // the JSON. A caller that gives no otherId must not use "$O".
    QString t = QString::fromUtf8(json);
    t.replace(u"$X"_s, js::jsStr(xId));
    t.replace(u"$O"_s, js::jsStr(otherId));
    return js::parseJson(t.toUtf8()).value.toArray();
}

// "qty@unitValue" of each line of a transaction.
QStringList keptOf(const Record &txn)
{
    // Shows what the transaction kept, not what was asked: a requested quantity of -3 at cost 4
    // reads "3@4".
    QStringList out;
    for (const Value &v : txn.value(u"items"_s).toArray())
        out << text(v.toMap(), "qty") + u'@' + text(v.toMap(), "unitValue");
    return out;
}

class NeighbourTest : public PrepsTest
{
protected:
    void SetUp() override
    {
        PrepsTest::SetUp();
        neighbour = db().addNeighbor(rec(R"({"pharmacyId":7,"name":"صيدلية الشفاء","phone":"0933","notes":""})"));
        nid = neighbour.value(u"id"_s);
    }
    // The name in this card ends up in the journal descriptions, so the expected texts below
    // depend on it.
    Record neighbour;
    Value nid;
};

// ---- sending -------------------------------------------------------------------------

struct SendCase
{
    const char *name;
    const char *lines;
    QStringList kept; // empty: refused
    // Stock starts at 10. Refused rows also say 10, but that branch compares the whole item record
    // instead of reading this field.
    double qtyAfter;
    // Rounded to cents. Zero also tells the test to expect no journal entry at all.
    double total;
    QList<qsizetype> skipped = {}; // places of the lines not sent
};

class Send : public NeighbourTest, public ::testing::WithParamInterface<SendCase>
{
};

TEST_P(Send, KeepsTheLinesThatFitAndPostsTheirValue)
{
    const SendCase &c = GetParam();
    // Ten packs with two reserved leave eight to send. That is why 9 is refused although 10 are on
    // the shelf.
    const Record x = item(u"أموكسيل"_s, 10, 1, 4, 0, 2);
    // Has 50 in stock, so when a line naming it is refused the reason can be its owner, not its
    // quantity.
    const Record other = *db().addStockItem(rec(R"({"pharmacyId":8,"name":"جار","qty":50})"));
    // Counted after both items exist, so that stocking them does not disturb the comparison.
    const int movesBefore = int(movements().size());
    const auto r = db().sendToNeighbor(7, nid, linesWith(c.lines, x.value(u"id"_s), other.value(u"id"_s)));
    const Record after = stockItem(x.value(u"id"_s));
    // A refusal must leave no trace: the full item record, reservation included, equals the one
    // from before, and no movement, transaction or entry appears.
    if (c.kept.isEmpty()) {
        EXPECT_EQ(r.msg(), s(kNoSend));
        EXPECT_EQ(after, x);
        EXPECT_EQ(movements().size(), movesBefore);
        EXPECT_TRUE(db().getNeighborTransactions(7, nid).isEmpty());
        EXPECT_TRUE(db().getJournalEntries(7).isEmpty());
        return;
    }
    // This has to stop the test on failure, because the next line reads through the result.
    ASSERT_TRUE(r) << r.msg().toStdString();
    const Record txn = r->txn;
    EXPECT_EQ(keptOf(txn), c.kept);
    EXPECT_EQ(r->skipped, c.skipped);
    EXPECT_DOUBLE_EQ(num(after, "qty"), c.qtyAfter);
    EXPECT_DOUBLE_EQ(num(txn, "totalValue"), c.total);
    EXPECT_EQ(text(txn, "type"), u"send"_s);
    EXPECT_EQ(txn.value(u"neighborId"_s), nid);
    // The first kept line, not the first requested one. It is X in every accepting row, even where
    // a skipped line came before it.
    const Record line = txn.value(u"items"_s).toArray().first().toMap();
    EXPECT_EQ(line.value(u"stockId"_s), x.value(u"id"_s));
    EXPECT_EQ(text(line, "name"), u"أموكسيل"_s);
    // Movements follow lines, not items: two kept lines of X give two movements.
    EXPECT_EQ(movements().size(), movesBefore + c.kept.size());
    EXPECT_EQ(text(movements().first().toMap(), "reason"), u"إرسال كدَين لصيدلية مجاورة"_s);
    // Reading the transaction back shows that the record handed to the caller is the same as the
    // stored one.
    EXPECT_EQ(db().getNeighborTransactions(7, nid).first().toMap(), txn);

    const List journal = db().getJournalEntries(7);
    // Goods of no value still leave stock and are still recorded as a transaction, but an entry of
    // zero is not posted.
    if (c.total > 0) {
        ASSERT_EQ(journal.size(), 1);
        const Record e = journal.first().toMap();
        EXPECT_EQ(text(e, "type"), u"neighbor_send"_s);
        EXPECT_EQ(e.value(u"ref"_s), txn.value(u"id"_s));
        EXPECT_EQ(e.value(u"date"_s), txn.value(u"date"_s));
        EXPECT_EQ(text(e, "description"), u"إرسال أصناف كدَين لصيدلية مجاورة — صيدلية الشفاء"_s);
        const QString t = acc::jsNumStr(c.total);
        // Sending debits 1025 and credits 1030 with the same amount. The amount is written as a
        // number without needless decimals, 20 and not 20.0, to match the text form of the lines.
        EXPECT_EQ(linesOf(e), (QStringList{u"1025:"_s + t + u":0"_s, u"1030:0:"_s + t}));
    } else {
        EXPECT_TRUE(journal.isEmpty());
    }
}

// Lines are judged in order against what the kept ones left. With 8 available, the second row
// keeps 5, skips 4 because that makes 9, and keeps 3 because that makes 8; stock ends at 2 and the
// total is (5 + 3) x 4 = 32. One usable line is enough for success, and the send is refused when
// none remains. An absent or empty unit value takes the cost of 4, whereas an explicit 0 is kept
// as 0.
INSTANTIATE_TEST_SUITE_P(
    Neighbours, Send,
    ::testing::Values(
        SendCase{"lines_of_one_item_share_what_is_available", R"([{"stockId":"$X","qty":5},{"stockId":"$X","qty":4}])",
                 {u"5@4"_s}, 5, 20, {1}},
        SendCase{"a_later_line_that_still_fits_goes",
                 R"([{"stockId":"$X","qty":5},{"stockId":"$X","qty":4},{"stockId":"$X","qty":"3"}])",
                 {u"5@4"_s, u"3@4"_s}, 2, 32, {1}},
        SendCase{"negative_quantity_counts_as_positive", R"([{"stockId":"$X","qty":-3}])", {u"3@4"_s}, 7, 12},
        SendCase{"own_value_as_text", R"([{"stockId":"$X","qty":2,"unitValue":"6.5"}])", {u"2@6.5"_s}, 8, 13},
        // The books hold cents: 3 x 1.333 is owed and posted as 4.00, not 3.999.
        SendCase{"total_is_rounded_to_the_cent", R"([{"stockId":"$X","qty":3,"unitValue":1.333}])", {u"3@1.333"_s}, 7,
                 4},
        SendCase{"empty_value_takes_the_cost", R"([{"stockId":"$X","qty":2,"unitValue":""}])", {u"2@4"_s}, 8, 8},
        SendCase{"zero_value_stores_but_posts_nothing", R"([{"stockId":"$X","qty":2,"unitValue":0}])", {u"2@0"_s}, 8,
                 0},
        SendCase{"unknown_item_skipped", R"([{"stockId":"st-none","qty":1},{"stockId":"$X","qty":1}])", {u"1@4"_s}, 9,
                 4, {0}},
        SendCase{"value_that_is_no_finite_number_skipped",
                 R"([{"stockId":"$X","qty":1,"unitValue":"1e999"},{"stockId":"$X","qty":2}])", {u"2@4"_s}, 8, 8, {0}},
        SendCase{"refused_zero_quantity", R"([{"stockId":"$X","qty":0}])", {}, 10, 0},
        SendCase{"refused_unreadable_quantity", R"([{"stockId":"$X","qty":"abc"}])", {}, 10, 0},
        SendCase{"refused_above_available", R"([{"stockId":"$X","qty":9}])", {}, 10, 0},
        SendCase{"refused_another_pharmacys_item", R"([{"stockId":"$O","qty":1}])", {}, 10, 0},
        SendCase{"refused_no_lines", "[]", {}, 10, 0}),
    vamlor::test::CaseName());

// ---- returns -------------------------------------------------------------------------

using Return = NeighbourTest;

TEST_F(Return, UnknownNameCreatesAnItemThatALaterLineAddsTo)
{
    // A bystander with a cost of its own; it must come out unchanged, which shows that an unknown
    // name is not matched to some other item.
    const Record older = item(u"Panadol"_s, 1, 1, 9);
    const int movesBefore = int(movements().size());
    // The second name differs from the first in case and outer spaces yet finds the item just
    // created, giving 2 + 3 = 5. The last two lines drop out, one for its empty name and one for
    // its zero quantity.
    const List lines = js::parseJson(QByteArrayLiteral(
        R"([{"name":"Brufen","qty":2},{"name":" brufen ","qty":"3","unitValue":"1.5"},{"name":"","qty":1},{"name":"X","qty":0}])")).value.toArray();
    const acc::OpResult<Record> r = db().returnFromNeighbor(7, nid, lines);
    ASSERT_TRUE(r) << r.msg().toStdString();
    const Record txn = *r;
    const List kept = txn.value(u"items"_s).toArray();
    ASSERT_EQ(kept.size(), 2);
    // The line that created the item is stored with a null stockId. The new id is therefore taken
    // from the second line, which already found the item.
    EXPECT_TRUE(kept.at(0).toMap().value(u"stockId"_s).isNull());
    EXPECT_EQ(text(kept.at(0).toMap(), "name"), u"Brufen"_s);
    // With no value given and no earlier cost to fall back on, the first line is worth 0.
    EXPECT_EQ(keptOf(txn), (QStringList{u"2@0"_s, u"3@1.5"_s}));
    const Value createdId = kept.at(1).toMap().value(u"stockId"_s);
    const Record created = stockItem(createdId);
    EXPECT_EQ(text(created, "name"), u"Brufen"_s);
    EXPECT_EQ(created.value(u"qty"_s), Value(5));
    EXPECT_EQ(created.value(u"reorderLevel"_s), Value(5));
    // The 1.5 given on the second line values that line only; it does not become the cost of the
    // item.
    EXPECT_EQ(created.value(u"unitCostPrice"_s), Value(0));
    EXPECT_EQ(created.value(u"unitSalePrice"_s), Value(0));
    EXPECT_EQ(text(created, "category"), QString());
    EXPECT_EQ(stockItem(older.value(u"id"_s)), older);

    const List moves = movements();
    ASSERT_EQ(moves.size(), movesBefore + 2);
    for (const Value &v : {moves.at(0), moves.at(1)}) {
        EXPECT_EQ(v.toMap().value(u"stockId"_s), createdId);
        EXPECT_EQ(text(v.toMap(), "type"), u"in"_s);
        EXPECT_EQ(text(v.toMap(), "reason"), s(kReturnReason));
    }
    // Newest first, so index 1 belongs to the first line and index 0 to the second.
    EXPECT_EQ(moves.at(1).toMap().value(u"qty"_s), Value(2));
    EXPECT_EQ(moves.at(0).toMap().value(u"qty"_s), Value(3));

    const Record e = db().getJournalEntries(7).first().toMap();
    EXPECT_EQ(text(e, "type"), u"neighbor_return"_s);
    EXPECT_EQ(text(e, "description"), u"إرجاع أصناف من صيدلية مجاورة — صيدلية الشفاء"_s);
    // The reverse of a send: 1030 is debited and 1025 credited, here with 2 x 0 + 3 x 1.5 = 4.5.
    EXPECT_EQ(linesOf(e), (QStringList{u"1030:4.5:0"_s, u"1025:0:4.5"_s}));
}

TEST_F(Return, ExistingItemsByIdOrNameTakeTheirCostAsValue)
{
    // The two costs differ, so the values kept below also tell which item each line found.
    const Record a = item(u"Augmentin"_s, 2, 1, 10);
    const Record b = item(u"Zyrtec"_s, 1, 1, 6);
    // The first line carries a name that is not the item's, and its id decides. The second has no
    // id and is found by name, ignoring case and leading spaces.
    const List lines = linesWith(R"([{"stockId":"$X","name":"أوغمنتين","qty":1},{"name":"  ZYRTEC","qty":-2}])",
                                 a.value(u"id"_s));
    const acc::OpResult<Record> r = db().returnFromNeighbor(7, nid, lines);
    ASSERT_TRUE(r) << r.msg().toStdString();
    const Record txn = *r;
    EXPECT_EQ(keptOf(txn), (QStringList{u"1@10"_s, u"2@6"_s}));
    EXPECT_EQ(txn.value(u"items"_s).toArray().at(1).toMap().value(u"stockId"_s), b.value(u"id"_s));
    EXPECT_EQ(stockItem(a.value(u"id"_s)).value(u"qty"_s), Value(3));
    EXPECT_EQ(stockItem(b.value(u"id"_s)).value(u"qty"_s), Value(3));
    // 1 x 10 + 2 x 6, the -2 counting as 2.
    EXPECT_EQ(txn.value(u"totalValue"_s), Value(22));
    // Still two items: the foreign name on the first line did not create a third.
    EXPECT_EQ(db().getStock(7).size(), 2);
}

TEST_F(Return, NoLineWithNameAndQuantityIsRefused)
{
    // One line with an empty name, one with no name, and one whose quantity cannot be read; each
    // is unusable for its own reason.
    const List lines =
        js::parseJson(QByteArrayLiteral(R"([{"name":"","qty":3},{"qty":1},{"name":"X","qty":"abc"}])")).value.toArray();
    const acc::OpResult<Record> r = db().returnFromNeighbor(7, nid, lines);
    EXPECT_EQ(r.msg(), s(kNoReturn));
    EXPECT_TRUE(db().getStock(7).isEmpty());
    EXPECT_TRUE(movements().isEmpty());
    // An empty neighbour value asks for all neighbours, so this also catches a transaction stored
    // under a wrong id.
    EXPECT_TRUE(db().getNeighborTransactions(7, Value()).isEmpty());
}

// ---- cash, balance, tally --------------------------------------------------------------

struct CashCase
{
    const char *name;
    Value amount;
};

class CashRefusal : public NeighbourTest, public ::testing::WithParamInterface<CashCase>
{
};

TEST_P(CashRefusal, AmountMustBeAboveZero)
{
    // The neighbour and the note are valid, which leaves the amount as the cause of the refusal.
    const acc::OpResult<Record> r = db().settleNeighborCash(7, nid, u"x"_s, GetParam().amount);
    EXPECT_EQ(r.msg(), u"أدخل مبلغًا صحيحًا"_s);
    EXPECT_TRUE(db().getNeighborTransactions(7, nid).isEmpty());
    EXPECT_TRUE(db().getJournalEntries(7).isEmpty());
}

// The last row is text that reads as a number too large for a double, so it becomes infinite;
// being above zero is not enough.
INSTANTIATE_TEST_SUITE_P(Neighbours, CashRefusal,
                         ::testing::Values(CashCase{"zero", 0}, CashCase{"negative", -5},
                                           CashCase{"not_a_number", u"abc"_s}, CashCase{"absent", js::jsUndefined()},
                                           CashCase{"not_finite", u"1e999"_s}),
                         vamlor::test::CaseName());

using Settle = NeighbourTest;

TEST_F(Settle, CashIsStoredAndPostedAgainstTheNeighboursAccount)
{
    // The amount is the number at the start of the text. The currency mark behind it contains a
    // dot of its own, which must not spoil the reading.
    const acc::OpResult<Record> r = db().settleNeighborCash(7, nid, Value(), u"250.5 ل.س"_s);
    ASSERT_TRUE(r) << r.msg().toStdString();
    const Record txn = *r;
    // Cash moves no goods, but the field is still present as an empty list, so readers can walk it
    // for all transaction types.
    EXPECT_EQ(txn.value(u"items"_s), Value(List()));
    EXPECT_EQ(txn.value(u"totalValue"_s), Value(250.5));
    EXPECT_EQ(text(txn, "notes"), QString());
    EXPECT_TRUE(text(txn, "id").startsWith(u"ntx"_s));
    const Record e = db().getJournalEntries(7).first().toMap();
    EXPECT_EQ(text(e, "type"), u"neighbor_cash"_s);
    // Cash debits 1010 and credits 1025, the account a send debits, so a payment lowers what the
    // neighbour owes.
    EXPECT_EQ(linesOf(e), (QStringList{u"1010:250.5:0"_s, u"1025:0:250.5"_s}));

    // A neighbour id without a card is accepted; the description has no name.
    db().settleNeighborCash(7, u"nb-none"_s, u"دفعة"_s, 10);
    // The clock is not advanced between the two payments, yet the later one must still come first.
    const Record e2 = db().getJournalEntries(7).first().toMap();
    EXPECT_EQ(text(e2, "description"), u"تسديد نقدي من صيدلية مجاورة"_s);
    EXPECT_EQ(text(db().getNeighborTransactions(7, u"nb-none"_s).first().toMap(), "notes"), u"دفعة"_s);
}

TEST_F(Settle, BalanceIsSendsLessReturnsAndCash)
{
    // At a cost of 10, sending 10 adds 100, returning 3 takes off 30 and cash takes off 50, which
    // leaves 20.
    const Record x = item(u"X"_s, 20, 1, 10);
    db().sendToNeighbor(7, nid, linesWith(R"([{"stockId":"$X","qty":10}])", x.value(u"id"_s)));
    clock_.advanceMs(1000);
    db().returnFromNeighbor(7, nid, linesWith(R"([{"stockId":"$X","name":"X","qty":3}])", x.value(u"id"_s)));
    clock_.advanceMs(1000);
    db().settleNeighborCash(7, nid, Value(), 50);
    EXPECT_DOUBLE_EQ(db().neighborBalance(7, nid), 20);
    db().settleNeighborCash(7, nid, Value(), 200);
    // The balance is not held at zero: 20 - 200 = -180 means the neighbour has given more than it
    // took.
    EXPECT_DOUBLE_EQ(db().neighborBalance(7, nid), -180);
    EXPECT_DOUBLE_EQ(db().neighborBalance(7, u"nb-other"_s), 0);
}

TEST_F(Settle, TallyMatchesItemsByNameInOrderOfSending)
{
    const Record x = item(u"X"_s, 20, 1, 1);
    const Record y = item(u"Y"_s, 20, 1, 1);
    List lines;
    lines.append(rec(QStringLiteral(R"({"stockId":"%1","qty":5})").arg(text(x, "id")).toUtf8().constData()));
    lines.append(rec(QStringLiteral(R"({"stockId":"%1","qty":3})").arg(text(y, "id")).toUtf8().constData()));
    db().sendToNeighbor(7, nid, lines);
    clock_.advanceMs(60000);
    // Matches X by name alone, without an id. Z was never sent, so although it is returned it gets
    // no row in the tally, which stays at two.
    db().returnFromNeighbor(7, nid, js::parseJson(QByteArrayLiteral(R"([{"name":"X","qty":2},{"name":"Z","qty":1}])"))
                                        .value.toArray());
    const List tally = db().neighborItemTally(7, nid);
    ASSERT_EQ(tally.size(), 2);
    EXPECT_EQ(tally.at(0).toMap(), rec(R"({"name":"X","sentQty":5,"returnedQty":2,"remainingQty":3})"));
    // An item with no returns keeps its row with a returned quantity of 0.
    EXPECT_EQ(tally.at(1).toMap(), rec(R"({"name":"Y","sentQty":3,"returnedQty":0,"remainingQty":3})"));
}

TEST_F(Settle, TransactionsNewestFirstPerNeighbourOrAll)
{
    const Record other = db().addNeighbor(rec(R"({"pharmacyId":7,"name":"صيدلية النور"})"));
    // The amounts 1 to 4 serve as labels, so the lists below show order and membership at once.
    db().settleNeighborCash(7, nid, Value(), 1);
    clock_.advanceMs(5000);
    db().settleNeighborCash(7, other.value(u"id"_s), Value(), 2);
    clock_.advanceMs(5000);
    db().settleNeighborCash(7, nid, Value(), 3);
    // Uses the same neighbour id under pharmacy 8. The 4 must not show up in the lists of pharmacy
    // 7.
    db().settleNeighborCash(8, nid, Value(), 4);
    auto amounts = [](const List &txs) {
        QStringList out;
        for (const Value &v : txs)
            out << text(v.toMap(), "totalValue");
        return out;
    };
    EXPECT_EQ(amounts(db().getNeighborTransactions(7, nid)), (QStringList{u"3"_s, u"1"_s}));
    // An empty value and an empty text both mean all neighbours of the pharmacy.
    EXPECT_EQ(amounts(db().getNeighborTransactions(7, Value())), (QStringList{u"3"_s, u"2"_s, u"1"_s}));
    EXPECT_EQ(amounts(db().getNeighborTransactions(7, QString())), (QStringList{u"3"_s, u"2"_s, u"1"_s}));
}

TEST_F(Settle, NeighbourCardsAreAddedAndPatched)
{
    EXPECT_TRUE(text(neighbour, "id").startsWith(u"nb"_s));
    EXPECT_EQ(text(neighbour, "createdAt"), acc::iso());
    // The patch also tries to move the card to pharmacy 8. Finding it below among the cards of 7
    // shows that this field is not taken over.
    EXPECT_TRUE(db().updateNeighbor(7, nid, rec(R"({"phone":"0944","pharmacyId":8,"id":"x"})")));
    EXPECT_FALSE(db().updateNeighbor(7, u"nb-none"_s, rec(R"({"phone":"1"})")));
    // Another pharmacy's card is not written from this one.
    EXPECT_FALSE(db().updateNeighbor(8, nid, rec(R"({"phone":"2"})")));
    const List cards = db().getNeighbors(7);
    ASSERT_EQ(cards.size(), 1);
    // Still the phone of the one accepted patch, so neither refused call wrote its own.
    EXPECT_EQ(text(cards.first().toMap(), "phone"), u"0944"_s);
    EXPECT_EQ(text(cards.first().toMap(), "name"), u"صيدلية الشفاء"_s);
}

} // namespace
