/*
 * Checks how a return of goods to a supplier is booked: which account its refund debits, what it
 * takes out of stock, which supplier it counts for and when it is refused. Where a purchase is
 * involved, addPurchase() saves it first and its id goes into the return built by returnOf(); the
 * tests then read back returns, stock, movements and journal from the same store. The 10 packs
 * seeded in SetUp() are the baseline for the quantities expected afterwards.
 */
#include "purchases_fixture.h"

#include <ostream>

using namespace vamlor;
using namespace vamlor::test::purchases;
using namespace Qt::StringLiterals;

namespace {

// A purchase of pharmacy 7 without lines (stock comes from the seed).
Value addPurchase(double total, double paid, const char *supplierId = "sup1")
{
    Record p = rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","items":[]})");
    p.insert(u"supplierId"_s, QString::fromLatin1(supplierId));
    p.insert(u"totalAmount"_s, total);
    p.insert(u"paidAmount"_s, paid);
    return db().addPurchase(p)->value(u"id"_s);
}

// A return of 3 packs at 100 of item st1.
Record returnOf(const Value &purchaseId)
{
    Record r = rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","supplierName":"S","reason":"تلف","totalAmount":300,
        "items":[{"stockId":"st1","name":"Vit C","qty":3,"unitCost":100,"lineTotal":300}]})");
    // An undefined id leaves the key out altogether, so the return names no purchase and its
    // refund is expected in cash.
    if (!purchaseId.isUndefined())
        r.insert(u"purchaseId"_s, purchaseId);
    return r;
}

class PurchaseReturns : public PurchasesTest
{
protected:
    void SetUp() override
    {
        PurchasesTest::SetUp();
        // The unit cost matches the one in returnOf(), and one such return leaves 10 - 3 = 7
        // packs.
        seedStock({R"({"id":"st1","name":"Vit C","qty":10,"unitCostPrice":100})"});
    }
};

struct BookingCase {
    const char *name;
    bool withPurchase;
    double total;
    double paid;
    const char *lines;
    // The part of the refund expected to reduce the payable (account 2010); 0 means it went to
    // cash (account 1010).
    double toAP;
};

class ReturnBooking : public PurchaseReturns, public ::testing::WithParamInterface<BookingCase> {};

// The split is checked twice, in the posted lines and through purchaseReturnToAP(), so the entry
// and the later answer about it cannot drift apart.
TEST_P(ReturnBooking, DebitsPayableWhileThePurchaseIsOwedElseCash)
{
    const BookingCase &c = GetParam();
    const Value purchaseId = c.withPurchase ? addPurchase(c.total, c.paid) : js::jsUndefined();
    const Record ret = *db().addPurchaseReturn(returnOf(purchaseId));

    const List posted = entries(u"purchase_return"_s);
    ASSERT_EQ(posted.size(), 1);
    const Record e = posted.first().toMap();
    EXPECT_EQ(linesOf(e), QString::fromLatin1(c.lines));
    EXPECT_EQ(e.value(u"ref"_s), ret.value(u"id"_s));
    EXPECT_EQ(e.value(u"date"_s), ret.value(u"date"_s));
    EXPECT_EQ(e.value(u"description"_s), Value(s("مرتجع مورّد — فاتورة #INV-1")));

    EXPECT_EQ(db().purchaseReturnToAP(kPid, ret, db().getJournalEntries(kPid)), c.toAP);
    // Without its entry the purchase decides the same way.
    EXPECT_EQ(db().purchaseReturnToAP(kPid, ret, List()), c.toAP);

    EXPECT_EQ(item("st1")->value(u"qty"_s), Value(7));
    EXPECT_EQ(movements(), QStringList{s("out 3 مرتجع إلى مورّد")});
}

// The refund is not split between accounts: with 900 of 1000 paid only 100 is still owed, yet the
// whole 300 is debited to 2010. Cash is used once nothing is owed or no purchase is named.
INSTANTIATE_TEST_SUITE_P(
    Returns, ReturnBooking,
    ::testing::Values(BookingCase{"unpaid_purchase_to_payable", true, 1000, 0, "2010:300/0 1030:0/300", 300},
                      BookingCase{"paid_purchase_to_cash", true, 1000, 1000, "1010:300/0 1030:0/300", 0},
                      BookingCase{"mostly_paid_purchase_all_to_payable", true, 1000, 900, "2010:300/0 1030:0/300",
                                  300},
                      BookingCase{"no_purchase_to_cash", false, 0, 0, "1010:300/0 1030:0/300", 0}),
    vamlor::test::CaseName());

