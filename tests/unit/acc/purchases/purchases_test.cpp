/*
 * Checks the life of a purchase: its lines enter stock, its total is posted to the journal, and it
 * is then edited or deleted. purchaseWith() builds the record, the store calls process it, and
 * stockSummary(), movements() and entries() turn the outcome into text or lists that can be
 * compared whole. The refusal tests copy the stored lists beforehand and compare them afterwards,
 * so a half-applied change would show. Order matters in these lists: stock runs newest first,
 * movements and entries oldest first.
 */
#include "purchases_fixture.h"

#include "acc/acc_error.h"

#include <ostream>
#include <vector>

using namespace vamlor;
using namespace vamlor::test::purchases;
using namespace Qt::StringLiterals;

namespace {

// The total is passed separately and is not worked out from the items. Left at 0 it posts no
// journal entry, so tests that are only about stock can ignore the accounts.
Record purchaseWith(const char *items, double total = 0, double paid = 0)
{
    Record p = rec(R"({"pharmacyId":7,"supplierId":"sup1","invoiceNo":"INV-1"})");
    p.insert(QStringLiteral("items"), json(items));
    p.insert(QStringLiteral("totalAmount"), total);
    p.insert(QStringLiteral("paidAmount"), paid);
    return p;
}

// The pharmacy's stock, stored order, as "name qty cost" (cost to 4 places).
QStringList stockSummary()
{
    QStringList out;
    for (const Value &v : db().getStock(kPid)) {
        const Record m = v.toMap();
        // Four places are enough to tell averages apart that do not come out even, such as 130 /
        // 13.5 = 9.6296.
        out.append(js::jsStr(m.value(QStringLiteral("name"))) + u' ' + js::jsStr(m.value(QStringLiteral("qty"))) +
                   u' ' + js::toFixed(4, js::pf(m.value(QStringLiteral("unitCostPrice")))));
    }
    return out;
}

QStringList utf8List(const std::vector<const char *> &texts)
{
    QStringList out;
    // The expected texts contain Arabic, so they must be read as UTF-8; fromLatin1() would garble
    // them.
    for (const char *t : texts)
        out.append(QString::fromUtf8(t));
    return out;
}

// ---- lines brought into stock ------------------------------------------------------

struct LinesCase {
    const char *name;
    // Given as seedStock() takes it, first = newest. Which item a line matches can depend on this
    // order.
    QList<const char *> stock;
    // A JSON array of purchase lines, applied from first to last.
    const char *items;
    // Newest first, so an item created by the purchase stands ahead of the seeded ones.
    std::vector<const char *> expectedStock;
    std::vector<const char *> expectedMoves; // oldest first
};

class PurchaseLines : public PurchasesTest, public ::testing::WithParamInterface<LinesCase> {};

// The purchase total stays 0, so these cases exercise stock alone. Comparing the complete lists
// also catches an extra item or movement, not just a wrong one.
TEST_P(PurchaseLines, BringEveryLineIntoStock)
{
    const LinesCase &c = GetParam();
    seedStock(c.stock);
    db().addPurchase(purchaseWith(c.items));
    EXPECT_EQ(stockSummary(), utf8List(c.expectedStock));
    EXPECT_EQ(movements(), utf8List(c.expectedMoves));
}

// Received cost is qty x unitCost spread over qty + giftQty, so gifts add packs but no value: 10
// at 6 plus 2 free is 60 / 12 = 5. Stock on hand is averaged in: 12 at 10 plus 10 at 12 and 2 free
// is 240 / 24 = 10. Stock at zero or below is not averaged and takes the received cost, since -5
// at 10 plus 10 at 12 would otherwise give 70 / 5 = 14 instead of 12. Names match regardless of
// case and outer spaces, and the newest item matching by name or barcode wins.
INSTANTIATE_TEST_SUITE_P(
    Purchases, PurchaseLines,
    ::testing::Values(
        LinesCase{"new_item_with_gift",
                  {R"({"id":"st8","pharmacyId":8,"name":"Panadol","qty":1,"unitCostPrice":1})"},
                  R"([{"name":"Panadol","barcode":"111","qty":10,"giftQty":2,"unitCost":6,"unitSale":9}])",
                  {"Panadol 12 5.0000"},
                  {"in 12 صنف جديد — فاتورة شراء رقم INV-1 (منها 2 هدية مجانية)"}},
        LinesCase{"gift_only_new_item_costs_nothing",
                  {},
                  R"([{"name":"Vit C","qty":0,"giftQty":3,"unitCost":4}])",
                  {"Vit C 3 0.0000"},
                  {"in 3 صنف جديد — فاتورة شراء رقم INV-1 (منها 3 هدية مجانية)"}},
        LinesCase{"gift_only_line_dilutes_the_average",
                  {R"({"id":"st1","name":"Vit C","qty":12,"unitCostPrice":10})"},
                  R"([{"name":"vit c","qty":0,"giftQty":3,"unitCost":4}])",
                  {"Vit C 15 8.0000"},
                  {"in 3 فاتورة شراء رقم INV-1 (منها 3 هدية مجانية)"}},
        LinesCase{"fractional_gift_printed_as_is",
                  {R"({"id":"st1","name":"Vit C","qty":12,"unitCostPrice":10})"},
                  R"([{"name":"Vit C","qty":1,"giftQty":0.5,"unitCost":10}])",
                  {"Vit C 13.5 9.6296"},
                  {"in 1.5 فاتورة شراء رقم INV-1 (منها 0.5 هدية مجانية)"}},
        LinesCase{"weighted_average_gives_gifts_no_cost",
                  {R"({"id":"st1","name":"Vit C","qty":12,"unitCostPrice":10})"},
                  R"([{"name":"Vit C","qty":10,"giftQty":2,"unitCost":12}])",
                  {"Vit C 24 10.0000"},
                  {"in 12 فاتورة شراء رقم INV-1 (منها 2 هدية مجانية)"}},
        LinesCase{"line_without_quantities_changes_nothing",
                  {R"({"id":"st1","name":"Vit C","qty":5,"unitCostPrice":10})"},
                  R"([{"name":"Vit C","qty":0,"giftQty":0,"unitCost":12},{"name":"New","unitCost":3}])",
                  {"Vit C 5 10.0000"},
                  {}},
        LinesCase{"oversold_stock_takes_the_received_cost",
                  {R"({"id":"st1","name":"Vit C","qty":-2,"unitCostPrice":7})"},
                  R"([{"name":"Vit C","qty":2,"unitCost":5}])",
                  {"Vit C 0 5.0000"},
                  {"in 2 فاتورة شراء رقم INV-1"}},
        LinesCase{"deeply_oversold_stock_is_not_averaged",
                  {R"({"id":"st1","name":"Vit C","qty":-5,"unitCostPrice":10})"},
                  R"([{"name":"Vit C","qty":10,"unitCost":12}])",
                  {"Vit C 5 12.0000"},
                  {"in 10 فاتورة شراء رقم INV-1"}},
        LinesCase{"empty_stock_takes_the_received_cost",
                  {R"({"id":"st1","name":"Vit C","qty":0,"unitCostPrice":9})"},
                  R"([{"name":"Vit C","qty":4,"giftQty":1,"unitCost":6}])",
                  {"Vit C 5 4.8000"},
                  {"in 5 فاتورة شراء رقم INV-1 (منها 1 هدية مجانية)"}},
        LinesCase{"two_lines_of_one_item_apply_in_turn",
                  {R"({"id":"st1","name":"Vit C","qty":10,"unitCostPrice":10})"},
                  R"([{"name":"Vit C","qty":10,"unitCost":20},{"name":"VIT C","qty":20,"unitCost":5}])",
                  {"Vit C 40 10.0000"},
                  {"in 10 فاتورة شراء رقم INV-1", "in 20 فاتورة شراء رقم INV-1"}},
        LinesCase{"earlier_line_creates_the_item_a_later_one_finds",
                  {},
                  R"([{"name":"Panadol","barcode":"111","qty":10,"unitCost":4},
                      {"name":" PANADOL ","qty":10,"unitCost":6}])",
                  {"Panadol 20 5.0000"},
                  {"in 10 صنف جديد — فاتورة شراء رقم INV-1", "in 10 فاتورة شراء رقم INV-1"}},
        LinesCase{"newer_name_match_wins_over_older_barcode_match",
                  {R"({"id":"stNew","name":"Panadol","qty":1,"unitCostPrice":1})",
                   R"({"id":"stOld","name":"Other","barcode":"111","qty":1,"unitCostPrice":1})"},
                  R"([{"name":"panadol","barcode":"111","qty":1,"unitCost":3}])",
                  {"Panadol 2 2.0000", "Other 1 1.0000"},
                  {"in 1 فاتورة شراء رقم INV-1"}}),
    vamlor::test::CaseName());

