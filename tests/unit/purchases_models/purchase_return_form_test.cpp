/*
 * Tests a purchase return form against books seeded with three purchases, from the search for an
 * item to the saved return. The path is the same in most tests: search() fills groups, pick()
 * turns one group into options (one per purchase line), selectOption() chooses the line,
 * addEntry() makes a row from the quantity and cost texts, and save() writes the rows as one
 * return. The form keeps state between these calls, so their order matters, and the limits are
 * computed from purchases less earlier returns. Later fixtures add a purchase with the same item
 * on two lines and tests for dates and the log.
 */
#include "purchasing_fixture.h"

#include "acc/lookup_warmup.h"
#include "core/js/js_dates.h"
#include "core/js/json.h"
#include "models/purchases/purchase_return_form.h"

namespace vamlor::test::purchasing {
namespace {

using models::PurchaseReturnForm;

class PurchaseReturnFormTest : public PurchasingTest
{
protected:
    // Stock: s1 بنادول (barcode 111), s2 سيتامول (222). Purchases, newest
    // first: puC (sup2, 13 March) and puB (sup1, 10 March) both of بنادول,
    // puA (sup1, 1 March) of بنادول and سيتامول.
    void SetUp() override
    {
        // The base fixture goes first: everything below works through its db().
        PurchasingTest::SetUp();
        List stock;
        stock.append(rec(R"({"id":"s1","pharmacyId":"ph1","name":"بنادول","barcode":"111","qty":40})"));
        stock.append(rec(R"({"id":"s2","pharmacyId":"ph1","name":"سيتامول","barcode":"222","qty":40})"));
        db().accWriteAll(AccountingDB::kStock(), stock);
        List purchases;
        purchases.append(rec(R"({"id":"puC","pharmacyId":"ph1","date":"2026-03-13T09:00:00.000Z","supplierId":"sup2",)"
                             R"("supplierName":"مستودع النور","invoiceNo":"N-3","items":[{"stockId":"s1",)"
                             R"("name":"بنادول","barcode":"111","qty":2,"unitCost":12}],"totalAmount":24,"paidAmount":24})"));
        // puB carries no invoiceNo. Its id stands in for the number in the saved return's header,
        // while the line itself stores null.
        purchases.append(rec(R"({"id":"puB","pharmacyId":"ph1","date":"2026-03-10T09:00:00.000Z","supplierId":"sup1",)"
                             R"("supplierName":"شركة الشفاء","items":[{"stockId":"s1","name":"بنادول","barcode":"111",)"
                             R"("qty":5,"giftQty":1,"unitCost":10}],"totalAmount":50,"paidAmount":0})"));
        // The first line has no stockId, so it reaches s1 only through name and barcode. The
        // second has unitPrice in place of unitCost, which the cost test relies on.
        purchases.append(rec(R"({"id":"puA","pharmacyId":"ph1","date":"2026-03-01T09:00:00.000Z","supplierId":"sup1",)"
                             R"("supplierName":"شركة الشفاء","invoiceNo":"A-1","items":[{"name":"بنادول","barcode":"111",)"
                             R"("qty":3,"unitCost":9},{"stockId":"s2","name":"سيتامول","barcode":"222","qty":4,)"
                             R"("unitPrice":5}],"totalAmount":47,"paidAmount":47})"));
        db().accWriteAll(AccountingDB::kPurchases(), purchases);
    }

