/*
 * Checks how the accounting store keeps stock items: quantities and prices derived from a record,
 * changes to packs and loose units, price history, lookups by name or barcode, the movement log
 * and the cost of sold lines. The derived values are computed from a record alone; the other tests
 * write a whole stock collection first, call one or more store methods and read the collection
 * back. Quantity changes leave two traces that must agree, the stored item and a movement, so
 * those tests look at both. The fixed clock makes the written dates comparable as exact text.
 */
#include "stock_fixture.h"

#include <QRegularExpression>

using namespace vamlor;
using namespace vamlor::test::stock;
using namespace Qt::StringLiterals;

namespace {

// ---- derived quantities ----------------------------------------------------------

struct DerivedRow
{
    const char *name;
    const char *item;
    // Counted in packs, and below 0 when more is reserved than stocked.
    double available;
    double perPack;
    double looseCost;
    double loosePrice;
    // Counted in single units: the packs available, opened, plus the loose ones.
    double looseAvailable;
};
STOCK_PRINTS_NAME(DerivedRow)

class Derived : public ::testing::TestWithParam<DerivedRow>
{
};

// A pack size that is absent, unreadable or below 1 counts as 1, so the divisions by it stay
// defined; a fractional size such as 2.5 is kept. Loose cost and price are the pack's divided by
// that size: PerPackTwelve gives 24 / 12 = 2 and 36 / 12 = 3. An override replaces the derived
// price only when it is above 0.
TEST_P(Derived, Quantities)
{
    const DerivedRow &r = GetParam();
    const Record item = rec(r.item);
    EXPECT_DOUBLE_EQ(AccountingDB::availableQty(item), r.available);
    EXPECT_DOUBLE_EQ(AccountingDB::unitsPerPack(item), r.perPack);
    EXPECT_DOUBLE_EQ(AccountingDB::looseCost(item), r.looseCost);
    EXPECT_DOUBLE_EQ(AccountingDB::loosePrice(item), r.loosePrice);
    EXPECT_DOUBLE_EQ(AccountingDB::looseAvailableUnits(item), r.looseAvailable);
}

// PerPackAbsent stores the quantity as "3x", which is read as its leading number 3.
// ReservedAboveQty has 2 - 3 = -1 packs available, but the shortage does not eat into the loose
// units: 4 remain, not 4 - 10 = -6.
INSTANTIATE_TEST_SUITE_P(
    Stock, Derived,
    ::testing::Values(
        DerivedRow{"PerPackZero", R"({"qty":2,"unitsPerPack":0,"unitCostPrice":6,"unitSalePrice":9})", 2, 1, 6, 9, 2},
        DerivedRow{"PerPackAbsent", R"({"qty":"3x","unitCostPrice":"6","unitSalePrice":9})", 3, 1, 6, 9, 3},
        DerivedRow{"PerPackText", R"({"qty":1,"unitsPerPack":"x","unitSalePrice":4})", 1, 1, 0, 4, 1},
        DerivedRow{"PerPackHalf", R"({"qty":1,"unitsPerPack":0.5,"unitSalePrice":4})", 1, 1, 0, 4, 1},
        DerivedRow{"PerPackTwelve", R"({"qty":1,"unitsPerPack":12,"unitCostPrice":24,"unitSalePrice":36})", 1,
                   12, 2, 3, 12},
        DerivedRow{"PerPackFractional", R"({"qty":2,"unitsPerPack":2.5,"unitCostPrice":5,"unitSalePrice":10})",
                   2, 2.5, 2, 4, 5},
        DerivedRow{"OverrideZeroDerives", R"({"unitsPerPack":10,"unitSalePrice":100,"loosePriceOverride":0})", 0,
                   10, 0, 10, 0},
        DerivedRow{"OverrideNegativeDerives", R"({"unitsPerPack":10,"unitSalePrice":100,"loosePriceOverride":-3})",
                   0, 10, 0, 10, 0},
        DerivedRow{"OverrideWins", R"({"unitsPerPack":10,"unitSalePrice":100,"loosePriceOverride":250})", 0, 10, 0,
                   250, 0},
        DerivedRow{"ReservedAboveQty", R"({"qty":2,"reservedQty":3,"looseQty":4,"unitsPerPack":10})", -1, 10, 0, 0,
                   4}),
    vamlor::test::CaseName());

// ---- adjusting packs ---------------------------------------------------------------

struct AdjustRow
{
    const char *name;
    // Pasted into the item's JSON as it stands, so a row can store a number or a quoted text.
    const char *qty; // stored qty as JSON
    double delta;
    const char *reason;
    bool allowNegative;
    const char *storedQty;   // JSON
    const char *movedType;
    // The size of the change without its sign; the type carries the direction.
    const char *movedQty;    // JSON
    const char *movedReason;
};
STOCK_PRINTS_NAME(AdjustRow)

class Adjust : public StockTest, public ::testing::WithParamInterface<AdjustRow>
{
};

// The movement records the difference between the stored quantities before and after, which is not
// the requested delta once the floor at 0 steps in. Its type follows the sign of that difference,
// and the sign of the delta when nothing moved. The default reason follows the delta alone, so
// FloorLiftsNegative logs an "in" of 2 with the reason of a deduction.
TEST_P(Adjust, StoresQuantityAndLogsAppliedChange)
{
    const AdjustRow &r = GetParam();
    const QByteArray a = QByteArray(R"({"id":"a","pharmacyId":7,"name":"Panadol","qty":)") + r.qty + '}';
    putStock({a.constData(), R"({"id":"b","pharmacyId":8,"name":"Other","qty":1})"});
    db().adjustQty(u"a"_s, r.delta, s(r.reason), r.allowNegative);
    EXPECT_EQ(txt(item("a").value(u"qty"_s)), QString::fromLatin1(r.storedQty));
    ASSERT_EQ(movements().size(), 1);
    const Record m = movements().first().toMap();
    // The whole record is compared as text, so the order of its keys counts too. Its id ends in
    // digits that the test cannot predict, so it is taken from the record itself and checked apart
    // below.
    EXPECT_EQ(txt(m), QStringLiteral(R"({"stockId":"a","itemName":"Panadol","type":"%1","qty":%2,"reason":"%3",)"
                                     R"("id":"%4","pharmacyId":7,"date":"%5"})")
                          .arg(QString::fromLatin1(r.movedType), QString::fromLatin1(r.movedQty),
                               s(r.movedReason), m.value(u"id"_s).toString(), acc::iso()));
    // "mv", the epoch milliseconds (never below the clock's) and 0 to 999.
    const QString id = m.value(u"id"_s).toString();
    // Thirteen digits of milliseconds and one to three more make 14 to 16.
    EXPECT_TRUE(QRegularExpression(u"^mv\\d{14,16}$"_s).match(id).hasMatch()) << id.toStdString();
    EXPECT_GE(id.mid(2, 13).toLongLong(), localMs(2025, 3, 10, 10));
}

// GivenReason stores the text "4.5" and gets back the number 3, so an adjustment also turns a
// textual quantity into a numeric one.
INSTANTIATE_TEST_SUITE_P(
    Stock, Adjust,
    ::testing::Values(
        AdjustRow{"AddDefaultReason", "3", 2, "", false, "5", "in", "2", "إضافة مخزون"},
        AdjustRow{"ZeroIsAnInOfZero", "3", 0, "", false, "3", "in", "0", "إضافة مخزون"},
        AdjustRow{"TakeDefaultReason", "3", -1, "", false, "2", "out", "1", "خصم مخزون"},
        AdjustRow{"GivenReason", "\"4.5\"", -1.5, "بيع", false, "3", "out", "1.5", "بيع"},
        // The floor at 0 took 3 of the 5 asked for: the log says 3.
        AdjustRow{"FloorLogsApplied", "3", -5, "", false, "0", "out", "3", "خصم مخزون"},
        AdjustRow{"ExactlyToZero", "3", -3, "", false, "0", "out", "3", "خصم مخزون"},
        AdjustRow{"NegativeAllowed", "3", -5, "", true, "-2", "out", "5", "خصم مخزون"},
        // A negative count lifted to 0 by a deduction grew by 2 on the books.
        AdjustRow{"FloorLiftsNegative", "-2", -1, "", false, "0", "in", "2", "خصم مخزون"},
        AdjustRow{"FloorOnZeroLogsNothingMoved", "0", -4, "", false, "0", "out", "0", "خصم مخزون"}),
    vamlor::test::CaseName());

using Stock = StockTest;

TEST_F(Stock, AdjustUnknownIdChangesNothing)
{
    putStock({R"({"id":"a","pharmacyId":7,"qty":3})"});
    db().adjustQty(u"zz"_s, 5);
    EXPECT_EQ(txt(item("a").value(u"qty"_s)), u"3"_s);
    EXPECT_TRUE(movements().isEmpty());
}

TEST_F(Stock, AdjustFindsAnotherPharmacysItemAndLogsForIt)
{
    putStock({R"({"id":"a","pharmacyId":"p9","name":"X","qty":1})"});
    // The call names no pharmacy, so the movement has to take it from the item found, here a text
    // id.
    db().adjustQty(u"a"_s, 1);
    EXPECT_EQ(movements().first().toMap().value(u"pharmacyId"_s), Value(u"p9"_s));
}

// ---- loose units -----------------------------------------------------------------------

struct LooseRow
{
    const char *name;
    double units;
    bool ok;
    const char *qty;
    const char *looseQty;
    const char *msg;
};
STOCK_PRINTS_NAME(LooseRow)

class Loose : public StockTest, public ::testing::WithParamInterface<LooseRow>
{
};

// The item holds 2 * 10 + 3 = 23 units. Loose ones are used first, and packs are opened only for
// what they do not cover: 2 units leave 3 - 2 = 1 and both packs closed. Asking for 25 fails as a
// whole, without opening a pack or logging a movement.
TEST_P(Loose, OpensPacksAsNeeded)
{
    const LooseRow &r = GetParam();
    putStock({R"({"id":"a","pharmacyId":7,"name":"Amox","qty":2,"reservedQty":2,"looseQty":3,"unitsPerPack":10})"});
    const acc::OpResult<> res = db().deductLooseUnits(7, u"a"_s, QString(), r.units);
    EXPECT_EQ(res.isOk(), r.ok);
    EXPECT_EQ(txt(item("a").value(u"qty"_s)), QString::fromLatin1(r.qty));
    EXPECT_EQ(txt(item("a").value(u"looseQty"_s)), QString::fromLatin1(r.looseQty));
    if (r.ok) {
        ASSERT_EQ(movements().size(), 1);
        const Record m = movements().first().toMap();
        EXPECT_EQ(m.value(u"type"_s), Value(u"out"_s));
        // Logged in single units, although adjustQty logs packs; the reason text is what tells
        // them apart here.
        EXPECT_EQ(m.value(u"qty"_s), acc::jn(r.units));
        EXPECT_EQ(m.value(u"reason"_s), Value(s("بيع فرط (وحدات فردية)")));
    } else {
        EXPECT_EQ(res.msg(), s(r.msg));
        EXPECT_TRUE(movements().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stock, Loose,
    ::testing::Values(LooseRow{"FromLooseOnly", 2, true, "2", "1", ""},
                      // reservedQty plays no part: both packs may be opened.
                      // 3 loose + one opened pack of 10 = 13, less 5 sold.
                      LooseRow{"OpensOnePack", 5, true, "1", "8", ""},
                      LooseRow{"OpensBothPacks", 23, true, "0", "0", ""},
                      LooseRow{"TooMany", 25, false, "2", "3", "الكمية الفردية (فرط) المتوفرة غير كافية"}),
    vamlor::test::CaseName());

TEST_F(Stock, RestockAddsLooseUnitsWithoutFoldingPacks)
{
    // 8 + 4 = 12 loose units are more than a pack of 10, yet qty stays at 1. The amount arrives as
    // text and is logged as a number.
    putStock({R"({"id":"a","pharmacyId":7,"name":"Amox","qty":1,"looseQty":8,"unitsPerPack":10})"});
    EXPECT_TRUE(db().restockLooseUnits(7, u"a"_s, QString(), u"4"_s));
    EXPECT_EQ(txt(item("a").value(u"looseQty"_s)), u"12"_s);
    EXPECT_EQ(txt(item("a").value(u"qty"_s)), u"1"_s);
    const Record m = movements().first().toMap();
    EXPECT_EQ(m.value(u"type"_s), Value(u"in"_s));
    EXPECT_EQ(m.value(u"qty"_s), Value(4));
    EXPECT_EQ(m.value(u"reason"_s), Value(s("مرتجع بيع فرط")));
}

// ---- items and price history -------------------------------------------------------

TEST_F(Stock, AddStockItemPutsItFirstWithAnId)
{
    putStock({R"({"id":"old","pharmacyId":7,"name":"Old"})"});
    Record in = rec(R"({"pharmacyId":7,"name":"New","qty":0})");
    const Record out = *db().addStockItem(in);
    const QString id = out.value(u"id"_s).toString();
    EXPECT_TRUE(QRegularExpression(u"^st\\d{14,16}$"_s).match(id).hasMatch()) << id.toStdString();
    EXPECT_GE(id.mid(2, 13).toLongLong(), localMs(2025, 3, 10, 10));
    const List all = db().accReadAll(AccountingDB::kStock());
    ASSERT_EQ(all.size(), 2);
    // The record handed back equals the stored one, including the id it was given, so a caller can
    // go on working with it.
    EXPECT_EQ(all.first().toMap(), out);
    db().deleteStockItem(Value(id));
    EXPECT_EQ(db().accReadAll(AccountingDB::kStock()).size(), 1);
}

TEST_F(Stock, PriceChangeWithinRoundingAddsNoHistoryButStoresTheValue)
{
    // Prices are compared after rounding to two decimals: 10.004 becomes 10.00 and counts as
    // unchanged, but the unrounded value is what gets stored. Clearing the cost to null is no
    // price change either, so neither the history nor its date appears.
    putStock({R"({"id":"a","pharmacyId":7,"unitSalePrice":10,"unitCostPrice":5})"});
    db().updateStockItem(u"a"_s, rec(R"({"unitSalePrice":10.004,"unitCostPrice":null})"));
    const Record a = item("a");
    EXPECT_EQ(a.value(u"unitSalePrice"_s), Value(10.004));
    EXPECT_TRUE(a.value(u"unitCostPrice"_s).isNull());
    EXPECT_FALSE(a.contains(u"priceHistory"_s));
    EXPECT_FALSE(a.contains(u"priceUpdatedAt"_s));
}

TEST_F(Stock, CostChangeOnlyRecordsTheSalePriceTwice)
{
    // The sale price does not change, but an entry needs its from and to, so both show the old
    // one, with the text 12.346 rounded to 12.35. An empty reason leaves the reason key out, and
    // the cost keys are there because the cost went from 5 to 6.
    putStock({R"({"id":"a","pharmacyId":7,"unitSalePrice":"12.346","unitCostPrice":5})"});
    db().updateStockItem(u"a"_s, rec(R"({"unitCostPrice":6,"name":"N"})"), QString());
    const Record a = item("a");
    EXPECT_EQ(txt(a.value(u"priceHistory"_s)),
              QStringLiteral(R"([{"date":"%1","from":12.35,"to":12.35,"costFrom":5,"costTo":6}])").arg(acc::iso()));
    EXPECT_EQ(a.value(u"priceUpdatedAt"_s), Value(acc::iso()));
    EXPECT_EQ(a.value(u"name"_s), Value(u"N"_s));
}

TEST_F(Stock, HistoryKeepsTheFiftyNewest)
{
    // Entries stand oldest first and new ones go to the end, the reverse of the movement log. With
    // n from 0 to 49 already there, the new entry makes 51, so n = 0 drops out and n = 1 leads.
    List history;
    for (int i = 0; i < 50; ++i)
        history.append(Record{{u"n"_s, i}});
    Record a = rec(R"({"id":"a","pharmacyId":7,"unitSalePrice":1})");
    a.insert(u"priceHistory"_s, history);
    db().accWriteAll(AccountingDB::kStock(), List{a});
    db().updateStockItem(u"a"_s, rec(R"({"unitSalePrice":2})"), s("تعديل كرت الصنف"));
    const List h = item("a").value(u"priceHistory"_s).toArray();
    ASSERT_EQ(h.size(), 50);
    EXPECT_EQ(h.first().toMap().value(u"n"_s), Value(1));
    EXPECT_EQ(txt(h.last()), QStringLiteral(R"({"date":"%1","from":1,"to":2,"reason":"%2"})")
                                 .arg(acc::iso(), s("تعديل كرت الصنف")));
}

TEST_F(Stock, UpdateOfUnknownIdChangesNothing)
{
    putStock({R"({"id":"a","pharmacyId":7,"unitSalePrice":1})"});
    const List before = db().accReadAll(AccountingDB::kStock());
    db().updateStockItem(u"b"_s, rec(R"({"unitSalePrice":2})"));
    EXPECT_EQ(db().accReadAll(AccountingDB::kStock()), before);
}

// ---- lookups ------------------------------------------------------------------------------

struct LookupRow
{
    const char *name;
    const char *byName;
    const char *byBarcode;
    const char *expected; // id or "" for none
};
STOCK_PRINTS_NAME(LookupRow)

class Lookup : public StockTest, public ::testing::WithParamInterface<LookupRow>
{
};

// The stock is walked in stored order, and the first item of the pharmacy that matches by name or
// by barcode wins; neither kind of match ranks above the other. Names are compared trimmed and
// without regard to case, barcodes exactly as stored. With "panadol" and "222", item b matches by
// barcode before p is reached by name.
TEST_P(Lookup, NameOrBarcode)
{
    const LookupRow &r = GetParam();
    // Item x has the same name and barcode as p and stands first, so a lookup that ignored the
    // pharmacy would return it. Items n and q hold an empty barcode and no name, which must not
    // match when nothing is given.
    putStock({R"({"id":"x","pharmacyId":8,"name":"panadol","barcode":"111"})",
              R"({"id":"n","pharmacyId":7,"name":"  panadol extra\uFEFF","barcode":""})",
              R"({"id":"b","pharmacyId":7,"name":"Brufen","barcode":"222","barcodes":["333"," 444"]})",
              R"({"id":"p","pharmacyId":7,"name":"panadol","barcode":"111"})",
              R"({"id":"q","pharmacyId":7,"barcode":"555"})"});
    const auto hit = db().findStockByNameOrBarcode(7, s(r.byName), s(r.byBarcode));
    EXPECT_EQ(hit ? hit->value(u"id"_s).toString() : QString(), QString::fromLatin1(r.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Stock, Lookup,
    ::testing::Values(LookupRow{"NameInCapitalsWithBlanks", "  PANADOL ", "", "p"},
                      LookupRow{"NameWithByteOrderMark", "PANADOL EXTRA", "", "n"},
                      LookupRow{"MainBarcode", "", "111", "p"},
                      LookupRow{"ExtraBarcode", "", "333", "b"},
                      LookupRow{"BarcodeNotTrimmed", "", "444", ""},
                      LookupRow{"BarcodeWithBlanksAsStored", "", " 444", "b"},
                      LookupRow{"NothingGiven", "", "", ""},
                      // The older barcode match does not win over a newer name match.
                      LookupRow{"EarlierNameBeatsBarcode", "panadol extra", "222", "n"},
                      LookupRow{"EarlierBarcodeBeatsName", "panadol", "222", "b"},
                      LookupRow{"OtherPharmacyNotSeen", "", "999", ""}),
    vamlor::test::CaseName());

TEST_F(Stock, LookupsFollowWrites)
{
    putStock({R"({"id":"a","pharmacyId":7,"name":"Old","barcode":"1"})"});
    db().updateStockItem(u"a"_s, rec(R"({"name":"Renamed","barcode":"2"})"));
    EXPECT_FALSE(db().findStockByNameOrBarcode(7, u"old"_s, u"1"_s));
    EXPECT_TRUE(db().findStockByNameOrBarcode(7, u"renamed"_s, QString()));
    EXPECT_TRUE(db().findStockByNameOrBarcode(7, QString(), u"2"_s));
    // The lookups have already run on this item, so anything they keep in memory has to be brought
    // up to date by the delete.
    db().deleteStockItem(u"a"_s);
    EXPECT_FALSE(db().findStockByNameOrBarcode(7, u"renamed"_s, u"2"_s));
}

TEST_F(Stock, LooseBarcodeNeedsMoreThanOneUnitPerPack)
{
    // Both items ahead of ten carry the code but must be passed over, one for its pack size of 1
    // and the other for its pharmacy. Stored and searched codes are both trimmed and compared
    // without regard to case, unlike the plain barcodes above.
    putStock({R"({"id":"one","pharmacyId":7,"looseBarcode":"L1","unitsPerPack":1})",
              R"({"id":"other","pharmacyId":8,"looseBarcode":"L1","unitsPerPack":10})",
              R"({"id":"ten","pharmacyId":7,"looseBarcode":" l1 ","unitsPerPack":10})"});
    EXPECT_EQ(db().findStockByLooseBarcode(7, u"l1"_s)->value(u"id"_s), Value(u"ten"_s));
    EXPECT_EQ(db().findStockByLooseBarcode(7, u" L1"_s)->value(u"id"_s), Value(u"ten"_s));
    EXPECT_FALSE(db().findStockByLooseBarcode(7, u"  "_s));
    putStock({R"({"id":"one","pharmacyId":7,"looseBarcode":"L1","unitsPerPack":1})"});
    EXPECT_FALSE(db().findStockByLooseBarcode(7, u"L1"_s));
}

TEST_F(Stock, BarcodeConflict)
{
    // Main and extra barcodes clash with each other across items: 123 is the main one of edit and
    // an extra one of c. The item named as the exception is skipped, so that saving an item does
    // not report its own barcode.
    putStock({R"({"id":"edit","pharmacyId":7,"barcode":"123"})",
              R"({"id":"far","pharmacyId":8,"barcode":"999"})",
              R"({"id":"b","pharmacyId":7,"barcode":"","barcodes":["555","  "]})",
              R"({"id":"c","pharmacyId":7,"barcode":"777","barcodes":["123"]})"});
    auto conflict = [](const Value &barcode, const Value &barcodes, const Value &except) {
        const auto hit = db().stockBarcodeConflict(7, barcode, barcodes, except);
        return hit ? hit->value(u"id"_s).toString() : QString();
    };
    EXPECT_EQ(conflict(u" 555 "_s, List(), u"edit"_s), u"b"_s);
    EXPECT_EQ(conflict(u"123"_s, List(), u"edit"_s), u"c"_s);
    EXPECT_EQ(conflict(u"123"_s, List(), u"c"_s), u"edit"_s);
    EXPECT_EQ(conflict(Value(nullptr), json(R"(["", " ", "777"])"), u"edit"_s), u"c"_s);
    // Of several barcodes, the item that stands first is reported.
    EXPECT_EQ(conflict(u"777"_s, json(R"(["555"])"), u"edit"_s), u"b"_s);
    // Blank and null barcodes are ignored, although b stores both an empty and a blank one. The
    // next check finds 999 only in pharmacy 8, which is no conflict for pharmacy 7.
    EXPECT_EQ(conflict(u"  "_s, json(R"([null, ""])"), u"x"_s), QString());
    EXPECT_EQ(conflict(u"999"_s, List(), u"x"_s), QString());
}

TEST_F(Stock, MovementLogKeepsTheNewest2000OfAllPharmacies)
{
    List old;
    // The one record of pharmacy 9 is placed last, as the oldest. The limit is shared, so a new
    // movement of pharmacy 7 pushes it out and leaves pharmacy 9 with none, while pharmacy 7 holds
    // 1999 + 1 = 2000.
    for (int i = 0; i < 2000; ++i)
        old.append(Record{{u"id"_s, QStringLiteral("m%1").arg(i)}, {u"pharmacyId"_s, i == 1999 ? 9 : 7}});
    db().accWriteAll(AccountingDB::kMovements(), old);
    db().logMovement(7, rec(R"({"stockId":"a","type":"in","qty":1,"reason":"r"})"));
    const List all = movements();
    ASSERT_EQ(all.size(), 2000);
    EXPECT_EQ(all.first().toMap().value(u"stockId"_s), Value(u"a"_s));
    EXPECT_EQ(all.last().toMap().value(u"id"_s), Value(u"m1998"_s));
    EXPECT_TRUE(db().getMovements(9).isEmpty());
    EXPECT_EQ(db().getMovements(7).size(), 2000);
    // Pharmacy ids are compared with their type: the text "7" does not match the stored number 7.
    EXPECT_TRUE(db().getMovements(u"7"_s).isEmpty());
}

// ---- cost of sold lines ------------------------------------------------------------------

TEST_F(Stock, LineCost)
{
    // A line's own unitCost comes first, read by its leading number, so "2x" is 2. If it is null
    // or absent, the cost of the stock item in the same pharmacy is used, and without such an item
    // the cost is 0.
    putStock({R"({"id":"a","pharmacyId":7,"unitCostPrice":"4.5"})", R"({"id":"z","pharmacyId":8,"unitCostPrice":9})"});
    EXPECT_DOUBLE_EQ(db().lineCost(7, rec(R"({"unitCost":"2x","stockId":"a"})")), 2);
    EXPECT_DOUBLE_EQ(db().lineCost(7, rec(R"({"unitCost":null,"stockId":"a"})")), 4.5);
    EXPECT_DOUBLE_EQ(db().lineCost(7, rec(R"({"stockId":"z"})")), 0);
    EXPECT_DOUBLE_EQ(db().lineCost(7, rec(R"({"stockId":"deleted"})")), 0);
    // 2 * 4.5 from the stock item plus 3 * 1 from the line's own cost makes 12.
    EXPECT_DOUBLE_EQ(db().saleItemsCOGS(7, rec(R"({"items":[{"stockId":"a","qty":2},{"unitCost":1,"qty":"3"}]})")),
                     12);
    EXPECT_DOUBLE_EQ(db().saleItemsCOGS(7, rec(R"({})")), 0);
}

} // namespace