class PurchaseItems : public PurchasesTest {};

// A line that matches no item creates one from its own details, even when it carries a stockId.
// Details that the line lacks get defaults: an empty text, null for materialId, 5 for reorderLevel
// and the unit cost as sale price.
TEST_F(PurchaseItems, NewItemTakesTheLineDetails)
{
    db().addPurchase(purchaseWith(R"([
        {"stockId":"ignored","name":"Panadol","barcode":"111","category":"مسكنات","materialId":"m1",
         "materialType":"drug","manufacturer":"M","qty":10,"unitCost":4,"expiryDate":"2027-01-31","batchNo":"B1"},
        {"name":"Plain","qty":2,"unitCost":3}])"));
    const List stock = db().getStock(kPid);
    ASSERT_EQ(stock.size(), 2);
    // Items are put in front as they are created, so the second line comes first here.
    const Record plain = stock.at(0).toMap();
    EXPECT_EQ(plain.value(QStringLiteral("unitSalePrice")), Value(3)) << "no sale price: the unit cost";
    EXPECT_EQ(plain.value(QStringLiteral("barcode")), Value(QString()));
    EXPECT_TRUE(plain.value(QStringLiteral("materialId")).isNull());
    EXPECT_EQ(plain.value(QStringLiteral("productionDate")), Value(QString()));

    const Record panadol = stock.at(1).toMap();
    EXPECT_EQ(panadol.value(QStringLiteral("category")), Value(s("مسكنات")));
    EXPECT_EQ(panadol.value(QStringLiteral("materialType")), Value(s("drug")));
    EXPECT_EQ(panadol.value(QStringLiteral("manufacturer")), Value(s("M")));
    EXPECT_EQ(panadol.value(QStringLiteral("strength")), Value(QString()));
    EXPECT_EQ(panadol.value(QStringLiteral("expiryDate")), Value(s("2027-01-31")));
    EXPECT_EQ(panadol.value(QStringLiteral("batchNo")), Value(s("B1")));
    EXPECT_EQ(panadol.value(QStringLiteral("reorderLevel")), Value(5));
    EXPECT_EQ(panadol.value(QStringLiteral("reservedQty")), Value(0));
    EXPECT_EQ(panadol.value(QStringLiteral("unitSalePrice")), Value(4));
}