    // Picks the first group found for the text and the option whose purchase is given.
    static void pickFrom(PurchaseReturnForm &f, const QString &text, const char *purchaseId)
    {
        // A failed ASSERT here leaves only this helper, not the test that called it, so the
        // calling test runs on with whatever the form then holds.
        f.search(text);
        ASSERT_FALSE(f.groups().isEmpty());
        ASSERT_TRUE(f.pick(f.groups().first()).ok);
        // There is no break, so when a purchase has several lines of the item the last one stays
        // selected. If no option matches, the selection made by pick() stays.
        for (int i = 0; i < f.picked()->options.size(); ++i)
            if (js::jsStr(f.picked()->options[i].purchase.value(u"id"_s)) == QLatin1StringView(purchaseId))
                f.selectOption(i);
    }
    static QString selectedPurchase(const PurchaseReturnForm &f)
    {
        return js::jsStr(f.picked()->options[f.selected()].purchase.value(u"id"_s));
    }
};

TEST_F(PurchaseReturnFormTest, SearchGroupsPurchaseLinesByItemWithWhatIsLeft)
{
    PurchaseReturnForm f(kPid);
    f.search(u"بناد"_s);
    ASSERT_EQ(f.groups().size(), 1);
    // g refers into the form's own list, so everything read through it comes before the next
    // search().
    const PurchaseReturnForm::Group &g = f.groups().first();
    // The line without a stock id finds its item by name and barcode.
    EXPECT_EQ(g.key, u"s1"_s);
    EXPECT_EQ(g.available, 10); // 2 + 5 + 3; gifts do not count
    EXPECT_EQ(g.invoices, 3);
    // Suppliers follow the newest purchase and are listed once: puC gives the first name, puB and
    // puA share the second.
    EXPECT_EQ(g.suppliers, (QStringList{u"مستودع النور"_s, u"شركة الشفاء"_s}));
    // An exact barcode comes first, else the newest purchase.
    f.search(u"222"_s);
    ASSERT_EQ(f.groups().size(), 1);
    EXPECT_EQ(f.groups().first().name, u"سيتامول"_s);
    f.search(u"لا شيء"_s);
    EXPECT_TRUE(f.groups().isEmpty());
    // The supplier filter applies to the search itself: sup2 sold only s1, so the text that
    // matches s2 finds no group.
    f.supplierId = u"sup2"_s;
    f.search(u"سيت"_s);
    EXPECT_TRUE(f.groups().isEmpty());
}

TEST_F(PurchaseReturnFormTest, OnALargeStockTheSearchWaitsForItsLookupsAndFollowsTheBooks)
{
    // More items than a step indexes: the lookups a line without a stock id
    // finds its item through are not built on the interface thread.
    List stock = db().accReadAll(AccountingDB::kStock());
    // These items come on top of the two already in stock, so the total is kIndexedInAStep + 2,
    // just past the limit.
    for (int i = 0; i < int(acc::LookupWarmup::kIndexedInAStep); ++i) {
        Record item;
        item.insert(u"id"_s, u"x%1"_s.arg(i));
        item.insert(u"pharmacyId"_s, kPid);
        item.insert(u"name"_s, u"صنف %1"_s.arg(i));
        // The number is padded to eight digits behind a 9, so i = 7 gives "900000007". No
        // generated barcode can equal "111" or "222".
        item.insert(u"barcode"_s, u"9%1"_s.arg(i, 8, 10, QLatin1Char('0')));
        stock.append(item);
    }
    db().accWriteAllLocal(AccountingDB::kStock(), stock);

    PurchaseReturnForm f(kPid);
    // The search gives no groups yet and says so through preparing(). An empty list alone
    // therefore does not mean that nothing matched; the typed text is kept in itemText for the
    // next try.
    f.search(u"بناد"_s);
    EXPECT_TRUE(f.preparing());
    EXPECT_TRUE(f.groups().isEmpty());
    EXPECT_EQ(f.itemText, u"بناد"_s);
    EXPECT_FALSE(PurchaseReturnForm::preparingText().isEmpty());
    // Made on the thread pool, then found by the search.
    ASSERT_TRUE(settle(f.prepare()).ok());
    // The search has to be called again after prepare(); the test does not expect the earlier one
    // to fill in its groups by itself.
    f.search(u"بناد"_s);
    EXPECT_FALSE(f.preparing());
    ASSERT_EQ(f.groups().size(), 1);
    EXPECT_EQ(f.groups().first().key, u"s1"_s);
    EXPECT_EQ(f.groups().first().available, 10);

    // A purchase written with no notice to the form is still found.
    Record line;
    // This line too has no stockId, so it can join the s1 group only through the lookups by name
    // and barcode.
    line.insert(u"name"_s, u"بنادول"_s);
    line.insert(u"barcode"_s, u"111"_s);
    line.insert(u"qty"_s, 7);
    line.insert(u"unitCost"_s, 11);
    Record purchase;
    purchase.insert(u"id"_s, u"puD"_s);
    purchase.insert(u"pharmacyId"_s, kPid);
    purchase.insert(u"date"_s, u"2026-03-14T09:00:00.000Z"_s);
    purchase.insert(u"supplierId"_s, u"sup2"_s);
    purchase.insert(u"items"_s, List{line});
    List purchases = db().accReadAll(AccountingDB::kPurchases());
    // Put in front because the list is kept newest first and puD is dated after puC.
    purchases.prepend(purchase);
    db().accWriteAllLocal(AccountingDB::kPurchases(), purchases);
    f.search(u"بناد"_s);
    ASSERT_EQ(f.groups().size(), 1);
    // 2 + 5 + 3 from the seeded purchases and 7 from puD. A form that held on to its earlier
    // search result would still show 10.
    EXPECT_EQ(f.groups().first().available, 17);
    EXPECT_EQ(f.groups().first().invoices, 4);
}

TEST_F(PurchaseReturnFormTest, OptionsNewestFirstWithLabelsAndUnitCost)
{
    PurchaseReturnForm f(kPid);
    f.search(u"111"_s);
    // pick() already selects the first option, the newest purchase. That is why costText below
    // reads puC's 12 before any selectOption() call.
    ASSERT_TRUE(f.pick(f.groups().first()).ok);
    QStringList labels;
    for (const PurchaseReturnForm::Option &o : f.picked()->options)
        labels.append(f.optionLabel(o));
    ASSERT_EQ(labels.size(), 3);
    // The label is built from number, short date, supplier and what is left. The date goes through
    // js::shortDate, so the expected text follows the same formatting as the form.
    EXPECT_EQ(labels.first(), u"#N-3 — "_s + js::shortDate(Value(u"2026-03-13T09:00:00.000Z"_s)) +
                                  u" — مستودع النور — متاح 2"_s);
    EXPECT_TRUE(labels.last().startsWith(u"#A-1 — "_s));
    EXPECT_EQ(f.costText, u"12.00"_s);
    EXPECT_EQ(f.itemText, u"بنادول"_s);
    // Index 2 is the oldest option, puA. Selecting an option rewrites costText with that
    // purchase's cost, 9.
    f.selectOption(2);
    EXPECT_EQ(f.costText, u"9.00"_s);
    f.search(u"222"_s);
    ASSERT_TRUE(f.pick(f.groups().first()).ok);
    EXPECT_EQ(f.costText, u"5.00"_s); // unitPrice when there is no unitCost
}

struct ReturnRefusal
{
    const char *qty;
    const char *cost;
    const char *message;
};

class ReturnEntryRefusals : public PurchaseReturnFormTest, public ::testing::WithParamInterface<ReturnRefusal>
{
};

TEST_P(ReturnEntryRefusals, RefusedWithItsMessage)
{
    const ReturnRefusal &c = GetParam();
    PurchaseReturnForm f(kPid);
    pickFrom(f, u"بنادول"_s, "puB");
    // Both texts are set after the pick, because selecting an option writes costText and would
    // replace the case's value.
    f.qtyText = s(c.qty);
    f.costText = s(c.cost);
    const PurchaseReturnForm::Outcome out = f.addEntry();
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, s(c.message));
    EXPECT_TRUE(f.rows().isEmpty());
}

// puB has 5 left, so 6 is the first whole quantity refused, and the limit appears in the message.
// "1e400" is larger than a double can hold and gets the same message as a text that is not a
// number. Negative cost has its own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReturnEntryRefusals,
    ::testing::Values(ReturnRefusal{"0", "10", "الكمية يجب أن تكون أكبر من صفر"},
                      ReturnRefusal{"Infinity", "10", "القيمة المدخلة ليست رقمًا صالحًا"},
                      ReturnRefusal{"6", "10", "الكمية أكبر من المتاح للإرجاع من هذه الفاتورة (5)"},
                      ReturnRefusal{"1", "-1", "سعر الوحدة لا يمكن أن يكون سالبًا"},
                      ReturnRefusal{"1", "1e400", "القيمة المدخلة ليست رقمًا صالحًا"}));

