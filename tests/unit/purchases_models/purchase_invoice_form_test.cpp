/*
 * Pins down the purchase invoice form from typing a line to storing the purchase. Text goes into
 * the entry line, addEntry() checks it and either appends it to the table or merges it with a
 * matching line, totals() follows the table, and save() writes the purchase with its effect on
 * stock and supplier balance. Tables of cases cover the rules that depend on input, single tests
 * the sequences. The draft tests depend on order: a form writes no draft until a restore call has
 * run, and a save must win over a draft write still under way.
 */
#include "purchasing_fixture.h"

#include "core/js/js_dates.h"
#include "core/js/json.h"
#include "models/purchases/purchase_invoice_form.h"

namespace vamlor::test::purchasing {
namespace {

using models::InvoiceLine;
using models::PurchaseInvoiceForm;
using Field = InvoiceLine::Field;
using Focus = PurchaseInvoiceForm::Focus;

class PurchaseInvoiceFormTest : public PurchasingTest
{
protected:
    // Fills the entry bar: name, qty, gift, price, expiry, batch, item data.
    static void type(PurchaseInvoiceForm &f, const QString &name, const QString &qty, const QString &price,
                     const QString &gift = u"0"_s, const QString &expiry = {}, const QString &batch = {},
                     const char *data = "{}")
    {
        // Fetched anew on each call, because addEntry() replaces the entry line and a pointer kept
        // from before would no longer be the one the form reads.
        InvoiceLine *e = f.entry();
        e->setText(Field::Name, name);
        e->setText(Field::Qty, qty);
        e->setText(Field::Price, price);
        e->setText(Field::Gift, gift);
        e->setText(Field::Expiry, expiry);
        e->setText(Field::Batch, batch);
        e->setData(rec(data));
    }
    // Joins each line as name|qty|gift|price|expiry|batch, so one comparison checks six texts in
    // their order; an empty expiry and batch leave two bars at the end.
    static QStringList lineTexts(const PurchaseInvoiceForm &f)
    {
        QStringList out;
        for (const InvoiceLine *l : f.lines())
            out.append(l->name() + u'|' + l->qty() + u'|' + l->gift() + u'|' + l->price() + u'|' + l->expiry() +
                       u'|' + l->batch());
        return out;
    }
};

// ---- merge rule ----------------------------------------------------------------

struct MergeCase
{
    const char *label;
    const char *firstData;
    const char *firstName;
    const char *secondData;
    const char *secondName;
    const char *secondExpiry;
    const char *secondBatch;
    // Expected outcome for the second line; false means the table ends up with two lines.
    bool merges;
};

class InvoiceMergeTable : public PurchaseInvoiceFormTest, public ::testing::WithParamInterface<MergeCase>
{
};

// Adds one line with 2 units, 1 gift and price 10, then a second with 3 units, 1 gift and price
// 12. A merge therefore has to show quantity 5, gift 2 and price 12.00, which tells adding up
// apart from replacing.
TEST_P(InvoiceMergeTable, SameItemExpiryAndBatchMergeOtherwiseANewLine)
{
    const MergeCase &c = GetParam();
    PurchaseInvoiceForm f(kPid);
    type(f, s(c.firstName), u"2"_s, u"10"_s, u"1"_s, u"2027-01-01"_s, u"L1"_s, c.firstData);
    ASSERT_TRUE(f.addEntry().ok);
    type(f, s(c.secondName), u"3"_s, u"12"_s, u"1"_s, s(c.secondExpiry), s(c.secondBatch), c.secondData);
    const PurchaseInvoiceForm::Outcome out = f.addEntry();
    ASSERT_TRUE(out.ok);
    if (c.merges) {
        ASSERT_EQ(f.lines().size(), 1) << c.label;
        // Quantities and gifts add up; the new price replaces the old.
        EXPECT_EQ(lineTexts(f).first(), js::jsTrim(s(c.firstName)) + u"|5|2|12.00|2027-01-01|L1"_s) << c.label;
        // The message quotes the name just typed, while the merged line keeps the name of the
        // first one, so the two can differ when an id made the match.
        EXPECT_EQ(out.message, u"زيدت كمية \""_s + js::jsTrim(s(c.secondName)) + u"\" في الفاتورة"_s);
    } else {
        EXPECT_EQ(f.lines().size(), 2) << c.label;
        EXPECT_TRUE(out.message.isEmpty());
    }
}

// The cases show what identifies an item: a stock id, a catalogue id or, for lines with neither,
// the trimmed name. An id outweighs the name, so "أ" and "ب" with the same stockId merge, while a
// line with an id and one without stay apart in either order, even under one name. Expiry and
// batch have to match as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvoiceMergeTable,
    ::testing::Values(
        MergeCase{"same stock item", R"({"stockId":"s1"})", "بنادول", R"({"stockId":"s1"})", "بنادول",
                  "2027-01-01", "L1", true},
        MergeCase{"stock id number equals its text", R"({"stockId":"12"})", "أ", R"({"stockId":12})", "ب",
                  "2027-01-01", "L1", true},
        MergeCase{"batch compared trimmed", R"({"stockId":"s1"})", "أ", R"({"stockId":"s1"})", "أ",
                  "2027-01-01", " L1 ", true},
        MergeCase{"other expiry", R"({"stockId":"s1"})", "أ", R"({"stockId":"s1"})", "أ", "2027-02-01", "L1",
                  false},
        MergeCase{"other batch", R"({"stockId":"s1"})", "أ", R"({"stockId":"s1"})", "أ", "2027-01-01", "L2",
                  false},
        MergeCase{"same catalogue material", R"({"materialId":"m9"})", "أ", R"({"materialId":"m9"})", "ب",
                  "2027-01-01", "L1", true},
        MergeCase{"free text of the same trimmed name", "{}", "شاش طبي", "{}", "  شاش طبي ", "2027-01-01", "L1",
                  true},
        MergeCase{"free text, letter case counts", "{}", "Gauze", "{}", "gauze", "2027-01-01", "L1", false},
        MergeCase{"free text never merges into a picked item", R"({"stockId":"s1"})", "شاش", "{}", "شاش",
                  "2027-01-01", "L1", false},
        MergeCase{"picked item never merges into free text", "{}", "شاش", R"({"stockId":"s1"})", "شاش",
                  "2027-01-01", "L1", false}));

// ---- entry checks ------------------------------------------------------------

struct EntryRefusal
{
    const char *name;
    const char *qty;
    const char *price;
    const char *gift;
    const char *message;
    // Input the page should return to. The price and gift refusals below expect Focus::None, so
    // for them the message is the only hint.
    Focus focus;
};

class InvoiceEntryRefusals : public PurchaseInvoiceFormTest, public ::testing::WithParamInterface<EntryRefusal>
{
};

TEST_P(InvoiceEntryRefusals, RefusedWithItsMessageAndNothingAdded)
{
    const EntryRefusal &c = GetParam();
    PurchaseInvoiceForm f(kPid);
    type(f, s(c.name), s(c.qty), s(c.price), s(c.gift));
    const PurchaseInvoiceForm::Outcome out = f.addEntry();
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, s(c.message));
    EXPECT_EQ(out.focus, c.focus);
    EXPECT_TRUE(f.lines().isEmpty());
    EXPECT_EQ(f.entry()->name(), s(c.name)); // the entry is kept for correction
}

