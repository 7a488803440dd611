/*
 * Checks the ledger of one stock item, which merges lines from purchases, sales and both kinds of
 * return into dated rows with a running balance. The stock's current quantity is the fixed point:
 * the opening is worked back from it through the documents, and the balances then run forward
 * again. Tests write the stock first and the documents after it; writing documents this way leaves
 * the quantity as it was, so an opening can be negative or fractional. The result is flattened to
 * one line of text, so a single comparison covers totals, row order, references and costs.
 */
#include "stock_fixture.h"

using namespace vamlor;
using namespace vamlor::test::stock;
using namespace Qt::StringLiterals;

namespace {

// Builds a document of pharmacy 7. Without an invoiceNo the key is left out, and the ledger then
// takes its reference from the end of the id: "sl17000001234" shows as #1234. The date is stored
// as given, so a test can pass text that is not a date.
Record doc(const char *id, const QString &date, const char *items, const char *invoiceNo = nullptr)
{
    Record r;
    r.insert(u"id"_s, QString::fromLatin1(id));
    r.insert(u"pharmacyId"_s, 7);
    if (invoiceNo)
        r.insert(u"invoiceNo"_s, QString::fromLatin1(invoiceNo));
    r.insert(u"date"_s, date);
    r.insert(u"items"_s, json(items));
    return r;
}

// An empty string leaves that end of the range open.
Value range(const char *from, const char *to)
{
    Record r;
    r.insert(u"from"_s, QString::fromLatin1(from));
    r.insert(u"to"_s, QString::fromLatin1(to));
    return r;
}

// The ledger without its item, rows as "type ref in/out@cost=balance".
QString summary(const std::optional<Record> &ledger)
{
    // Gives a missing ledger its own text, so a failed lookup cannot be mistaken for a ledger
    // without rows.
    if (!ledger)
        return u"none"_s;
    QStringList rows;
    for (const Value &v : ledger->value(u"events"_s).toArray()) {
        const Record e = v.toMap();
        rows << e.value(u"type"_s).toString() + u' ' + e.value(u"ref"_s).toString() + u' ' +
                    txt(e.value(u"in"_s)) + u'/' + txt(e.value(u"out"_s)) + u'@' + txt(e.value(u"cost"_s)) +
                    u'=' + txt(e.value(u"balance"_s));
    }
    QStringList head;
    // Closing is the balance at the end of the range, while current is what the stock holds now;
    // they differ when the range stops before the last document.
    for (const char *k : {"opening", "totalIn", "totalOut", "closing", "current"})
        head << QString::fromLatin1(k) + u'=' + txt(ledger->value(QString::fromLatin1(k)));
    return head.join(u' ') + u" | " + rows.join(u" ; ");
}

class Ledger : public StockTest
{
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // Item x has the same name as a but belongs to pharmacy 8, so a match by name across
        // pharmacies would show up. The second barcode of a is held only in its list.
        putStock({R"({"id":"a","pharmacyId":7,"name":"Panadol","barcode":"111","barcodes":["222"],"qty":10,"unitsPerPack":10})",
                  R"({"id":"b","pharmacyId":7,"name":"Drops","qty":2,"unitsPerPack":3})",
                  R"({"id":"x","pharmacyId":8,"name":"Panadol","qty":1})"});
    }
    // Brings 12 bought and 2 free packs in and takes 3 out. With 10 in stock now, the opening has
    // to be 10 - 14 + 3 = -1.
    static void basicBooks()
    {
        db().accWriteAll(AccountingDB::kPurchases(),
                         {doc("pu1", localIso(2025, 3, 1, 10),
                              R"([{"stockId":"a","qty":12,"giftQty":2,"unitCost":5}])", "77")});
        db().accWriteAll(AccountingDB::kSales(),
                         {doc("sl17000001234", localIso(2025, 3, 5, 12), R"([{"stockId":"a","qty":3}])")});
    }
};

struct RangeRow
{
    const char *name;
    const char *from;
    const char *to;
    const char *expected;
};
STOCK_PRINTS_NAME(RangeRow)

class LedgerRange : public Ledger, public ::testing::WithParamInterface<RangeRow>
{
};

// Documents after the range still count towards the opening, because the way back starts from
// today's quantity.
TEST_P(LedgerRange, OpeningWorkedBackFromTheCurrentQuantity)
{
    const RangeRow &r = GetParam();
    basicBooks();
    EXPECT_EQ(summary(db().itemLedger(7, u"a"_s, range(r.from, r.to))), s(r.expected));
}