TEST_F(PurchaseReturnFormTest, RefusalsWithoutAPickAndAcrossSuppliers)
{
    PurchaseReturnForm f(kPid);
    const PurchaseReturnForm::Outcome none = f.addEntry();
    EXPECT_EQ(none.message, u"امسح باركود الصنف المرتجَع أو اكتب اسمه أولاً"_s);
    // Besides the message, the outcome asks for the focus to go back to the item field, since no
    // item has been picked.
    EXPECT_TRUE(none.focusItem);
    EXPECT_EQ(f.save().message, u"أضف صنفًا واحدًا على الأقل للمرتجع"_s);

    pickFrom(f, u"بنادول"_s, "puB");
    ASSERT_TRUE(f.addEntry().ok);
    // The first row fixed the supplier and locks the select.
    EXPECT_EQ(f.supplierId, u"sup1"_s);
    EXPECT_TRUE(f.supplierLocked());
    // While a row exists even the choice of no supplier is turned down, so the rows cannot drift
    // away from the supplier they belong to.
    EXPECT_FALSE(f.chooseSupplier(u""_s));
    // The field is cleared directly because chooseSupplier() refuses. With sup1 still set, the
    // search would not offer puC, and the check in addEntry() would not be reached.
    f.supplierId.clear(); // as if all suppliers were listed again
    pickFrom(f, u"بنادول"_s, "puC");
    EXPECT_EQ(f.addEntry().message,
              u"المرتجع الواحد لمورّد واحد — احفظ هذا المرتجع أولاً ثم سجّل مرتجع المورّد الآخر"_s);
}