TEST_F(PurchaseItems, ExistingItemKeepsItsOwnDetailsAndPrice)
{
    // The barcode alone makes the match here, as the names differ. materialId is null, and form,
    // expiryDate and productionDate are missing, so that filling gaps can be told from
    // overwriting.
    seedStock({R"({"id":"st1","name":"Panadol","barcode":"111","category":"A","manufacturer":"Own",
                   "materialId":null,"qty":5,"unitCostPrice":4,"unitSalePrice":9,"batchNo":"old"})"});
    db().addPurchase(purchaseWith(R"([{"name":"Other name","barcode":"111","category":"B","manufacturer":"M",
        "form":"tab","materialId":"m1","qty":5,"unitCost":4,"unitSale":20,"expiryDate":"2027-01-31",
        "batchNo":"new"}])"));
    const Record it = *item("st1");
    EXPECT_EQ(it.value(QStringLiteral("qty")), Value(10));
    // The line's sale price of 20 must not reprice goods already on sale.
    EXPECT_EQ(it.value(QStringLiteral("unitSalePrice")), Value(9));
    EXPECT_EQ(it.value(QStringLiteral("category")), Value(s("A")));
    EXPECT_EQ(it.value(QStringLiteral("batchNo")), Value(s("old")));
    EXPECT_EQ(it.value(QStringLiteral("manufacturer")), Value(s("Own")));
    // Gaps are filled from the line: form and expiryDate were missing and materialId was null,
    // while the values the item already had stay as they were.
    EXPECT_EQ(it.value(QStringLiteral("form")), Value(s("tab")));
    EXPECT_EQ(it.value(QStringLiteral("materialId")), Value(s("m1")));
    EXPECT_EQ(it.value(QStringLiteral("expiryDate")), Value(s("2027-01-31")));
    EXPECT_FALSE(it.contains(QStringLiteral("productionDate"))) << "a key the item lacks stays absent";
}