TEST_F(PurchaseReturns, CompletesIdAndDate)
{
    const Record ret = *db().addPurchaseReturn(returnOf(js::jsUndefined()));
    EXPECT_TRUE(ret.value(u"id"_s).toString().startsWith(u"rp"_s));
    EXPECT_EQ(ret.value(u"date"_s), Value(acc::iso()));
    // The stored record must equal the returned one, so the completed id and date are saved and
    // not just handed back.
    EXPECT_EQ(db().getPurchaseReturns(kPid).first().toMap(), ret);

    Record dated = returnOf(js::jsUndefined());
    dated.insert(u"date"_s, u"2026-03-01T09:00:00.000Z"_s);
    // Without an invoice number the description has to end after its fixed words, with no dangling
    // "#".
    dated.remove(u"invoiceNo"_s);
    const Record kept = *db().addPurchaseReturn(dated);
    EXPECT_EQ(kept.value(u"date"_s), Value(u"2026-03-01T09:00:00.000Z"_s));
    // The second return is the last entry although its date is two weeks earlier: the order
    // follows booking, not the date.
    EXPECT_EQ(entries(u"purchase_return"_s).last().toMap().value(u"description"_s), Value(s("مرتجع مورّد")));
}

TEST_F(PurchaseReturns, PostedEntryStillAnswersAfterThePurchaseIsGone)
{
    const Value purchaseId = addPurchase(1000, 0);
    const Record ret = *db().addPurchaseReturn(returnOf(purchaseId));
    // Removes the bare record. deletePurchase() would not do here, as it refuses while returns are
    // recorded on the purchase.
    db().accRemove(AccountingDB::kPurchases(), purchaseId);
    EXPECT_EQ(db().purchaseReturnToAP(kPid, ret, db().getJournalEntries(kPid)), 300);
    // With neither entry nor purchase left there is nothing to show a debt, so the answer falls
    // back to 0, meaning cash.
    EXPECT_EQ(db().purchaseReturnToAP(kPid, ret, List()), 0);
}

// A purchase deleted before the return is saved already took its goods out
// of stock: the return would take them a second time and book its refund as
// cash. Whether the return names it itself or on a line.
TEST_F(PurchaseReturns, RefusedWhenAPurchaseItNamesWasDeleted)
{
    // Each pass buys and deletes its own purchase. It has no lines, so the deletion moves no stock
    // and the 10 packs checked below are the seeded ones.
    for (const bool onLine : {false, true}) {
        const Value purchaseId = addPurchase(300, 0);
        db().deletePurchase(purchaseId);
        Record ret = returnOf(onLine ? js::jsUndefined() : purchaseId);
        if (onLine) {
            // The line is a copy, so the changed one has to be written back as a new list.
            Record line = ret.value(u"items"_s).toArray().first().toMap();
            line.insert(u"purchaseId"_s, purchaseId);
            line.insert(u"invoiceNo"_s, u"INV-1"_s);
            ret.insert(u"items"_s, List{line});
        }
        // A purchase named on a line is shown by that line's invoice number, one named by the
        // return by the last four characters of its id, even though the return carries an invoice
        // number too.
        EXPECT_EQ(db().addPurchaseReturn(ret).msg(),
                  onLine ? s("فاتورة الشراء #INV-1 حُذفت — لا يمكن تسجيل مرتجع عليها")
                         : s("فاتورة الشراء #") + AccountingDB::last4(js::jsStr(purchaseId)) +
                               s(" حُذفت — لا يمكن تسجيل مرتجع عليها"));
        EXPECT_TRUE(db().getPurchaseReturns(kPid).isEmpty());
        EXPECT_EQ(item("st1")->value(u"qty"_s), Value(10));
        EXPECT_TRUE(entries(u"purchase_return"_s).isEmpty());
    }
}