TEST_F(PurchaseReturnFormTest, RowsOfOnePurchaseLineNeverTakeMoreThanItHasLeft)
{
    PurchaseReturnForm f(kPid);
    // Line of puB: 5 bought. Row A 2 at 10, row B 1 at 12 (another cost: two rows).
    pickFrom(f, u"بنادول"_s, "puB");
    // The limit belongs to the purchase line and is shared by its rows, so every change to one row
    // moves the maximum of the other.
    f.qtyText = u"2"_s;
    ASSERT_TRUE(f.addEntry().ok);
    pickFrom(f, u"بنادول"_s, "puB");
    // Only puB and puA remain, both from sup1; puC is filtered out.
    EXPECT_EQ(f.picked()->options.size(), 2); // the first row fixed the supplier
    f.qtyText = u"1"_s;
    f.costText = u"12"_s;
    ASSERT_TRUE(f.addEntry().ok);
    ASSERT_EQ(f.rows().size(), 2);
    // Each row's maximum follows the other rows of the same line.
    EXPECT_EQ(f.rowMax(0), 4);
    // A row's maximum is the line's 5 less what the other rows take: 5 - 1 = 4 for the first row,
    // 5 - 2 = 3 for the second.
    EXPECT_EQ(f.rowMax(1), 3);
    // A text above the maximum is cut down to it, and the shown text and the number change
    // together: 5 becomes 4 because the second row holds 1.
    f.setRowQtyText(0, u"5"_s);
    EXPECT_EQ(f.rows()[0].qtyText, u"4"_s);
    EXPECT_EQ(f.rows()[0].qty, 4);
    f.setRowQtyText(1, u"3"_s);
    EXPECT_EQ(f.rows()[1].qtyText, u"1"_s); // 5 - 4
    // Same cost merges into the row.
    f.setRowQtyText(0, u"2"_s);
    // With the first row back at 2 and the second at 1, the line has 5 - 3 = 2 left, exactly what
    // is added next. Merged, the first row holds 2 + 2 = 4, again its maximum.
    pickFrom(f, u"بنادول"_s, "puB");
    f.qtyText = u"2"_s;
    f.costText = u"10"_s;
    ASSERT_TRUE(f.addEntry().ok);
    ASSERT_EQ(f.rows().size(), 2);
    EXPECT_EQ(f.rows()[0].qtyText, u"4"_s);
    EXPECT_EQ(f.rowMax(0), 4);
}

TEST_F(PurchaseReturnFormTest, SaveChecksTheMaximaAgainstTheBooksAsTheyAreNow)
{
    PurchaseReturnForm f(kPid);
    pickFrom(f, u"بنادول"_s, "puB");
    // 4 fits when the row is added, since 5 are left at that moment. Only the later return makes
    // it too much.
    f.qtyText = u"4"_s;
    ASSERT_TRUE(f.addEntry().ok);
    // Meanwhile another return of 2 from that line is saved (another device).
    db().addPurchaseReturn(rec(R"({"pharmacyId":"ph1","purchaseId":"puB","items":[{"stockId":"s1","name":"بنادول",)"
                               R"("qty":2,"purchaseId":"puB"}],"totalAmount":20})"));
    // save() counts again from the stored returns: 5 - 2 = 3, less than the row's 4. The limit
    // seen when the row was added is not enough, as the books can change in between.
    const PurchaseReturnForm::Outcome out = f.save();
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, u"السطر 1: الكمية أكبر من المتاح للإرجاع من هذه الفاتورة (3)"_s);
    // The row index counts from 0 while the message counts lines from 1.
    EXPECT_EQ(out.row, 0);
    // The one return found is the other device's; the refused save stored none.
    EXPECT_EQ(db().getPurchaseReturns(kPid).size(), 1);
}