// With a start of 3 March only the sale is undone: 10 + 3 = 13. An end date covers its whole day,
// so the sale at noon on 5 March is inside a range that ends on that date. A range without rows
// closes at its opening: -1 before the purchase, 13 between the two documents and 10 after the
// sale.
INSTANTIATE_TEST_SUITE_P(
    Stock, LedgerRange,
    ::testing::Values(
        RangeRow{"AllTime", "", "",
                 "opening=-1 totalIn=14 totalOut=3 closing=10 current=10 | شراء #77 14/0@5=13 ; بيع #1234 0/3@0=10"},
        RangeRow{"FromBetween", "2025-03-03", "",
                 "opening=13 totalIn=0 totalOut=3 closing=10 current=10 | بيع #1234 0/3@0=10"},
        RangeRow{"ToBetween", "", "2025-03-04",
                 "opening=-1 totalIn=14 totalOut=0 closing=13 current=10 | شراء #77 14/0@5=13"},
        RangeRow{"ToIsTheWholeDay", "2025-03-05", "2025-03-05",
                 "opening=13 totalIn=0 totalOut=3 closing=10 current=10 | بيع #1234 0/3@0=10"},
        RangeRow{"EmptyBetween", "2025-03-02", "2025-03-04",
                 "opening=13 totalIn=0 totalOut=0 closing=13 current=10 | "},
        RangeRow{"EmptyBefore", "2025-02-01", "2025-02-02",
                 "opening=-1 totalIn=0 totalOut=0 closing=-1 current=10 | "},
        RangeRow{"EmptyAfter", "2025-03-06", "",
                 "opening=10 totalIn=0 totalOut=0 closing=10 current=10 | "}),
    vamlor::test::CaseName());

TEST_F(Ledger, UnknownOrForeignItem)
{
    EXPECT_FALSE(db().itemLedger(7, u"zz"_s));
    // An item of another pharmacy gives no ledger, just like an unknown id; the next line shows
    // that it exists for its own pharmacy.
    EXPECT_FALSE(db().itemLedger(7, u"x"_s));
    EXPECT_TRUE(db().itemLedger(8, u"x"_s));
}

TEST_F(Ledger, LooseSalesCountAsPartPacks)
{
    db().accWriteAll(AccountingDB::kSales(),
                     {doc("s1", localIso(2025, 3, 5), R"([{"stockId":"a","unit":"loose","qty":5}])", "S-1"),
                      doc("s2", localIso(2025, 3, 6), R"([{"stockId":"b","unit":"loose","qty":1}])", "S-2")});
    // 5 units of a 10-unit pack are 0.5 of a pack, so the opening is 10 + 0.5.
    EXPECT_EQ(summary(db().itemLedger(7, u"a"_s)),
              s("opening=10.5 totalIn=0 totalOut=0.5 closing=10 current=10 | بيع فرط #S-1 0/0.5@0=10"));
    // A third of a pack is shown as 0.33 and the opening as 2.33, yet the balance must come back
    // to exactly 2.
    EXPECT_EQ(summary(db().itemLedger(7, u"b"_s)),
              s("opening=2.33 totalIn=0 totalOut=0.33 closing=2 current=2 | بيع فرط #S-2 0/0.33@0=2"));
}

// At 500 units a pack one unit is 0.002 of a pack: counted in units, it
// neither vanishes from the sale's row nor drifts the opening away from
// what came in before it.
TEST_F(Ledger, LooseUnitsAreNeverRoundedAway)
{
    // 9 packs and 499 of 500 units are 4999 units. Undoing the sale of 1 and the purchase of 5000
    // gives an opening of exactly 0.
    putStock({R"({"id":"c","pharmacyId":7,"name":"Cotton","qty":9,"looseQty":499,"unitsPerPack":500})"});
    db().accWriteAll(AccountingDB::kPurchases(),
                     {doc("p1", localIso(2025, 3, 1), R"([{"stockId":"c","qty":10,"unitCost":5}])", "P")});
    db().accWriteAll(AccountingDB::kSales(),
                     {doc("s1", localIso(2025, 3, 5), R"([{"stockId":"c","unit":"loose","qty":1}])", "S-1")});
    EXPECT_EQ(summary(db().itemLedger(7, u"c"_s)),
              s("opening=0 totalIn=10 totalOut=0.002 closing=9.998 current=9.998 | "
                "شراء #P 10/0@5=10 ; بيع فرط #S-1 0/0.002@0=9.998"));
}

// A stockId settles the match by itself: the line for b and the sale of x are left out although
// both say Panadol. Without an id the name decides, ignoring case and outer spaces, and a line
// whose name differs can still match by barcode, 222 but not 333. That leaves 2 + 4 in and 1 out,
// so the opening is 10 - 6 + 1 = 5.
TEST_F(Ledger, LinesMatchByIdElseNameElseBarcode)
{
    const QString at = localIso(2025, 3, 2);
    db().accWriteAll(AccountingDB::kPurchases(),
                     {doc("p1", at,
                          R"([{"stockId":"b","name":"Panadol","qty":1},{"name":"  PANADOL ","qty":2,"unitCost":"4"},)"
                          R"({"name":"Other","barcode":"222","qty":4},{"name":"Other","barcode":"333","qty":8}])",
                          "P")});
    db().accWriteAll(AccountingDB::kSales(),
                     {doc("s1", at, R"([{"stockId":"x","name":"Panadol","qty":1},{"barcode":"111","qty":1}])", "S")});
    // The cost given as text "4" is read as a number, and a line without a cost shows 0.
    EXPECT_EQ(summary(db().itemLedger(7, u"a"_s)),
              s("opening=5 totalIn=6 totalOut=1 closing=10 current=10 | "
                "شراء #P 2/0@4=7 ; شراء #P 4/0@0=11 ; بيع #S 0/1@0=10"));
}