// ---- completion and posting ----------------------------------------------------------

TEST_F(PurchaseItems, CompletesIdDateRateAndPeg)
{
    // A purchase without a rate of its own takes the pharmacy's current one, so the setting has to
    // be saved first.
    db().saveSettings(kPid, rec(R"({"usdRate":12000})"));
    // The total must not be 0, or there would be no entry to check below.
    Record p = purchaseWith("[]", 500, 0);
    p.remove(QStringLiteral("invoiceNo"));
    // An empty date counts as missing and is replaced by the current time, which the fixture's
    // clock holds fixed.
    p.insert(QStringLiteral("date"), QString());
    const Record added = *db().addPurchase(p);
    const QString id = added.value(QStringLiteral("id")).toString();
    EXPECT_TRUE(id.startsWith(u"pu"_s)) << id.toStdString();
    EXPECT_EQ(added.value(QStringLiteral("date")), Value(acc::iso()));
    EXPECT_EQ(added.value(QStringLiteral("exchangeRate")), Value(12000));
    EXPECT_EQ(added.value(QStringLiteral("pegToUSD")), Value(true));
    EXPECT_EQ(db().getPurchases(kPid).first().toMap(), added);

    const List posted = entries(u"purchase"_s);
    ASSERT_EQ(posted.size(), 1);
    const Record e = posted.first().toMap();
    // Without an invoice number the entry refers to the purchase by its id, and the description
    // shows the last four characters of that id.
    EXPECT_EQ(e.value(QStringLiteral("ref")), Value(id));
    EXPECT_EQ(e.value(QStringLiteral("date")), added.value(QStringLiteral("date")));
    EXPECT_EQ(e.value(QStringLiteral("description")), Value(s("فاتورة شراء #") + id.right(4)));

    Record q = purchaseWith("[]", 0, 0);
    q.insert(QStringLiteral("exchangeRate"), 9000);
    // A given false has to survive: completing the record must go by whether the key is there, not
    // by whether its value is truthy.
    q.insert(QStringLiteral("pegToUSD"), false);
    const Record kept = *db().addPurchase(q);
    EXPECT_EQ(kept.value(QStringLiteral("exchangeRate")), Value(9000));
    EXPECT_EQ(kept.value(QStringLiteral("pegToUSD")), Value(false));
}

struct PostCase {
    const char *name;
    double total;
    double paid;
    const char *lines; // "" = no entry; nullptr = refused
};

class PurchasePosting : public PurchasesTest, public ::testing::WithParamInterface<PostCase> {};

// Inventory (1030) is debited with the total, and the credit is split between cash (1010) for what
// was paid and payable (2010) for the rest.
TEST_P(PurchasePosting, PostsInventoryAgainstCashAndPayable)
{
    const PostCase &c = GetParam();
    // A real line is included so that the refused case would leave a new item and a movement
    // behind if stock were written before the posting is checked.
    const Record p = purchaseWith(R"([{"name":"Vit C","qty":10,"unitCost":100}])", c.total, c.paid);
    // Must come before the empty test below, because a view made from a null pointer is empty too
    // and the refused case would pass for "no entry".
    if (!c.lines) {
        EXPECT_EQ(db().addPurchase(p).msg(), AccountingDB::unbalancedPostingMessage());
        // Nothing of the purchase may stay: no record, no stock, no movement.
        EXPECT_TRUE(db().getPurchases(kPid).isEmpty());
        EXPECT_TRUE(db().getStock(kPid).isEmpty());
        EXPECT_TRUE(movements().isEmpty());
        EXPECT_TRUE(db().getJournalEntries(kPid).isEmpty());
        return;
    }
    db().addPurchase(p);
    const List posted = entries(u"purchase"_s);
    if (QByteArrayView(c.lines).isEmpty()) {
        EXPECT_TRUE(posted.isEmpty());
        return;
    }
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(linesOf(posted.first().toMap()), QString::fromLatin1(c.lines));
    EXPECT_EQ(posted.first().toMap().value(QStringLiteral("description")), Value(s("فاتورة شراء #INV-1")));
}

