#include "stock_fixture.h"

#include <functional>

using namespace vamlor;
using namespace vamlor::test::stock;
using namespace Qt::StringLiterals;

namespace {

// Rows as "type in/out=balance", after the opening balance.
QString adjustmentRows(const std::optional<Record> &ledger)
{
    if (!ledger)
        return u"none"_s;
    QStringList rows{u"opening="_s + txt(ledger->value(u"opening"_s))};
    for (const Value &v : ledger->value(u"events"_s).toArray()) {
        const Record e = v.toMap();
        rows << e.value(u"type"_s).toString() + u' ' + txt(e.value(u"in"_s)) + u'/' + txt(e.value(u"out"_s)) +
                    u'=' + txt(e.value(u"balance"_s));
    }
    return rows.join(u" ; ");
}

class LedgerAdjustments : public StockTest
{
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // Bought 10 on 1 March; the stock shows them.
        putStock({R"({"id":"a","pharmacyId":7,"name":"Cream","qty":10,"unitCostPrice":4,"unitsPerPack":4})"});
        Record purchase;
        purchase.insert(u"id"_s, u"pu1"_s);
        purchase.insert(u"pharmacyId"_s, 7);
        purchase.insert(u"invoiceNo"_s, u"P1"_s);
        purchase.insert(u"date"_s, localIso(2025, 3, 1, 9));
        purchase.insert(u"items"_s, json(R"([{"stockId":"a","qty":10,"unitCost":4}])"));
        db().accWriteAll(AccountingDB::kPurchases(), {purchase});
    }
};

// Write-offs, applied counts and stock added by hand are listed, so the
// opening balance stays the true one (0 before the purchase) instead of
// absorbing them.
TEST_F(LedgerAdjustments, WriteOffsCountsAndAdditionsAreEvents)
{
    EXPECT_TRUE(db().writeOffStock(7, u"a"_s, 3, s("منتهي الصلاحية")));
    ASSERT_TRUE(db().recordStockCount(7, u"a"_s, 9));
    db().adjustQty(u"a"_s, 1);
    EXPECT_EQ(adjustmentRows(db().itemLedger(7, u"a"_s)),
              s("opening=0 ; شراء 10/0=10 ; إتلاف 0/3=7 ; تسوية جرد 2/0=9 ; إضافة يدوية 1/0=10"));
}

TEST_F(LedgerAdjustments, SalesStockMovesAreNotCountedTwice)
{
    // A sale takes its packs through the plain deduction; its document line
    // is the ledger's row, the movement is not another one.
    db().adjustQty(u"a"_s, -2);
    Record sale;
    sale.insert(u"id"_s, u"sl1"_s);
    sale.insert(u"pharmacyId"_s, 7);
    sale.insert(u"invoiceNo"_s, u"S1"_s);
    sale.insert(u"date"_s, localIso(2025, 3, 10, 10));
    sale.insert(u"items"_s, json(R"([{"stockId":"a","qty":2}])"));
    db().accWriteAll(AccountingDB::kSales(), {sale});
    EXPECT_EQ(adjustmentRows(db().itemLedger(7, u"a"_s)), s("opening=0 ; شراء 10/0=10 ; بيع 0/2=8"));
}

// Every other move of the item is a row of its own, in packs (loose units as
// the fraction of a pack), so the opening stays 0 and opening plus rows is
// what the item holds.
struct MoveCase {
    const char *name;
    std::function<void(AccountingDB &)> act;
    const char *rows;
};
STOCK_PRINTS_NAME(MoveCase)

class LedgerMoves : public LedgerAdjustments, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(LedgerMoves, EveryMoveIsARow)
{
    GetParam().act(db());
    EXPECT_EQ(adjustmentRows(db().itemLedger(7, u"a"_s)), s(GetParam().rows));
}

List linesOf(const char *json)
{
    return js::parseJson(QByteArray(json)).value.toArray();
}

INSTANTIATE_TEST_SUITE_P(
    Moves, LedgerMoves,
    ::testing::Values(
        MoveCase{"lending_to_a_neighbour",
                 [](AccountingDB &db) { db.sendToNeighbor(7, u"nb1"_s, linesOf(R"([{"stockId":"a","qty":3}])")); },
                 "opening=0 ; شراء 10/0=10 ; إرسال لصيدلية مجاورة 0/3=7"},
        MoveCase{"a_neighbour_gives_back",
                 [](AccountingDB &db) {
                     db.sendToNeighbor(7, u"nb1"_s, linesOf(R"([{"stockId":"a","qty":3}])"));
                     db.returnFromNeighbor(7, u"nb1"_s, linesOf(R"([{"stockId":"a","name":"Cream","qty":2}])"));
                 },
                 "opening=0 ; شراء 10/0=10 ; إرسال لصيدلية مجاورة 0/3=7 ; إرجاع من صيدلية مجاورة 2/0=9"},
        MoveCase{"preparation_and_loose_write_off",
                 [](AccountingDB &db) {
                     db.deductLooseUnits(7, u"a"_s, u"تحضير صيدلاني: مرهم"_s, 3);
                     db.writeOffStock(7, u"a"_s, 0, u"تالف"_s, 1);
                 },
                 "opening=0 ; شراء 10/0=10 ; تحضير صيدلاني 0/0.75=9.25 ; إتلاف 0/0.25=9"},
        MoveCase{"loose_count",
                 [](AccountingDB &db) {
                     db.deductLooseUnits(7, u"a"_s, u"تحضير صيدلاني: مرهم"_s, 3);
                     db.recordStockCount(7, u"a"_s, 3, std::nullopt, {std::nullopt, true});
                 },
                 "opening=0 ; شراء 10/0=10 ; تحضير صيدلاني 0/0.75=9.25 ; تسوية جرد 0.5/0=9.75"},
        // A move the ledger has no name for still shows, under its reason.
        MoveCase{"any_other_move",
                 [](AccountingDB &db) { db.adjustQty(u"a"_s, -1, u"نقل إلى الفرع"_s); },
                 "opening=0 ; شراء 10/0=10 ; حركة مخزون 0/1=9"}),
    vamlor::test::CaseName());

// An item that came into the books with 50 and lent 3: the opening is 50,
// not the 47 it holds now.
TEST_F(LedgerAdjustments, OpeningOfAnItemWithoutDocumentsIsWhatItCameWith)
{
    putStock({R"({"id":"b","pharmacyId":7,"name":"Syrup","qty":50,"unitCostPrice":4})"});
    db().sendToNeighbor(7, u"nb1"_s, linesOf(R"([{"stockId":"b","qty":3}])"));
    EXPECT_EQ(adjustmentRows(db().itemLedger(7, u"b"_s)), s("opening=50 ; إرسال لصيدلية مجاورة 0/3=47"));
}

} // namespace