// A supplier takes back no more than his invoice came to: a return beyond
// what its total leaves after the returns before (its total lowered since
// it was bought, or a unit cost typed above the bought one) would leave him
// owing the pharmacy. Refused with nothing written, naming what is left.
TEST_F(PurchaseReturns, RefusedBeyondWhatThePurchaseCameTo)
{
    const Value purchaseId = addPurchase(500, 0);
    ASSERT_TRUE(db().addPurchaseReturn(returnOf(purchaseId)));
    // Taken after the first return, so the comparison below shows that the refused one added no
    // entry.
    const List journal = db().accReadAll(AccountingDB::kJournal());

    // 500 less the 300 already returned leaves 200, so a second return of 300 is too much.
    EXPECT_EQ(db().addPurchaseReturn(returnOf(purchaseId)).msg(),
              s("المرتجع أكبر ممّا بقي من إجمالي فاتورة الشراء #INV-1 بعد مرتجعاتها (200.00 ل.س)"));
    EXPECT_EQ(db().getPurchaseReturns(kPid).size(), 1);
    EXPECT_EQ(item("st1")->value(u"qty"_s), Value(7));
    EXPECT_EQ(db().accReadAll(AccountingDB::kJournal()), journal);

    // What is left goes back.
    Record rest = rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","totalAmount":200,
        "items":[{"stockId":"st1","name":"Vit C","qty":2,"unitCost":100,"lineTotal":200}]})");
    // A return of exactly the remaining 200 is still accepted: the limit is inclusive. It takes 2
    // packs, 7 - 2 = 5.
    rest.insert(u"purchaseId"_s, purchaseId);
    EXPECT_TRUE(db().addPurchaseReturn(rest));
    EXPECT_EQ(item("st1")->value(u"qty"_s), Value(5));
}

TEST_F(PurchaseReturns, StockStopsAtZeroAndLinesWithoutItemChangeNone)
{
    // The sign of a quantity is dropped: -12 takes out 12, and 10 - 12 is held at 0 instead of
    // going negative. An empty stockId and a missing one both mean that the line has no item.
    Record r = rec(R"({"pharmacyId":7,"totalAmount":0,"items":[
        {"stockId":"st1","qty":-12},{"stockId":"","qty":2},{"name":"no id","qty":2}]})");
    db().addPurchaseReturn(r);
    EXPECT_EQ(item("st1")->value(u"qty"_s), Value(0));
    const QStringList moves = movements();
    ASSERT_EQ(moves.size(), 1) << "only the line with an item moves stock";
    EXPECT_TRUE(moves.first().startsWith(u"out "_s));
    EXPECT_TRUE(moves.first().endsWith(s(" مرتجع إلى مورّد")));
    EXPECT_TRUE(entries(u"purchase_return"_s).isEmpty()) << "a zero total posts nothing";
}

// The return's own supplier wins. A missing, empty or null one falls back to the supplier of the
// purchase it names, looked up within the given pharmacy.
TEST_F(PurchaseReturns, SupplierOfTheReturnElseOfItsPurchase)
{
    const Value purchaseId = addPurchase(100, 0, "sup1");
    Record r;
    r.insert(u"purchaseId"_s, purchaseId);
    EXPECT_EQ(db().purchaseReturnSupplierId(kPid, r), Value(u"sup1"_s));
    r.insert(u"supplierId"_s, QString());
    EXPECT_EQ(db().purchaseReturnSupplierId(kPid, r), Value(u"sup1"_s));
    r.insert(u"supplierId"_s, nullptr);
    EXPECT_EQ(db().purchaseReturnSupplierId(kPid, r), Value(u"sup1"_s));
    r.insert(u"supplierId"_s, u"sup2"_s);
    EXPECT_EQ(db().purchaseReturnSupplierId(kPid, r), Value(u"sup2"_s));
    // An unknown purchase gives null, not an error.
    EXPECT_TRUE(db().purchaseReturnSupplierId(Value(8), rec(R"({"purchaseId":"nope"})")).isNull());
    Record foreign;
    foreign.insert(u"purchaseId"_s, purchaseId);
    EXPECT_TRUE(db().purchaseReturnSupplierId(Value(8), foreign).isNull()) << "another pharmacy's purchase";
}

} // namespace