struct RowQtyCase
{
    const char *text;
    bool saves;
    // Used twice: as the quantity in the saved return and as the amount taken off the stock of 40.
    const char *storedQty;
};

class ReturnRowQuantities : public PurchaseReturnFormTest, public ::testing::WithParamInterface<RowQtyCase>
{
};

TEST_P(ReturnRowQuantities, WhatTheRowShowsIsWhatIsReturned)
{
    const RowQtyCase &c = GetParam();
    PurchaseReturnForm f(kPid);
    pickFrom(f, u"بنادول"_s, "puB");
    ASSERT_TRUE(f.addEntry().ok);
    f.setRowQtyText(0, s(c.text));
    const PurchaseReturnForm::Outcome out = f.save();
    ASSERT_EQ(out.ok, c.saves) << c.text << out.message.toStdString();
    if (!c.saves) {
        // Every refused text gives this one message at save, "Infinity" and the empty text
        // included, unlike addEntry(), which reports "Infinity" as not a valid number.
        EXPECT_EQ(out.message, u"السطر 1: الكمية يجب أن تكون أكبر من صفر"_s);
        EXPECT_EQ(f.rows()[0].qtyText, s(c.text)); // left as typed, for correction
        return;
    }
    const Record ret = db().getPurchaseReturns(kPid).first().toMap();
    EXPECT_EQ(js::jsStr(ret.value(u"items"_s).toArray().first().toMap().value(u"qty"_s)), s(c.storedQty));
    // The stock has to drop by the stored quantity, not by the typed text: "9" is stored as 5 and
    // leaves 35, "0.5" leaves 39.5.
    EXPECT_EQ(js::jsStr(db().findById(AccountingDB::kStock(), Value(u"s1"_s))->value(u"qty"_s)),
              js::jsStr(acc::jn(40 - js::nb(Value(s(c.storedQty))))));
}

// "9" is not refused: setRowQtyText() has already cut it to the 5 that puB has left. Texts that
// are not above zero are kept as typed and stop the save.
INSTANTIATE_TEST_SUITE_P(Cases, ReturnRowQuantities,
                         ::testing::Values(RowQtyCase{"0", false, ""}, RowQtyCase{"", false, ""},
                                           RowQtyCase{"-2", false, ""}, RowQtyCase{"Infinity", false, ""},
                                           RowQtyCase{"0.5", true, "0.5"}, RowQtyCase{"3", true, "3"},
                                           RowQtyCase{"9", true, "5"}));