// The cases also fix the order of the checks: "-1e400" is both negative and out of range and gets
// the invalid number message, so the range is tested before the sign. An empty quantity reads as 0
// and gets the zero message. 1e13 is finite and still refused, so quantity and price have an upper
// limit well below what a double can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvoiceEntryRefusals,
    ::testing::Values(
        EntryRefusal{"  ", "1", "5", "0", "امسح باركود الصنف أو اكتب اسمه أولاً", Focus::Item},
        EntryRefusal{"أ", "0", "5", "0", "الكمية يجب أن تكون أكبر من صفر", Focus::Qty},
        EntryRefusal{"أ", "", "5", "0", "الكمية يجب أن تكون أكبر من صفر", Focus::Qty},
        EntryRefusal{"أ", "Infinity", "5", "0", "القيمة المدخلة ليست رقمًا صالحًا", Focus::Qty},
        EntryRefusal{"أ", "1e308", "5", "0", "القيمة المدخلة ليست رقمًا صالحًا", Focus::Qty},
        EntryRefusal{"أ", "1e13", "5", "0", "القيمة المدخلة ليست رقمًا صالحًا", Focus::Qty},
        EntryRefusal{"أ", "1", "1e308", "0", "القيمة المدخلة ليست رقمًا صالحًا", Focus::None},
        EntryRefusal{"أ", "1", "1e13", "0", "القيمة المدخلة ليست رقمًا صالحًا", Focus::None},
        EntryRefusal{"أ", "1", "-1e400", "0", "القيمة المدخلة ليست رقمًا صالحًا", Focus::None},
        EntryRefusal{"أ", "1", "-1", "0", "سعر الشراء والهدية لا يمكن أن يكونا سالبين", Focus::None},
        EntryRefusal{"أ", "1", "5", "-1", "سعر الشراء والهدية لا يمكن أن يكونا سالبين", Focus::None},
        EntryRefusal{"أ", "1", "1e999", "0", "القيمة المدخلة ليست رقمًا صالحًا", Focus::None},
        EntryRefusal{"أ", "1", "5", "-Infinity", "القيمة المدخلة ليست رقمًا صالحًا", Focus::None}));

TEST_F(PurchaseInvoiceFormTest, AddedLineShowsWholeQuantitiesAndTwoDecimalPrices)
{
    PurchaseInvoiceForm f(kPid);
    // Adding the line trims name and batch, turns 3.0 into 3 and 7.5 into 7.50. The key x has a
    // value but is no item-data key, so it must vanish along with the empty barcode.
    type(f, u" سيتامول "_s, u"3.0"_s, u"7.5"_s, u"1"_s, {}, u" LOT9 "_s, R"({"stockId":"s1","barcode":"","x":1})");
    ASSERT_TRUE(f.addEntry().ok);
    EXPECT_EQ(lineTexts(f), QStringList{u"سيتامول|3|1|7.50||LOT9"_s});
    // Only the item-data keys with a value are carried.
    EXPECT_EQ(js::toJson(f.lines().first()->data()), QByteArray(R"({"stockId":"s1"})"));
    EXPECT_TRUE(f.entry()->name().isEmpty());
}