// Documents found through the lookups by the item's id, name and barcodes
// together keep their stored order; another pharmacy's never shows.
TEST_F(Ledger, DocumentsNamingTheItemAnyWayKeepTheirStoredOrder)
{
    // One shared time for the whole set leaves the stored order as the sole thing that can decide
    // the order of the rows.
    const QString at = localIso(2025, 3, 2, 9);
    Record foreign = doc("p4", at, R"([{"barcode":"111","qty":50}])", "P4");
    // Replaces the pharmacy 7 that doc() put in; its 50 packs would be hard to miss in the totals.
    foreign.insert(u"pharmacyId"_s, 8);
    db().accWriteAll(AccountingDB::kPurchases(),
                     {doc("p1", at, R"([{"barcode":"222","qty":1}])", "P1"),
                      doc("p5", at, R"([{"stockId":"b","qty":9}])", "P5"),
                      doc("p2", at, R"([{"stockId":"a","qty":2},{"barcode":"111","qty":0.5}])", "P2"), foreign,
                      doc("p3", at, R"([{"name":" panadol","qty":4}])", "P3")});
    // Both lines of p2 appear in their own order, one found by id and the other by barcode. The
    // opening is 10 - 7.5 = 2.5.
    EXPECT_EQ(summary(db().itemLedger(7, u"a"_s)),
              s("opening=2.5 totalIn=7.5 totalOut=0 closing=10 current=10 | "
                "شراء #P1 1/0@0=3.5 ; شراء #P2 2/0@0=5.5 ; شراء #P2 0.5/0@0=6 ; شراء #P3 4/0@0=10"));
}

// The collections are written in the reverse of the expected order, so the order of writing cannot
// produce the result. At equal times purchases come first, then sales, sales returns and purchase
// returns.
TEST_F(Ledger, SameTimeKeepsKindAndCollectionOrder)
{
    const QString at = localIso(2025, 3, 2, 9);
    db().accWriteAll(AccountingDB::kPurchaseReturns(),
                     {doc("pr9991234", at, R"([{"stockId":"a","qty":1,"unitCost":5}])")});
    db().accWriteAll(AccountingDB::kSalesReturns(),
                     {doc("rs1", at, R"([{"stockId":"a","qty":2},{"stockId":"a","unit":"loose","qty":5}])", "R")});
    // s2 is dated a day earlier, so its row comes before the purchase p2 although sales otherwise
    // follow purchases.
    db().accWriteAll(AccountingDB::kSales(), {doc("s2", localIso(2025, 3, 1), R"([{"stockId":"a","qty":1}])", "S2"),
                                             doc("s1", at, R"([{"stockId":"a","qty":3}])", "S1")});
    db().accWriteAll(AccountingDB::kPurchases(),
                     {doc("p1", u"unreadable"_s, R"([{"stockId":"a","qty":4}])", "P1"),
                      doc("p2", at, R"([{"stockId":"a","qty":6}])", "P2")});
    // The unreadable date sorts as equal to its neighbours and stays in
    // every range.
    EXPECT_EQ(summary(db().itemLedger(7, u"a"_s)),
              s("opening=2.5 totalIn=12.5 totalOut=5 closing=10 current=10 | "
                "شراء #P1 4/0@0=6.5 ; بيع #S2 0/1@0=5.5 ; شراء #P2 6/0@0=11.5 ; بيع #S1 0/3@0=8.5 ; "
                "مرتجع بيع #R 2/0@0=10.5 ; مرتجع بيع #R 0.5/0@0=11 ; مرتجع لمورّد #1234 0/1@5=10"));
    // The order of the keys is part of the result, not just their presence.
    const Record first = db().itemLedger(7, u"a"_s)->value(u"events"_s).toArray().first().toMap();
    QStringList keys;
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        keys << it.key().toString();
    EXPECT_EQ(keys.join(u','), u"date,type,ref,in,out,cost,balance"_s);
}

TEST_F(Ledger, MovementsOfAPharmacy)
{
    // Filling the stock in SetUp must not log movements, or the count of 1 below would be wrong.
    EXPECT_TRUE(db().getMovements(7).isEmpty());
    db().adjustQty(u"a"_s, 1);
    // adjustQty is given no pharmacy, so the movement has to be filed under the item's own: x goes
    // to 8 and stays out of the list for 7.
    db().adjustQty(u"x"_s, 1);
    ASSERT_EQ(db().getMovements(7).size(), 1);
    EXPECT_EQ(db().getMovements(7).first().toMap().value(u"stockId"_s), Value(u"a"_s));
}

} // namespace