TEST_F(PurchaseReturnFormTest, SavedReturnRecordAndTheLineLeftAfterIt)
{
    PurchaseReturnForm f(kPid);
    f.reason = u"خطأ توريد"_s;
    // A day other than the fixture's today, so the stored moment comes from the rule for other
    // days and can be computed again below.
    f.date = u"2026-03-12"_s;
    pickFrom(f, u"بنادول"_s, "puB");
    f.qtyText = u"2"_s;
    ASSERT_TRUE(f.addEntry().ok);
    pickFrom(f, u"بنادول"_s, "puA");
    f.qtyText = u"1"_s;
    ASSERT_TRUE(f.addEntry().ok);
    pickFrom(f, u"سيتامول"_s, "puA");
    // The quantity is not set for this row; the record below expects 1.
    ASSERT_TRUE(f.addEntry().ok);
    const PurchaseReturnForm::Outcome out = f.save();
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(out.message, u"تم حفظ مرتجع المورّد وخصم الكمية من المخزون"_s);
    Record ret = db().getPurchaseReturns(kPid).first().toMap();
    // The id is given at saving and cannot be known beforehand, so it is taken out before the
    // texts are compared.
    ret.remove(u"id"_s);
    // The JSON is compared as text, so the order of the keys counts too. The header takes its
    // purchaseId from the first row and joins the numbers of the purchases, A-1 once although two
    // rows come from it. The total is 20 + 9 + 5 = 34, and purchaseLine is the line's index in its
    // own purchase.
    EXPECT_EQ(js::toJson(ret),
              QByteArray(R"({"pharmacyId":"ph1","purchaseId":"puB","invoiceNo":"puB، A-1","supplierId":"sup1",)"
                         R"("supplierName":"شركة الشفاء","items":[{"stockId":"s1","name":"بنادول","qty":2,"unitCost":10,)"
                         R"("lineTotal":20,"purchaseId":"puB","purchaseLine":0,"invoiceNo":null},{"stockId":"s1","name":"بنادول",)"
                         R"("qty":1,"unitCost":9,"lineTotal":9,"purchaseId":"puA","purchaseLine":0,"invoiceNo":"A-1"},)"
                         R"({"stockId":"s2","name":"سيتامول","qty":1,"unitCost":5,"lineTotal":5,"purchaseId":"puA",)"
                         R"("purchaseLine":1,"invoiceNo":"A-1"}],)"
                         R"("totalAmount":34,"reason":"خطأ توريد","date":")") +
                  PurchaseReturnForm::returnMoment(u"2026-03-12"_s).toUtf8() + QByteArray(R"("})"));
    EXPECT_TRUE(f.rows().isEmpty());
    EXPECT_FALSE(f.supplierLocked());
    // What went back no longer counts as returnable (the supplier stays chosen).
    EXPECT_EQ(f.supplierId, u"sup1"_s);
    f.search(u"بنادول"_s);
    // puC's 2 are left out because sup1 is still chosen after the save.
    EXPECT_EQ(f.groups().first().available, 5); // (5 - 2) + (3 - 1)
}

// puD bought بنادول on two lines: 4 (expiring 2026) and 6 (expiring 2027).
class TwoLinesOfOneItem : public PurchaseReturnFormTest
{
protected:
    void SetUp() override
    {
        // Writes the three purchases that puD is then put in front of.
        PurchaseReturnFormTest::SetUp();
        List purchases = db().accReadAll(AccountingDB::kPurchases());
        // Both lines have the same item and cost, so beyond quantity and expiry only the line
        // index tells them apart.
        purchases.prepend(rec(R"({"id":"puD","pharmacyId":"ph1","date":"2026-03-14T09:00:00.000Z","supplierId":"sup1",)"
                              R"("supplierName":"شركة الشفاء","invoiceNo":"D-4","items":[)"
                              R"({"stockId":"s1","name":"بنادول","barcode":"111","qty":4,"unitCost":10,"expiryDate":"2026-09-01"},)"
                              R"({"stockId":"s1","name":"بنادول","barcode":"111","qty":6,"unitCost":10,"expiryDate":"2027-09-01"}],)"
                              R"("totalAmount":100,"paidAmount":100})"));
        db().accWriteAll(AccountingDB::kPurchases(), purchases);
    }
    // The options of puD as "line:remaining".
    static QString optionsOfD(PurchaseReturnForm &f)
    {
        // Besides building the text this leaves the item picked in the form, and some tests call
        // it just for that. A line with nothing left is not among the options, so it is missing
        // from the text.
        f.search(u"بنادول"_s);
        if (f.groups().isEmpty() || !f.pick(f.groups().first()).ok)
            return u"none"_s;
        QStringList out;
        for (const PurchaseReturnForm::Option &o : f.picked()->options)
            if (o.purchase.value(u"id"_s) == Value(u"puD"_s))
                out << QString::number(o.lineIndex) + u':' + js::jsStr(acc::jn(o.remaining));
        return out.join(u' ');
    }
};

struct LineCase
{
    const char *name;
    const char *earlier; // items of an earlier return against puD, JSON
    const char *options; // what puD then offers
};

class LineLimits : public TwoLinesOfOneItem, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(LineLimits, EachLineHasItsOwnLimit)
{
    Record earlier = rec(R"({"pharmacyId":"ph1","purchaseId":"puD","totalAmount":0})");
    // The items come from the case as JSON, so each case decides whether the earlier return names
    // its purchase line.
    earlier.insert(u"items"_s, json(GetParam().earlier));
    db().addPurchaseReturn(earlier);
    PurchaseReturnForm f(kPid);
    EXPECT_EQ(optionsOfD(f), s(GetParam().options));
}