TEST_F(PurchaseInvoiceFormTest, EachAddedLineHandsTheEntryBarAFreshLine)
{
    PurchaseInvoiceForm f(kPid);
    QList<InvoiceLine *> entries{f.entry()};
    QObject::connect(&f, &PurchaseInvoiceForm::entryReplaced, [&] { entries.append(f.entry()); });
    type(f, u"أ"_s, u"1"_s, u"1"_s);
    ASSERT_TRUE(f.addEntry().ok);
    type(f, u"أ"_s, u"1"_s, u"1"_s);
    ASSERT_TRUE(f.addEntry().ok); // merged
    // The first entry plus one replacement for each addEntry(). The merged add counts too,
    // although it leaves the table at one line.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_NE(entries[1], entries[0]);
    EXPECT_NE(entries[2], entries[1]);
    EXPECT_EQ(entries.last(), f.entry());
}

// ---- totals --------------------------------------------------------------------

struct TotalsCase
{
    QList<std::pair<const char *, const char *>> lines; // qty, price
    const char *gift;
    double total;
    // Two-decimal text of the VAT already contained in the total, which is total × 15 / 115: 115
    // gives 15.00, and 350 gives 45.652, shown as 45.65.
    const char *vat;
};

class InvoiceTotalsTable : public PurchaseInvoiceFormTest, public ::testing::WithParamInterface<TotalsCase>
{
};

TEST_P(InvoiceTotalsTable, TotalIsQuantityTimesPriceAndVatIsTheContainedFifteenPercent)
{
    const TotalsCase &c = GetParam();
    PurchaseInvoiceForm f(kPid);
    int n = 0;
    for (const auto &[qty, price] : c.lines) {
        // Each line is added with valid texts and edited afterwards, since addEntry() would refuse
        // "abc" or "Infinity". The running number keeps the names distinct; equal free-text names
        // would merge and break the count.
        type(f, u"صنف "_s + QString::number(++n), u"1"_s, u"1"_s, s(c.gift));
        ASSERT_TRUE(f.addEntry().ok);
        f.lines().last()->setText(Field::Qty, s(qty));
        f.lines().last()->setText(Field::Price, s(price));
    }
    const PurchaseInvoiceForm::Totals t = f.totals();
    // A line with an unreadable text still counts as a line while adding 0: "abc" × 100 and 2 × 10
    // give a count of 2 and a total of 20.
    EXPECT_EQ(t.count, c.lines.size());
    EXPECT_DOUBLE_EQ(t.total, c.total);
    EXPECT_EQ(js::fmt(Value(t.vat)), s(c.vat));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvoiceTotalsTable,
    ::testing::Values(TotalsCase{{{"10", "11.5"}}, "0", 115, "15.00"},
                      // The gift is free: it adds nothing to the total.
                      TotalsCase{{{"10", "11.5"}}, "5", 115, "15.00"},
                      TotalsCase{{{"2", "100"}, {"3", "50"}}, "0", 350, "45.65"},
                      // An unreadable or infinite text counts as 0 while typing.
                      TotalsCase{{{"abc", "100"}, {"2", "10"}}, "0", 20, "2.61"},
                      TotalsCase{{{"Infinity", "100"}, {"1", "23"}}, "0", 23, "3.00"},
                      TotalsCase{{}, "0", 0, "0.00"}));

TEST_F(PurchaseInvoiceFormTest, APurchaseLineHasNoDiscountSoADiscountTextChangesNothing)
{
    // The purchase invoice prices each line net; a discount text that a
    // shared line may carry is neither counted nor stored.
    PurchaseInvoiceForm f(kPid);
    f.setSupplierId(u"sup1"_s);
    type(f, u"أ"_s, u"10"_s, u"11.5"_s);
    ASSERT_TRUE(f.addEntry().ok);
    // Set on the table line itself, as type() fills in no discount. If it were counted, the total
    // of 10 × 11.5 would fall below 115.
    f.lines().first()->setText(Field::Discount, u"20"_s);
    EXPECT_DOUBLE_EQ(f.totals().total, 115);
    const std::optional<Record> record = f.buildRecord(nullptr);
    ASSERT_TRUE(record);
    EXPECT_EQ(js::jsStr(record->value(u"totalAmount"_s)), u"115"_s);
    EXPECT_FALSE(record->value(u"items"_s).toArray().first().toMap().contains(u"discount"_s));
}

TEST_F(PurchaseInvoiceFormTest, LineTotalsAndTheTotalAreStoredInCents)
{
    PurchaseInvoiceForm f(kPid);
    f.setSupplierId(u"sup1"_s);
    type(f, u"أ"_s, u"3"_s, u"33"_s);
    ASSERT_TRUE(f.addEntry().ok);
    type(f, u"ب"_s, u"1"_s, u"1"_s);
    ASSERT_TRUE(f.addEntry().ok);
    // Prices typed in the table keep their digits.
    f.lines().at(0)->setText(Field::Price, u"33.333"_s); // 99.999
    // 1.005 has no exact binary form and its double lies slightly below the decimal value, so
    // plain rounding would give 1.00. The stored line total must still be 1.01.
    f.lines().at(1)->setText(Field::Price, u"1.005"_s);
    const std::optional<Record> record = f.buildRecord(nullptr);
    ASSERT_TRUE(record);
    const List items = record->value(u"items"_s).toArray();
    EXPECT_EQ(items.at(0).toMap().value(u"lineTotal"_s), Value(100));
    EXPECT_EQ(items.at(1).toMap().value(u"lineTotal"_s), Value(1.01));
    // The total is the sum of the rounded line totals, 100 + 1.01. Rounding only the raw sum,
    // 99.999 + 1.005 = 101.004, would give 101 and no longer agree with the items stored beside
    // it.
    EXPECT_EQ(record->value(u"totalAmount"_s), Value(101.01));
}