// The cash credit is capped at the total: 1500 paid on 1000 credits 1000 and leaves no payable
// line. Paying 400 leaves 1000 - 400 = 600 on 2010. Sides that come to zero are left out of the
// entry, and a zero total posts none at all.
INSTANTIATE_TEST_SUITE_P(
    Purchases, PurchasePosting,
    ::testing::Values(PostCase{"credit", 1000, 0, "1030:1000/0 2010:0/1000"},
                      PostCase{"paid_in_full", 1000, 1000, "1030:1000/0 1010:0/1000"},
                      PostCase{"partly_paid", 1000, 400, "1030:1000/0 1010:0/400 2010:0/600"},
                      PostCase{"paid_above_total", 1000, 1500, "1030:1000/0 1010:0/1000"},
                      PostCase{"zero_total", 0, 0, ""},
                      PostCase{"negative_paid_refused", 1000, -100, nullptr}),
    vamlor::test::CaseName());

// ---- edit ---------------------------------------------------------------------------

TEST_F(PurchaseItems, EditReplacesTheEntryUnderTheNewNumber)
{
    Record p = purchaseWith(R"([{"name":"Vit C","qty":10,"unitCost":100}])", 1000, 0);
    // With no invoice number the entry first refers to the purchase id. The edit brings in a
    // number, so the old entry must be found under the old reference or it would stay beside the
    // new one.
    p.remove(QStringLiteral("invoiceNo"));
    const Record added = *db().addPurchase(p);
    const Value id = added.value(QStringLiteral("id"));
    const QStringList stockBefore = stockSummary();

    // Only the changed keys are passed. The total of 1000 is kept from the stored record, which
    // the new entry's debit shows.
    const acc::OpResult<Record> edited =
        db().updatePurchase(id, rec(R"({"invoiceNo":"F-9","paidAmount":1000,"paymentStatus":"مدفوع"})"));
    ASSERT_TRUE(edited.isOk());
    EXPECT_EQ(edited->value(QStringLiteral("invoiceNo")), Value(s("F-9")));
    EXPECT_EQ(db().findById(AccountingDB::kPurchases(), id), *edited);
    const List posted = entries(u"purchase"_s);
    // Exactly one entry means that the old one was replaced, not joined by a second or by a
    // reversal of the same type.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().toMap().value(QStringLiteral("ref")), Value(s("F-9")));
    // The credit moves from payable to cash, because the purchase is now paid in full.
    EXPECT_EQ(linesOf(posted.first().toMap()), u"1030:1000/0 1010:0/1000"_s);
    EXPECT_EQ(stockSummary(), stockBefore) << "an edit does not touch stock";

    // An id that is not stored is reported as a purchase that is gone.
    EXPECT_EQ(db().updatePurchase(Value(u"pu0"_s), rec("{}")).msg(), AccountingDB::purchaseGoneMessage());
}

TEST_F(PurchaseItems, UnbalancedEditChangesNothing)
{
    const Record added = *db().addPurchase(purchaseWith("[]", 1000, 0));
    const Value id = added.value(QStringLiteral("id"));
    // The whole journal is kept, not just this purchase's entry, so an entry removed before the
    // refusal would show as well.
    const List journal = db().accReadAll(AccountingDB::kJournal());
    EXPECT_EQ(db().updatePurchase(id, rec(R"({"paidAmount":-100})")).msg(), AccountingDB::unbalancedPostingMessage());
    EXPECT_EQ(db().findById(AccountingDB::kPurchases(), id), added);
    EXPECT_EQ(db().accReadAll(AccountingDB::kJournal()), journal);
}