// Without a purchaseLine the 3 returned come off both lines: 4 - 3 = 1 and 6 - 3 = 3. With a line
// given, only that line shrinks, as in 6 - 2 = 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineLimits,
    ::testing::Values(
        // Line 0 went back whole; line 1 still offers all of its 6.
        LineCase{"returned_line_leaves_the_other_whole",
                 R"([{"stockId":"s1","name":"بنادول","qty":4,"purchaseId":"puD","purchaseLine":0}])", "1:6"},
        LineCase{"part_of_the_second_line", R"([{"stockId":"s1","name":"بنادول","qty":2,"purchaseId":"puD","purchaseLine":1}])",
                 "0:4 1:4"},
        // An older return without its line counts against the item's lines
        // of that purchase, as it always did.
        LineCase{"older_return_without_a_line", R"([{"stockId":"s1","name":"بنادول","qty":3,"purchaseId":"puD"}])",
                 "0:1 1:3"}),
    vamlor::test::CaseName());

TEST_F(TwoLinesOfOneItem, RowsRecordTheirLineAndKeepToIt)
{
    PurchaseReturnForm f(kPid);
    optionsOfD(f);
    // The position among the options is not the line index, since options of other purchases stand
    // in the same list. -1 marks that none was found.
    int second = -1;
    for (int i = 0; i < f.picked()->options.size(); ++i)
        if (f.picked()->options[i].purchase.value(u"id"_s) == Value(u"puD"_s) && f.picked()->options[i].lineIndex == 1)
            second = i;
    ASSERT_GE(second, 0);
    f.selectOption(second);
    f.qtyText = u"9"_s;
    // The limit is the line's own 6, not the 10 bought on both lines. The refusal keeps the pick,
    // so only the quantity is corrected before the next try.
    EXPECT_EQ(f.addEntry().message, u"الكمية أكبر من المتاح للإرجاع من هذه الفاتورة (6)"_s);
    f.qtyText = u"6"_s;
    ASSERT_TRUE(f.addEntry().ok);
    ASSERT_TRUE(f.save().ok);
    const Record item = db().getPurchaseReturns(kPid).first().toMap().value(u"items"_s).toArray().first().toMap();
    EXPECT_EQ(item.value(u"purchaseLine"_s), Value(1));
    // The second line is used up and disappears; the first keeps its whole 4, which shows that the
    // saved line index is what later limits are counted by.
    EXPECT_EQ(optionsOfD(f), u"0:4"_s);
}

// A purchase deleted after its line was picked: its goods already left stock
// with the deletion, so the return is refused and nothing moves.
TEST_F(TwoLinesOfOneItem, ReturnAgainstADeletedPurchaseIsRefusedAtSave)
{
    PurchaseReturnForm f(kPid);
    optionsOfD(f);
    for (int i = 0; i < f.picked()->options.size(); ++i)
        if (f.picked()->options[i].purchase.value(u"id"_s) == Value(u"puD"_s))
            f.selectOption(i);
    ASSERT_TRUE(f.addEntry().ok);
    db().deletePurchase(Value(u"puD"_s));
    // Measured after the deletion, which changes stock itself. Taken earlier, the comparison after
    // save() would mix the two effects.
    const double held = js::pf(db().findById(AccountingDB::kStock(), Value(u"s1"_s))->value(u"qty"_s));
    const qsizetype journal = db().accReadAll(AccountingDB::kJournal()).size();
    const PurchaseReturnForm::Outcome out = f.save();
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, u"فاتورة الشراء #D-4 حُذفت — لا يمكن تسجيل مرتجع عليها"_s);
    EXPECT_TRUE(db().getPurchaseReturns(kPid).isEmpty());
    EXPECT_EQ(js::pf(db().findById(AccountingDB::kStock(), Value(u"s1"_s))->value(u"qty"_s)), held);
    EXPECT_EQ(db().accReadAll(AccountingDB::kJournal()).size(), journal);
    EXPECT_EQ(f.rows().size(), 1); // kept for the user to remove
}