TEST_F(PurchaseInvoiceFormTest, OneTableEditUpdatesTheTotals)
{
    PurchaseInvoiceForm f(kPid);
    type(f, u"أ"_s, u"2"_s, u"10"_s);
    ASSERT_TRUE(f.addEntry().ok);
    int changes = 0;
    // Connected after the add, so the counter sees the table edit alone. One edit has to give
    // exactly one signal, with the totals already up to date when read afterwards.
    QObject::connect(&f, &PurchaseInvoiceForm::changed, [&] { ++changes; });
    f.lines().first()->setText(Field::Qty, u"5"_s);
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(f.totals().total, 50);
}

// ---- sale price and date rules ---------------------------------------------------

struct SaleCase
{
    // Item data as JSON; its materialType and refSalePrice decide whether the cost plays a part in
    // the sale price.
    const char *data;
    double cost;
    double sale;
};

class InvoiceSalePriceTable : public PurchaseInvoiceFormTest, public ::testing::WithParamInterface<SaleCase>
{
};

TEST_P(InvoiceSalePriceTable, CatalogueDrugKeepsItsReferencePriceElseCostPlusThirtyPercent)
{
    const SaleCase &c = GetParam();
    EXPECT_DOUBLE_EQ(PurchaseInvoiceForm::unitSaleOf(rec(c.data), c.cost), c.sale) << c.data;
}

// A reference price counts only with the material type "drug"; the cosmetic's 900 is passed over.
// A 0 is a real price and is kept, and the text "2600" is read as a number. A missing, empty or
// infinite price falls back to cost × 1.3, so 1000 gives 1300 and 200 gives 260.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvoiceSalePriceTable,
    ::testing::Values(SaleCase{R"({"materialType":"drug","refSalePrice":2500})", 1000, 2500},
                      SaleCase{R"({"materialType":"drug","refSalePrice":"2600"})", 1000, 2600},
                      SaleCase{R"({"materialType":"drug","refSalePrice":0})", 1000, 0},
                      SaleCase{R"({"materialType":"drug","refSalePrice":""})", 1000, 1300},
                      SaleCase{R"({"materialType":"drug"})", 1000, 1300},
                      SaleCase{R"({"materialType":"cosmetic","refSalePrice":900})", 1000, 1300},
                      SaleCase{R"({"refSalePrice":900})", 200, 260},
                      SaleCase{R"({"materialType":"drug","refSalePrice":"Infinity"})", 100, 130}));

TEST_F(PurchaseInvoiceFormTest, DateRuleNoonLocalForAnotherDayNowForTodayOrNone)
{
    // The fixed clock stands at 15 March 2026, 10:00 local; this runs under
    // two time zones (one ahead of UTC, one behind).
    const QString now = localIso(2026, 3, 15, 10, 0);
    EXPECT_EQ(PurchaseInvoiceForm::invoiceMoment({}), now);
    EXPECT_EQ(PurchaseInvoiceForm::invoiceMoment(u"2026-03-15"_s), now);
    // Midnight would sit on the edge of the day, where a conversion between local time and UTC
    // easily slips to the neighbouring date; noon leaves room on both sides.
    EXPECT_EQ(PurchaseInvoiceForm::invoiceMoment(u"2026-03-10"_s), localIso(2026, 3, 10, 12, 0));
    // Shown back on the same local day in either zone.
    EXPECT_EQ(js::dateISO(Value(PurchaseInvoiceForm::invoiceMoment(u"2026-03-10"_s))), u"2026-03-10"_s);
    // A text that cannot be read as a date falls back to the present moment, just like an empty
    // one, instead of producing an invalid timestamp.
    EXPECT_EQ(PurchaseInvoiceForm::invoiceMoment(u"غير تاريخ"_s), now);
}

// ---- save ------------------------------------------------------------------------