// 5 x 10 on credit, 3 returned to the supplier: the total cannot go below
// the 30 he took back, or he would owe the pharmacy; an edit that leaves it
// there (or raises it) is kept.
TEST_F(PurchaseItems, EditRefusesATotalBelowWhatWentBackToTheSupplier)
{
    // The item exists beforehand so that the return can name st1; the purchase then raises it from
    // 0 to 5 packs.
    seedStock({R"({"id":"st1","name":"Vit C","qty":0,"unitCostPrice":10})"});
    const Record added = *db().addPurchase(purchaseWith(R"([{"name":"Vit C","qty":5,"unitCost":10}])", 50, 0));
    const Value id = added.value(QStringLiteral("id"));
    Record ret = rec(R"({"pharmacyId":7,"totalAmount":30,"items":[{"stockId":"st1","qty":3,"unitCost":10,"lineTotal":30}]})");
    ret.insert(QStringLiteral("purchaseId"), id);
    ASSERT_TRUE(db().addPurchaseReturn(ret));
    const List journal = db().accReadAll(AccountingDB::kJournal());

    // One hundredth below the 30 returned is already refused.
    EXPECT_EQ(db().updatePurchase(id, rec(R"({"totalAmount":29.99})")).msg(),
              AccountingDB::belowReturnsMessage(30));
    // Pins the wording and the two decimals of the amount, since the check above only compares
    // against the same function.
    EXPECT_EQ(AccountingDB::belowReturnsMessage(30),
              s("الإجمالي لا يمكن أن يقل عمّا رُدّ للمورّد في مرتجعات هذه الفاتورة (30.00 ل.س)"));
    EXPECT_EQ(db().findById(AccountingDB::kPurchases(), id), added);
    EXPECT_EQ(db().accReadAll(AccountingDB::kJournal()), journal);

    // Exactly 30 passes: the supplier then keeps nothing of the purchase but owes nothing either.
    EXPECT_TRUE(db().updatePurchase(id, rec(R"({"totalAmount":30})")));
}

// ---- delete ---------------------------------------------------------------------------

TEST_F(PurchaseItems, DeleteTakesPacksOutAndRemovesTheEntry)
{
    // 10 bought and 2 free come in as 12 packs, so the deletion has to take out 12, gifts
    // included.
    const Record added = *db().addPurchase(purchaseWith(R"([{"name":"Vit C","qty":10,"giftQty":2,"unitCost":100}])", 1000, 0));

    ASSERT_TRUE(db().deletePurchase(added.value(QStringLiteral("id"))));
    EXPECT_TRUE(db().getPurchases(kPid).isEmpty());
    EXPECT_TRUE(entries(u"purchase"_s).isEmpty());
    // The item itself stays in stock at quantity 0; only its packs go.
    EXPECT_EQ(db().getStock(kPid).first().toMap().value(QStringLiteral("qty")), Value(0));
    EXPECT_EQ(movements().last(), s("out 12 حذف فاتورة شراء #INV-1"));

    const List before = db().accReadAll(AccountingDB::kStock());
    // Deleting an unknown id must leave stock exactly as it was.
    db().deletePurchase(Value(u"pu0"_s));
    EXPECT_EQ(db().accReadAll(AccountingDB::kStock()), before);
}