TEST_F(PurchaseReturnFormTest, DateRuleNowForTodayElseLocalNoon)
{
    // The expected values put the present at 15 March 2026, 10:00 local time. Today, an empty text
    // and an unreadable one all give that moment; another day gives its noon.
    EXPECT_EQ(PurchaseReturnForm::returnMoment(u"2026-03-15"_s), localIso(2026, 3, 15, 10));
    EXPECT_EQ(PurchaseReturnForm::returnMoment({}), localIso(2026, 3, 15, 10));
    EXPECT_EQ(PurchaseReturnForm::returnMoment(u"xx"_s), localIso(2026, 3, 15, 10));
    // Shown back as the day picked on either side of UTC.
    EXPECT_EQ(PurchaseReturnForm::returnMoment(u"2026-03-12"_s), localIso(2026, 3, 12, 12));
}

TEST_F(PurchaseReturnFormTest, DateComparatorTreatsUnreadableDatesAsEqual)
{
    const Value a(u"2026-03-01"_s), b(u"2026-03-02"_s), bad(u"?"_s);
    // Descending order: a positive result puts the earlier date after the later one. If either
    // date cannot be read the result is 0, so the comparison expresses no preference.
    EXPECT_EQ(PurchaseReturnForm::cmpDesc(a, b), 1);
    EXPECT_EQ(PurchaseReturnForm::cmpDesc(b, a), -1);
    EXPECT_EQ(PurchaseReturnForm::cmpDesc(a, a), 0);
    EXPECT_EQ(PurchaseReturnForm::cmpDesc(bad, a), 0);
}

TEST_F(PurchaseReturnFormTest, LogNumbersStayWithTheirReturnUnderSearch)
{
    // The three returns share an invoice number and differ only by supplier, so a search can
    // single out one or match all.
    for (const char *name : {"مستودع النور", "شركة الشفاء", "مورد ثالث"}) {
        Record r = rec(R"({"pharmacyId":"ph1","items":[],"totalAmount":0,"invoiceNo":"Q-1"})");
        r.insert(u"supplierName"_s, s(name));
        db().addPurchaseReturn(r);
    }
    PurchaseReturnForm f(kPid);
    Record params;
    params.insert(u"q"_s, u"الشفاء"_s);
    const models::ListPage page = f.fetchLog(params);
    ASSERT_EQ(page.items.size(), 1);
    // The number is 2 because this return was the second one added, although it is the only row
    // the search leaves. Numbering the filtered page would give 1.
    EXPECT_EQ(PurchaseReturnForm::logRowOf(page.items.first()).number, u"2"_s);
    params.insert(u"q"_s, u"q-1"_s);
    // The invoice number is stored as "Q-1" and found with "q-1", so letter case does not matter.
    EXPECT_EQ(f.fetchLog(params).items.size(), 3);
}

// A return's log row: what an older return left out shows a dash, the
// amount to the cent.
TEST_F(PurchaseReturnFormTest, LogRowShowsADashForWhatAReturnLeftOut)
{
    db().addPurchaseReturn(rec(R"({"pharmacyId":"ph1","items":[{"name":"أ"},{"name":"ب"}],"totalAmount":12.5,)"
                               R"("invoiceNo":"Q-7","supplierName":"مستودع","reason":"تلف"})"));
    // Each field is odd in its own way: items is no list and counts as 0, the total is a text and
    // still shows as 3.00, an invoice number of 0 counts as none, and reason is absent.
    db().addPurchaseReturn(rec(R"({"pharmacyId":"ph1","items":"x","totalAmount":"3","invoiceNo":0,)"
                               R"("supplierName":null})"));
    const models::ListPage page = PurchaseReturnForm(kPid).fetchLog(Record());
    ASSERT_EQ(page.items.size(), 2);
    // Newest first.
    const PurchaseReturnForm::LogRow bare = PurchaseReturnForm::logRowOf(page.items.at(0));
    const PurchaseReturnForm::LogRow full = PurchaseReturnForm::logRowOf(page.items.at(1));
    // The page runs newest first while numbers run from the oldest, so the second row on the page
    // has number 1.
    EXPECT_EQ(QStringList({full.number, full.supplier, full.invoice, full.items, full.amount, full.reason}),
              QStringList({u"1"_s, u"مستودع"_s, u"#Q-7"_s, u"2"_s, u"12.50 ل.س"_s, u"تلف"_s}));
    EXPECT_EQ(QStringList({bare.number, bare.supplier, bare.invoice, bare.items, bare.amount, bare.reason}),
              QStringList({u"2"_s, u"—"_s, u"—"_s, u"0"_s, u"3.00 ل.س"_s, u"—"_s}));
}

} // namespace
} // namespace vamlor::test::purchasing