TEST_F(PurchaseInvoiceFormTest, SaveStoresOnePurchaseRaisesStockAndTheSupplierBalance)
{
    PurchaseInvoiceForm f(kPid);
    f.setSupplierId(u"sup1"_s);
    f.setMethod(u"آجل"_s);
    f.setDate(u"2026-03-10"_s);
    type(f, u"بنادول"_s, u"10"_s, u"100"_s, u"1"_s, u"2027-05-01"_s, u"B7"_s,
         R"({"materialId":"m1","materialType":"drug","refSalePrice":150})");
    ASSERT_TRUE(f.addEntry().ok);
    // A pending entry is added before saving.
    type(f, u"شاش"_s, u"2"_s, u"25"_s);
    const PurchaseInvoiceForm::Outcome out = f.save();
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(out.message, u"تم حفظ فاتورة الشراء"_s);

    const List purchases = db().getPurchases(kPid);
    ASSERT_EQ(purchases.size(), 1);
    Record p = purchases.first().toMap();
    // Taken out before the comparison, so this test fixes neither the id nor the two currency
    // fields.
    for (const char *k : {"id", "exchangeRate", "pegToUSD"})
        p.remove(QString::fromLatin1(k));
    // The amounts trace back to the two lines: 10 × 100 = 1000 and 2 × 25 = 50 make 1050, with the
    // gift unit adding nothing. The drug takes its reference price 150 as unitSale, the free-text
    // item 25 × 1.3 = 32.5. This method pays nothing now, so paidAmount is 0 and the full 1050
    // becomes supplier debt. Comparing the JSON text also fixes the key order and which absent
    // values are null and which are empty strings.
    EXPECT_EQ(js::toJson(p),
              QByteArray(R"({"pharmacyId":"ph1","date":")") + localIso(2026, 3, 10, 12).toUtf8() +
                  QByteArray(R"(","supplierId":"sup1","supplierName":"شركة الشفاء","invoiceNo":null,"items":[)"
                             R"({"stockId":null,"materialId":"m1","materialType":"drug","barcode":"","manufacturer":"",)"
                             R"("strength":"","form":"","name":"بنادول","qty":10,"giftQty":1,"unitCost":100,)"
                             R"("unitSale":150,"expiryDate":"2027-05-01","batchNo":"B7","lineTotal":1000},)"
                             R"({"stockId":null,"materialId":null,"materialType":null,"barcode":"","manufacturer":"",)"
                             R"("strength":"","form":"","name":"شاش","qty":2,"giftQty":0,"unitCost":25,"unitSale":32.5,)"
                             R"("expiryDate":"","batchNo":"","lineTotal":50}],"totalAmount":1050,"paidAmount":0,)"
                             R"("paymentStatus":"آجل","paymentMethod":"آجل"})"));
    // Stock takes the paid quantity and the gift; the supplier is owed the total.
    EXPECT_DOUBLE_EQ(js::pf(stockNamed(u"بنادول"_s)->value(u"qty"_s)), 11);
    EXPECT_DOUBLE_EQ(db().supplierOwedAmount(kPid, Value(u"sup1"_s)), 1050);
    // Table, number and date go; supplier and method stay for the next invoice.
    EXPECT_TRUE(f.lines().isEmpty());
    EXPECT_TRUE(f.date().isEmpty());
    EXPECT_EQ(f.supplierId(), u"sup1"_s);
    EXPECT_EQ(f.method(), u"آجل"_s);
}

TEST_F(PurchaseInvoiceFormTest, CashAndTransferArePaidInFullAndKeepTheirMethod)
{
    for (const QString &method : {u"نقدي"_s, u"تحويل بنكي"_s}) {
        PurchaseInvoiceForm f(kPid);
        f.setSupplierId(u"sup2"_s);
        f.setMethod(method);
        f.setInvoiceNo(u"A-1"_s);
        type(f, u"أ"_s, u"4"_s, u"2.5"_s);
        // There is no addEntry() before this, so save() has to take the only line from the entry
        // bar. 4 × 2.5 gives the 10 expected as paid in full.
        ASSERT_TRUE(f.save().ok);
        // Relies on the newest purchase coming first: in the second pass two are stored, and the
        // method check below would fail on the older one.
        const Record p = db().getPurchases(kPid).first().toMap();
        EXPECT_EQ(js::jsStr(p.value(u"paidAmount"_s)), u"10"_s);
        EXPECT_EQ(p.value(u"paymentStatus"_s).toString(), u"مدفوع"_s);
        EXPECT_EQ(p.value(u"paymentMethod"_s).toString(), method);
        EXPECT_EQ(p.value(u"invoiceNo"_s).toString(), u"A-1"_s);
    }
}

TEST_F(PurchaseInvoiceFormTest, SaveRefusalsStoreNothing)
{
    {
        // The pending entry is valid, so only the missing supplier can cause this refusal.
        PurchaseInvoiceForm f(kPid);
        type(f, u"أ"_s, u"1"_s, u"1"_s);
        EXPECT_EQ(f.save().message, u"اختر مورّدًا"_s);
    }
    {
        // A supplier deleted meanwhile counts as none chosen.
        PurchaseInvoiceForm f(kPid);
        // Chosen while the supplier still exists and deleted afterwards, so save() has to look it
        // up again instead of relying on the id the form holds.
        f.setSupplierId(u"sup2"_s);
        db().deleteSupplier(Value(u"sup2"_s));
        type(f, u"أ"_s, u"1"_s, u"1"_s);
        EXPECT_EQ(f.save().message, u"اختر مورّدًا"_s);
    }
    {
        // Another pharmacy's supplier is no supplier of this one.
        PurchaseInvoiceForm f(kPid);
        f.setSupplierId(u"supX"_s);
        type(f, u"أ"_s, u"1"_s, u"1"_s);
        EXPECT_EQ(f.save().message, u"اختر مورّدًا"_s);
    }
    {
        PurchaseInvoiceForm f(kPid);
        f.setSupplierId(u"sup1"_s);
        // An untouched entry bar is not an invalid pending entry; if it were treated as one, the
        // message here would ask for the item name instead.
        EXPECT_EQ(f.save().message, u"أضف صنفًا واحدًا على الأقل"_s);
    }
    {
        // An invalid pending entry shows its own refusal.
        PurchaseInvoiceForm f(kPid);
        f.setSupplierId(u"sup1"_s);
        type(f, u"أ"_s, u"0"_s, u"1"_s);
        const PurchaseInvoiceForm::Outcome out = f.save();
        EXPECT_EQ(out.message, u"الكمية يجب أن تكون أكبر من صفر"_s);
        EXPECT_EQ(out.focus, Focus::Qty);
    }
    // One check after all the blocks is enough, since they work on the same database and a
    // purchase stored by one of them would still be there.
    EXPECT_TRUE(db().getPurchases(kPid).isEmpty());
}