// Bought 5, sold 4 since: deleting the purchase would take out packs that
// are no longer on the shelf and leave the inventory account below it. The
// refusal names every item short, lines of one item counted together.
TEST_F(PurchaseItems, DeleteRefusedWhileItsGoodsAreNoLongerAllOnHand)
{
    seedStock({R"({"id":"st1","name":"Vit C","qty":1,"unitCostPrice":10})"});
    // Two lines differ only in the case of the name and land on one item: 3 + 1 + 1 free = 5 packs
    // of Vit C, on top of the 1 seeded.
    const Record added = *db().addPurchase(purchaseWith(R"([{"name":"Vit C","qty":3,"unitCost":10},
        {"name":"Zinc","qty":2,"unitCost":5},{"name":"vit c","qty":1,"giftQty":1,"unitCost":10}])", 50, 0));
    // Read after the purchase, so the copy carries the new average cost and only the quantity is
    // changed: 6 on hand less 4 sold is 2.
    Record sold = *item("st1");
    sold.insert(QStringLiteral("qty"), 2);
    db().accReplace(AccountingDB::kStock(), sold);

    const List purchases = db().accReadAll(AccountingDB::kPurchases());
    const List stock = db().accReadAll(AccountingDB::kStock());
    const List journal = db().accReadAll(AccountingDB::kJournal());
    // Just Vit C is named, with 5 received and 2 available. Zinc still has both of its packs, so
    // it is not short.
    EXPECT_EQ(db().deletePurchase(added.value(QStringLiteral("id"))).msg(),
              AccountingDB::purchaseGoodsGoneMessage() + s(" \"Vit C\" (الوارد 5، المتوفر 2)"));
    EXPECT_EQ(db().accReadAll(AccountingDB::kPurchases()), purchases);
    EXPECT_EQ(db().accReadAll(AccountingDB::kStock()), stock);
    EXPECT_EQ(db().accReadAll(AccountingDB::kJournal()), journal);

    // With the goods back on the shelf the purchase goes, line by line.
    sold.insert(QStringLiteral("qty"), 6);
    db().accReplace(AccountingDB::kStock(), sold);
    ASSERT_TRUE(db().deletePurchase(added.value(QStringLiteral("id"))));
    // Vit C goes back to 6 - 5 = 1 pack but keeps its average: 4 at 10 plus 1 at 10 and 1 free
    // gave 50 / 6 = 8.3333, and the deletion does not work it out again. Zinc was created by the
    // purchase and so stands first.
    EXPECT_EQ(stockSummary(), (QStringList{s("Zinc 0 5.0000"), s("Vit C 1 8.3333")}));
}

TEST_F(PurchaseItems, DeleteRefusedWhilePurchaseReturnsExist)
{
    const QString message = s("لا يمكن حذف فاتورة الشراء: سُجّلت عليها مرتجعات للمورّد، وحذفها يُخرج "
                              "البضاعة المرتجعة من المخزون مرة ثانية.");
    const Record first = *db().addPurchase(purchaseWith(R"([{"name":"Vit C","qty":10,"unitCost":100}])", 1000, 0));
    const Record second = *db().addPurchase(purchaseWith(R"([{"name":"Zinc","qty":4,"unitCost":10}])", 40, 40));
    // Newest first, so the last item is Vit C from the first purchase.
    const Value stockId = db().getStock(kPid).last().toMap().value(QStringLiteral("id"));

    // The first purchase is named by the return itself, the second only by
    // a later line of it.
    Record ret = rec(R"({"pharmacyId":7,"totalAmount":300})");
    ret.insert(QStringLiteral("purchaseId"), first.value(QStringLiteral("id")));
    Record l1;
    l1.insert(QStringLiteral("stockId"), stockId);
    l1.insert(QStringLiteral("qty"), 3);
    l1.insert(QStringLiteral("purchaseId"), first.value(QStringLiteral("id")));
    // This line has no stockId and so moves no stock, yet naming the second purchase is enough to
    // block its deletion.
    Record l2 = rec(R"({"qty":1})");
    l2.insert(QStringLiteral("purchaseId"), second.value(QStringLiteral("id")));
    ret.insert(QStringLiteral("items"), List{l1, l2});
    db().addPurchaseReturn(ret);

    // Copied after the return is saved, so any difference below could only come from the refused
    // deletions.
    const List purchases = db().accReadAll(AccountingDB::kPurchases());
    const List stock = db().accReadAll(AccountingDB::kStock());
    const List journal = db().accReadAll(AccountingDB::kJournal());
    // Both are refused with the same message: the check has to look through the lines of a return,
    // not just at the purchase named on the return itself or on its first line.
    for (const Record &p : {first, second})
        EXPECT_EQ(db().deletePurchase(p.value(QStringLiteral("id"))).msg(), message);
    EXPECT_EQ(db().accReadAll(AccountingDB::kPurchases()), purchases);
    EXPECT_EQ(db().accReadAll(AccountingDB::kStock()), stock);
    EXPECT_EQ(db().accReadAll(AccountingDB::kJournal()), journal);
}

} // namespace