struct BadLineCase
{
    // Field of the second line that is overwritten once the line has been added with valid texts.
    Field field;
    const char *text;
    const char *message;
};

class InvoiceUnsavableLines : public PurchaseInvoiceFormTest, public ::testing::WithParamInterface<BadLineCase>
{
};

TEST_P(InvoiceUnsavableLines, ALineEditedIntoAnUnusableValueIsPointedOutNotDropped)
{
    const BadLineCase &c = GetParam();
    PurchaseInvoiceForm f(kPid);
    f.setSupplierId(u"sup1"_s);
    type(f, u"أ"_s, u"1"_s, u"5"_s);
    ASSERT_TRUE(f.addEntry().ok);
    type(f, u"ب"_s, u"1"_s, u"5"_s);
    ASSERT_TRUE(f.addEntry().ok);
    // Editing a table line does not go through the checks of addEntry(), so save() has to check
    // the lines again. The first line stays valid, which shows that the refusal points at the
    // right one.
    f.lines()[1]->setText(c.field, s(c.text));
    const PurchaseInvoiceForm::Outcome out = f.save();
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, s(c.message));
    EXPECT_EQ(out.focus, Focus::Line);
    EXPECT_EQ(out.line, 1);
    EXPECT_EQ(f.lines().size(), 2);
    EXPECT_TRUE(db().getPurchases(kPid).isEmpty());
}

// "abc" reads as 0 and so gets the zero message, whereas an infinite gift gets the invalid number
// message. The totals accept such a quantity as 0 while the user is typing; saving is where it
// gets refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvoiceUnsavableLines,
    ::testing::Values(BadLineCase{Field::Qty, "0", "السطر 2: الكمية يجب أن تكون أكبر من صفر"},
                      BadLineCase{Field::Qty, "abc", "السطر 2: الكمية يجب أن تكون أكبر من صفر"},
                      BadLineCase{Field::Name, " ", "السطر 2: امسح باركود الصنف أو اكتب اسمه أولاً"},
                      BadLineCase{Field::Price, "-3", "السطر 2: سعر الشراء والهدية لا يمكن أن يكونا سالبين"},
                      BadLineCase{Field::Gift, "Infinity", "السطر 2: القيمة المدخلة ليست رقمًا صالحًا"}));

TEST_F(PurchaseInvoiceFormTest, ClearKeepsTheHeaderAndAsksFirstOnlyWithLines)
{
    PurchaseInvoiceForm f(kPid);
    f.setSupplierId(u"sup1"_s);
    f.setInvoiceNo(u"X"_s);
    f.setDate(u"2026-03-01"_s);
    f.setMethod(u"تحويل بنكي"_s);
    // Header fields alone call for no question, because clear() keeps them and nothing would be
    // lost.
    EXPECT_FALSE(f.clearNeedsConfirm());
    type(f, u"أ"_s, u"1"_s, u"5"_s);
    ASSERT_TRUE(f.addEntry().ok);
    EXPECT_TRUE(f.clearNeedsConfirm());
    f.clear();
    EXPECT_TRUE(f.lines().isEmpty());
    EXPECT_EQ(f.supplierId() + f.invoiceNo() + f.date() + f.method(), u"sup1X2026-03-01تحويل بنكي"_s);
}

// ---- draft -----------------------------------------------------------------------

TEST_F(PurchaseInvoiceFormTest, DraftComesBackIntoAFreshInvoice)
{
    {
        PurchaseInvoiceForm f(kPid);
        f.setDraftDelayMs(0);
        // Stands for a finished read that found no draft. Without it the form would hold back its
        // writes and the block would leave nothing to restore.
        ASSERT_EQ(f.restoreDraftText(std::nullopt), 0);
        f.setSupplierId(u"sup2"_s);
        f.setMethod(u"آجل"_s);
        f.setDate(u"2026-03-02"_s);
        type(f, u"أ"_s, u"2"_s, u"5"_s, u"1"_s, u"2027-01-01"_s, u"L"_s,
             R"({"stockId":"s1","materialType":"drug","refSalePrice":0,"materialId":44})");
        ASSERT_TRUE(f.addEntry().ok);
        type(f, u"ب"_s, u"3"_s, u"7"_s);
        ASSERT_TRUE(f.addEntry().ok);
        type(f, u"ج"_s, u"1"_s, u"9"_s);
        ASSERT_TRUE(f.addEntry().ok);
        f.lines()[2]->setText(Field::Qty, u"1.50"_s); // texts stay as typed
        f.setInvoiceNo(u"INV-9"_s);
        // Lets the zero-delay write run while the form still exists, so the stored text does not
        // depend on what happens when it is destroyed.
        spin();
    }
    const std::optional<QString> stored = storedDraft();
    ASSERT_TRUE(stored);
    PurchaseInvoiceForm g(kPid);
    // Reads the text from the preferences itself, unlike restoreDraftText(), which is handed the
    // text; both report the number of lines restored.
    const Settled<int> restored = settle(g.restoreDraft());
    ASSERT_TRUE(restored.ok());
    EXPECT_EQ(*restored.value, 3);
    EXPECT_EQ(PurchaseInvoiceForm::restoredToast(3), u"استُعيدت فاتورة الشراء غير المحفوظة (3 صنف)"_s);
    // The prices were formatted when the lines were added, the third quantity was edited after
    // that. Restoring must not format anything again, so 1.50 stays 1.50.
    EXPECT_EQ(lineTexts(g), (QStringList{u"أ|2|1|5.00|2027-01-01|L"_s, u"ب|3|0|7.00||"_s, u"ج|1.50|0|9.00||"_s}));
    // A reference price of 0 and a numeric catalogue id keep their JSON type.
    EXPECT_EQ(js::toJson(g.lines().first()->data()),
              QByteArray(R"({"stockId":"s1","materialId":44,"materialType":"drug","refSalePrice":0})"));
    EXPECT_EQ(g.supplierId() + u'|' + g.invoiceNo() + u'|' + g.date() + u'|' + g.method(),
              u"sup2|INV-9|2026-03-02|آجل"_s);
}

struct DamagedDraft
{
    const char *label;
    const char *text;
};

class InvoiceDamagedDrafts : public PurchaseInvoiceFormTest, public ::testing::WithParamInterface<DamagedDraft>
{
};

TEST_P(InvoiceDamagedDrafts, IsIgnoredAndReplacedByTheNextChange)
{
    const DamagedDraft &c = GetParam();
    PurchaseInvoiceForm f(kPid);
    f.setDraftDelayMs(0);
    // A damaged text restores 0 lines but still counts as a finished read. If draftReady() stayed
    // false, the form would go on holding back its writes and later work would have no draft.
    EXPECT_EQ(f.restoreDraftText(s(c.text)), 0) << c.label;
    EXPECT_TRUE(f.lines().isEmpty());
    EXPECT_TRUE(f.draftReady());
    type(f, u"جديد"_s, u"1"_s, u"1"_s);
    ASSERT_TRUE(f.addEntry().ok);
    spin();
    EXPECT_TRUE(storedDraft()->contains(u"جديد"_s)) << c.label;
}

// One bad line discards the whole draft: in "a line not a map" the first line is valid, yet none
// is restored. A draft with a supplier but an empty list gives 0 as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvoiceDamagedDrafts,
    ::testing::Values(DamagedDraft{"not JSON", "{lines:"}, DamagedDraft{"an array", "[1,2]"},
                      DamagedDraft{"lines not a list", R"({"lines":{"a":1}})"},
                      DamagedDraft{"a line not a map", R"({"lines":[{"name":"أ"},7]})"},
                      DamagedDraft{"data not a map", R"({"lines":[{"name":"أ","data":"x"}]})"},
                      DamagedDraft{"no lines", R"({"supplierId":"sup1","lines":[]})"}));

TEST_F(PurchaseInvoiceFormTest, DraftRestoreDefaultsAndHeaderRules)
{
    PurchaseInvoiceForm f(kPid);
    // A supplier that is gone, an unknown method, lines with missing or null texts.
    EXPECT_EQ(f.restoreDraftText(s(R"({"supplierId":"gone","invoiceNo":7,"method":"بطاقة",)"
                                   R"("lines":[{"name":"أ"},{"qty":null,"gift":2,"cost":"3","data":null}]})")),
              2);
    // A missing or null quantity becomes 1, a missing gift 0 and a missing cost 0.00. Values that
    // are present are taken over as texts without formatting: the number 2 becomes "2" and the
    // cost "3" stays "3", not 3.00. A line without a name is kept with an empty one.
    EXPECT_EQ(lineTexts(f), (QStringList{u"أ|1|0|0.00||"_s, u"|1|2|3||"_s}));
    // Header values are checked against the present state: a supplier that no longer exists is
    // emptied, and a method the form does not know becomes cash. The number 7 is accepted as the
    // text "7".
    EXPECT_EQ(f.supplierId(), QString());
    EXPECT_EQ(f.invoiceNo(), u"7"_s);
    EXPECT_EQ(f.method(), u"نقدي"_s);
}

TEST_F(PurchaseInvoiceFormTest, EachPharmacyHasItsOwnDraft)
{
    prefs_.waitForWrites();
    (void)prefs_.write(PurchaseInvoiceForm::draftKey(Value(u"ph2"_s)),
                       s(R"({"supplierId":"supX","lines":[{"name":"صيدلية أخرى"}]})"));
    PurchaseInvoiceForm mine(kPid);
    // The other pharmacy's draft must not show up here; the pharmacy id is part of the storage
    // key, so the two forms read different entries.
    EXPECT_EQ(*settle(mine.restoreDraft()).value, 0);
    EXPECT_TRUE(mine.lines().isEmpty());
    PurchaseInvoiceForm theirs(Value(u"ph2"_s));
    EXPECT_EQ(*settle(theirs.restoreDraft()).value, 1);
    EXPECT_EQ(PurchaseInvoiceForm::draftKey(kPid), u"zr_purchase_draft_ph1"_s);
}

TEST_F(PurchaseInvoiceFormTest, NothingIsWrittenBeforeTheStoredDraftWasRead)
{
    (void)prefs_.write(PurchaseInvoiceForm::draftKey(kPid), s(R"({"lines":[{"name":"محفوظ"}]})"));
    PurchaseInvoiceForm f(kPid);
    f.setDraftDelayMs(0);
    // With no delay this change would be written in the next turn of the event loop, but the form
    // has not run a restore. Writing now would replace the stored line before it could be brought
    // back.
    f.setInvoiceNo(u"X"_s);
    spin();
    EXPECT_TRUE(storedDraft()->contains(u"محفوظ"_s));
}

TEST_F(PurchaseInvoiceFormTest, RemovingTheLastLineOrClearingDeletesTheDraft)
{
    PurchaseInvoiceForm f(kPid);
    f.setDraftDelayMs(0);
    f.restoreDraftText(std::nullopt);
    type(f, u"أ"_s, u"1"_s, u"1"_s);
    ASSERT_TRUE(f.addEntry().ok);
    spin();
    ASSERT_TRUE(storedDraft());
    // With no lines left the stored text has to be removed, not replaced by a draft with an empty
    // list.
    f.removeLine(0);
    spin();
    EXPECT_FALSE(storedDraft());
    // A second draft is needed for clear() to delete, and storing it also shows that the form
    // keeps writing after an earlier draft was removed.
    type(f, u"أ"_s, u"1"_s, u"1"_s);
    ASSERT_TRUE(f.addEntry().ok);
    spin();
    ASSERT_TRUE(storedDraft());
    f.clear();
    spin();
    EXPECT_FALSE(storedDraft());
}

TEST_F(PurchaseInvoiceFormTest, ALateDraftSaveNeverBringsBackASavedInvoice)
{
    PurchaseInvoiceForm f(kPid);
    // Leaves the write pending long enough for save() to come first, yet lets it fall due within
    // the wait further down.
    f.setDraftDelayMs(50);
    f.restoreDraftText(std::nullopt);
    f.setSupplierId(u"sup1"_s);
    type(f, u"أ"_s, u"1"_s, u"1"_s);
    ASSERT_TRUE(f.addEntry().ok);
    f.lines().first()->setText(Field::Qty, u"2"_s); // a draft write is now pending
    ASSERT_TRUE(f.draftPending());
    ASSERT_TRUE(f.save().ok);
    // The page clears the invoice number after the save, as its input does.
    f.setInvoiceNo(QString());
    // The wait outlasts the 50 ms delay, so both the write pending before the save and one set off
    // by the number change would have run by now.
    spin(120);
    // A write still on its way would not be seen by the check below, so the preferences have to
    // settle first.
    prefs_.waitForWrites();
    EXPECT_FALSE(storedDraft());
    // A new page reading the preferences now finds nothing to restore.
    PurchaseInvoiceForm g(kPid);
    EXPECT_EQ(*settle(g.restoreDraft()).value, 0);
    EXPECT_EQ(db().getPurchases(kPid).size(), 1);
}

TEST_F(PurchaseInvoiceFormTest, ADraftTextStillBeingMadeWhenTheInvoiceIsSavedIsDropped)
{
    PurchaseInvoiceForm f(kPid);
    f.restoreDraftText(std::nullopt);
    f.setSupplierId(u"sup1"_s);
    // The numbered names keep the lines from merging, so the worker gets a text of fifty lines to
    // build.
    for (int i = 0; i < 50; ++i) {
        type(f, u"صنف "_s + QString::number(i), u"1"_s, u"1"_s);
        ASSERT_TRUE(f.addEntry().ok);
    }
    f.writeDraftNow(); // its text is made on a worker thread
    ASSERT_TRUE(f.draftWriting());
    // Saves while the text is still being built. The result arrives afterwards and must be
    // dropped, or the saved invoice would come back as a draft and could be stored a second time.
    ASSERT_TRUE(f.save().ok);
    spin();
    prefs_.waitForWrites();
    EXPECT_FALSE(f.draftWriting());
    EXPECT_FALSE(storedDraft());
}

TEST_F(PurchaseInvoiceFormTest, ADraftReadFinishingAfterASaveIsNotRestored)
{
    (void)prefs_.write(PurchaseInvoiceForm::draftKey(kPid), s(R"({"lines":[{"name":"قديم","qty":"1"}]})"));
    PurchaseInvoiceForm f(kPid);
    f.setSupplierId(u"sup1"_s);
    type(f, u"أ"_s, u"1"_s, u"1"_s);
    // Saved before any restore call, as when the user is quicker than the read of the preferences.
    ASSERT_TRUE(f.save().ok);
    // Hands over what is stored only now, as a slow read would. The form is empty after the save
    // and may look ready to be filled, but it must take no lines from an older draft.
    EXPECT_EQ(f.restoreDraftText(storedDraft()), 0);
    EXPECT_TRUE(f.lines().isEmpty());
}

TEST_F(PurchaseInvoiceFormTest, PendingDraftIsWrittenWhenThePageCloses)
{
    {
        PurchaseInvoiceForm f(kPid);
        // Ten seconds, far longer than this block takes, so the draft checked below can only come
        // from the form being destroyed and not from its timer.
        f.setDraftDelayMs(10000);
        f.restoreDraftText(std::nullopt);
        type(f, u"أ"_s, u"1"_s, u"1"_s);
        ASSERT_TRUE(f.addEntry().ok);
        ASSERT_TRUE(f.draftPending());
    }
    EXPECT_TRUE(storedDraft());
}

} // namespace
} // namespace vamlor::test::purchasing
