/*
 * Runs a table of refused store operations through one parameterized test, against books that
 * already hold stock, sales, purchases, returns and an open till. For each case the fixture seeds
 * the store, takes a JSON snapshot, runs the case's callable and takes a second snapshot. The
 * callable receives the ids that the seed collected, since those exist only once the seed has run.
 * A case passes when the text it returns equals the expected message, the two snapshots match and
 * the commit callback was not called. The expected figures in the messages follow from the seeded
 * quantities and totals, so a change to the seed can break cases far below it.
 */
#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "support/acc_store_test.h"
#include "support/printers.h"

#include <QHash>

#include <gtest/gtest.h>

#include <functional>

// Every operation a user can be refused answers with the refusal and its
// message, and a refusal writes nothing: after it every collection, the
// settings and the counters are exactly as before, and the store tells no
// change.

namespace vamlor::test::refusals {
namespace {

using acc::AccountingDB;
using acc::OpResult;
using accstore::db;
using accstore::json;
using accstore::localMs;
using accstore::rec;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

// Has to equal the pharmacyId written as 7 in the seeded rows, because the calls that take a
// pharmacy id look for those rows through it.
const Value kPid{7};

// What the books hold: every collection and both maps, as JSON text.
QHash<QString, QByteArray> books()
{
    // Keyed by collection key and filled from the collection table, so a collection added to that
    // table is compared without any change here. The values are serialized text, which makes the
    // later comparison exact: a reordered row counts as a change just as an edited field does.
    QHash<QString, QByteArray> out;
    for (const acc::CollectionDef &c : acc::collectionTable()) {
        const QString key(c.key);
        // Maps and row lists have different readers, and isMap picks the right one for the key.
        out.insert(key, c.isMap ? js::toJson(db().readMap(key)) : js::toJson(db().accReadAll(key)));
    }
    return out;
}

// The ids the refusals below need, made by the seed.
struct Seeded
{
    Value sale;          // has a return
    Value purchase;      // has a return to the supplier
    Value session;       // the open till session
    Value saleMovement;  // the takings of a sale in it
    Value resoldReturn;  // its pack was sold again since
    Value soldPurchase;  // part of its goods were sold since
};

// A template because the operations return results with different payload types, while the case
// table needs one return type, QString.
template<typename T>
QString refusalOf(const OpResult<T> &result)
{
    // The marker keeps an accepted operation apart from a refusal with an empty message. Without
    // it, the case that expects an empty text could not tell the two outcomes apart.
    return result ? u"<accepted>"_s : result.msg();
}

// One row of the table: a call to make and the text it must be refused with.
struct RefusalCase
{
    // Keep it unique and made of letters, digits and underscores, as gtest demands of the names of
    // parameterized tests.
    const char *name;
    // Run only after the seed. The table is built before any test body starts, so ids made by the
    // store cannot be written into it and arrive through the argument instead.
    std::function<QString(const Seeded &)> refuse;
    QString message;
};

// Puts the parameter interface under the shared store fixture, so each case can use both the store
// and GetParam().
class Refusals : public accstore::StoreTest<::testing::TestWithParam<RefusalCase>>
{
protected:
    // Fixed arguments give every case the same starting conditions.
    Refusals() : StoreTest(localMs(2026, 3, 15, 10, 0), 4242) {}

    // One pharmacy's books with something of every area.
    Seeded seed()
    {
        Seeded s;
        // The starting point for the stock figures below. Item st1 goes from 5 packs to 4 by the
        // sale, 5 by its return, 15 by the purchase of 10 and 14 by the return to the supplier.
        // The oversized sale expects exactly that 14 in its message.
        db().accWriteAll(AccountingDB::kStock(),
                         List{rec(R"({"id":"st1","pharmacyId":7,"name":"Panadol","qty":5,"looseQty":3,
                                      "unitsPerPack":10,"unitCostPrice":4,"unitSalePrice":6})")});
        // The 40 points are the balance quoted by the redemption case. The seeded sales name no
        // customer.
        db().accWriteAll(AccountingDB::kCustomers(),
                         List{rec(R"({"id":"c1","pharmacyId":7,"name":"سعاد","phone":"0933","loyaltyPoints":40})")});
        db().addNeighbor(rec(R"({"pharmacyId":7,"name":"صيدلية الشفاء"})"));

        // The ids are made by the store, so they are read from the returned record and kept for
        // the cases.
        s.sale = db().addSale(rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","totalAmount":6,"paidAmount":6,
                                      "items":[{"stockId":"st1","name":"Panadol","qty":1,"unitPrice":6}]})"))
                     ->value("id"_L1);
        Record ret = rec(R"({"pharmacyId":7,"totalAmount":6,"items":[{"stockId":"st1","qty":1,"unit":"pack"}]})");
        // The link to the sale is inserted separately because its id is not known when the JSON
        // literal is written. This return is what blocks deletion of the sale.
        ret.insert("saleId"_L1, s.sale);
        db().addSalesReturn(ret);

        s.purchase = db().addPurchase(rec(R"({"pharmacyId":7,"invoiceNo":"F-1","totalAmount":40,"paidAmount":40,
                                              "items":[{"name":"Panadol","qty":10,"unitCost":4}]})"))
                         ->value("id"_L1);
        Record back = rec(R"({"pharmacyId":7,"totalAmount":4,"items":[{"stockId":"st1","qty":1}]})");
        // Ties a return worth 4 to the purchase worth 40, leaving 36 that can still be returned.
        // The purchase cases rely on both the 4.00 and the 36.00.
        back.insert("purchaseId"_L1, s.purchase);
        db().addPurchaseReturn(back);

        // The current rows are read back first, so that writing the whole list with st2 in front
        // keeps st1 as the earlier operations left it.
        List stock = db().accReadAll(AccountingDB::kStock());
        stock.prepend(rec(R"({"id":"st2","pharmacyId":7,"name":"Zinc","qty":1,"unitCostPrice":2})"));
        db().accWriteAll(AccountingDB::kStock(), stock);
        // Item st2 goes from 1 pack to 0 with this sale, back to 1 with the return and to 0 again
        // with the second sale. Nothing is then left on the shelf for an edit that shrinks the
        // return.
        const Value zincSale = db().addSale(rec(R"({"pharmacyId":7,"totalAmount":3,"paidAmount":3,
                                                    "items":[{"stockId":"st2","qty":1,"unitPrice":3}]})"))
                                   ->value("id"_L1);
        Record zincBack = rec(R"({"pharmacyId":7,"totalAmount":3,"items":[{"stockId":"st2","qty":1,"unit":"pack"}]})");
        zincBack.insert("saleId"_L1, zincSale);
        s.resoldReturn = db().addSalesReturn(zincBack).value("id"_L1);
        db().addSale(rec(R"({"pharmacyId":7,"totalAmount":3,"paidAmount":3,
                             "items":[{"stockId":"st2","qty":1,"unitPrice":3}]})"));
        s.soldPurchase = db().addPurchase(rec(R"({"pharmacyId":7,"invoiceNo":"F-2","totalAmount":10,"paidAmount":10,
                                                  "items":[{"name":"Iron","qty":2,"unitCost":5}]})"))
                             ->value("id"_L1);
        // The purchase line gave only a name, so the stock row it made has an id unknown here and
        // is looked up by name.
        Record iron = db().findStockByNameOrBarcode(kPid, u"Iron"_s, QString()).value();
        // The quantity is lowered directly rather than through a sale: 2 came in and 1 remains,
        // the two figures the deletion message must quote.
        iron.insert("qty"_L1, 1);
        db().accReplace(AccountingDB::kStock(), iron);

        // Left open on purpose, since the second-session case is refused only while this one is
        // open.
        s.session = db().openTillSession(rec(R"({"pharmacyId":7,"openingBalance":100})"))->value("id"_L1);
        // The source "sale" marks the movement as a sale's takings, which the movement edit case
        // depends on.
        s.saleMovement =
            db().addTillMovement(s.session, rec(R"({"type":"in","amount":6,"source":"sale","saleId":"x"})"))
                ->value("id"_L1);
        return s;
    }
};

TEST_P(Refusals, GiveTheirMessageAndChangeNothing)
{
    // The order matters here: seed first, snapshot next, callback last. The seed commits changes
    // of its own, and these must be neither counted as notices nor taken for differences.
    const Seeded seeded = seed();
    const QHash<QString, QByteArray> before = books();
    int notices = 0;
    // The lambda refers to a local counter, so it must be detached before this function returns;
    // the line after the operation does so.
    db().onCommitted = [&notices](const acc::BooksChange &) { ++notices; };
    const QString message = GetParam().refuse(seeded);
    db().onCommitted = nullptr;

    EXPECT_EQ(message, GetParam().message);
    const QHash<QString, QByteArray> after = books();
    // These checks do not stop at the first failure, so one run names each collection that a
    // refusal altered.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(notices, 0);
}

// Shared by the sale and purchase cases with a negative payment. Both constants stand above the
// table so that they are initialized before it uses them.
const QString kUnbalanced = AccountingDB::unbalancedPostingMessage();
const QString kNoItem = u"الصنف غير موجود"_s;

// Where a record could be refused for several reasons, its other fields are kept valid so that the
// message points to one rule. Loose units are asked for by the 1000, while st1 holds 14 packs of
// 10 and 3 loose, 143 in all. The blank item name is a single space, so whitespace has to count as
// no name.
INSTANTIATE_TEST_SUITE_P(
    Store, Refusals,
    ::testing::Values(
        // stock
        RefusalCase{"item_without_a_name",
                    [](const Seeded &) { return refusalOf(db().addStockItem(rec(R"({"pharmacyId":7,"name":" "})"))); },
                    AccountingDB::nameRequiredMessage()},
        RefusalCase{"loose_units_of_an_unknown_item",
                    [](const Seeded &) { return refusalOf(db().deductLooseUnits(kPid, u"none"_s, {}, 1)); }, kNoItem},
        RefusalCase{"more_loose_units_than_held",
                    [](const Seeded &) { return refusalOf(db().deductLooseUnits(kPid, u"st1"_s, {}, 1000)); },
                    u"الكمية الفردية (فرط) المتوفرة غير كافية"_s},
        RefusalCase{"loose_units_back_to_an_unknown_item",
                    [](const Seeded &) { return refusalOf(db().restockLooseUnits(kPid, u"none"_s, {}, 1)); }, kNoItem},
        RefusalCase{"write_off_of_an_unknown_item",
                    [](const Seeded &) { return refusalOf(db().writeOffStock(kPid, u"none"_s, 1)); }, kNoItem},
        RefusalCase{"write_off_of_nothing",
                    [](const Seeded &) { return refusalOf(db().writeOffStock(kPid, u"st1"_s, 0, {}, 0)); },
                    u"الكمية المطلوب إتلافها غير متاحة في المخزون"_s},
        // sales and returns
        RefusalCase{"credit_sale_without_a_customer",
                    [](const Seeded &) {
                        // Nothing of the 6 is paid and no customerId is given, so the remainder
                        // would be a debt with nobody to owe it.
                        return refusalOf(db().addSale(rec(R"({"pharmacyId":7,"totalAmount":6,"paidAmount":0,
                            "items":[{"stockId":"st1","qty":1}]})")));
                    },
                    u"البيع الآجل يتطلب اختيار عميل مسجَّل — لا يمكن تسجيل دين على \"عميل نقدي\". اختر العميل أولاً"_s},
        RefusalCase{"sale_beyond_the_stock",
                    [](const Seeded &) {
                        // Asks for 50 packs against the 14 left by the seed. It is paid in full,
                        // which keeps the credit rule out of the way.
                        return refusalOf(db().addSale(rec(R"({"pharmacyId":7,"totalAmount":6,"paidAmount":6,
                            "items":[{"stockId":"st1","name":"Panadol","qty":50}]})")));
                    },
                    u"الكمية المطلوبة من \"Panadol\" (50) أكبر من المتوفر فعليًا (14)"_s},
        RefusalCase{"sale_paid_below_zero",
                    [](const Seeded &) {
                        // Names customer c1 because a payment of -1 on 6 leaves an unpaid part,
                        // and without a customer the credit rule could answer instead of the
                        // posting rule.
                        return refusalOf(db().addSale(rec(R"({"pharmacyId":7,"customerId":"c1","totalAmount":6,
                            "paidAmount":-1,"items":[{"stockId":"st1","qty":1}]})")));
                    },
                    kUnbalanced},
        RefusalCase{"edit_of_an_unknown_sale",
                    [](const Seeded &) { return refusalOf(db().updateSale(u"sl-none"_s, rec(R"({"note":"x"})"))); },
                    AccountingDB::saleGoneMessage()},
        RefusalCase{"sale_edited_to_pay_below_zero",
                    [](const Seeded &s) { return refusalOf(db().updateSale(s.sale, rec(R"({"paidAmount":-1})"))); },
                    kUnbalanced},
        RefusalCase{"deletion_of_a_sale_with_returns",
                    [](const Seeded &s) { return refusalOf(db().deleteSale(s.sale)); },
                    u"لا يمكن حذف هذه الفاتورة — توجد مرتجعات مسجَّلة عليها، وحذفها يعيد البضاعة المرتجعة إلى المخزون مرة ثانية."_s},
        RefusalCase{"return_edit_taking_back_packs_sold_again",
                    [](const Seeded &s) {
                        // Cutting the returned quantity from 1 to 0 means taking 1 pack out of
                        // stock again, but the second sale left 0. Those are the two numbers in
                        // the message.
                        return refusalOf(db().updateSalesReturn(
                            s.resoldReturn, rec(R"({"totalAmount":0,"items":[{"stockId":"st2","qty":0,"unit":"pack"}]})")));
                    },
                    u"العلب المتوفرة من \"Zinc\" غير كافية لإخراج ما نقص من المرتجع (المطلوب 1، المتوفر 0)"_s},
        RefusalCase{"edit_of_an_unknown_return",
                    [](const Seeded &) {
                        return refusalOf(db().updateSalesReturn(u"rs-none"_s, rec(R"({"totalAmount":1})")));
                    },
                    AccountingDB::returnGoneMessage()},
        // purchases
        RefusalCase{"purchase_paid_below_zero",
                    [](const Seeded &) {
                        // Brufen is not in the seeded stock, so a stock row created before the
                        // refusal would show up in the snapshot comparison.
                        return refusalOf(db().addPurchase(rec(R"({"pharmacyId":7,"totalAmount":40,"paidAmount":-1,
                            "items":[{"name":"Brufen","qty":1,"unitCost":40}]})")));
                    },
                    kUnbalanced},
        RefusalCase{"edit_of_an_unknown_purchase",
                    [](const Seeded &) { return refusalOf(db().updatePurchase(u"pu-none"_s, Record())); },
                    AccountingDB::purchaseGoneMessage()},
        RefusalCase{"deletion_of_a_purchase_with_returns",
                    [](const Seeded &s) { return refusalOf(db().deletePurchase(s.purchase)); },
                    AccountingDB::purchaseHasReturnsMessage()},
        RefusalCase{"deletion_of_a_purchase_whose_goods_were_sold",
                    [](const Seeded &s) { return refusalOf(db().deletePurchase(s.soldPurchase)); },
                    AccountingDB::purchaseGoodsGoneMessage() + u" \"Iron\" (الوارد 2، المتوفر 1)"_s},
        RefusalCase{"purchase_edited_below_its_returns",
                    [](const Seeded &s) {
                        // One cent under the 4.00 already returned to the supplier, the nearest
                        // amount that must be refused.
                        return refusalOf(db().updatePurchase(s.purchase, rec(R"({"totalAmount":3.99})")));
                    },
                    u"الإجمالي لا يمكن أن يقل عمّا رُدّ للمورّد في مرتجعات هذه الفاتورة (4.00 ل.س)"_s},
        RefusalCase{"return_against_a_deleted_purchase",
                    [](const Seeded &) {
                        // The seed makes no purchase with this id. The expected text shows the id
                        // without its "pu-" prefix, and not the invoice number F-0 carried by the
                        // item.
                        return refusalOf(db().addPurchaseReturn(rec(R"({"pharmacyId":7,"purchaseId":"pu-gone",
                            "totalAmount":4,"items":[{"stockId":"st1","qty":1,"invoiceNo":"F-0"}]})")));
                    },
                    u"فاتورة الشراء #gone حُذفت — لا يمكن تسجيل مرتجع عليها"_s},
        RefusalCase{"return_beyond_what_the_purchase_has_left",
                    [](const Seeded &s) {
                        // The total of 40 exceeds the 36 left after the first return of 4. The 10
                        // packs are within the 14 in stock, so the stock level is not what refuses
                        // it.
                        Record back = rec(R"({"pharmacyId":7,"totalAmount":40,"items":[{"stockId":"st1","qty":10}]})");
                        back.insert("purchaseId"_L1, s.purchase);
                        return refusalOf(db().addPurchaseReturn(back));
                    },
                    u"المرتجع أكبر ممّا بقي من إجمالي فاتورة الشراء #F-1 بعد مرتجعاتها (36.00 ل.س)"_s},
        // till
        RefusalCase{"second_open_session",
                    [](const Seeded &) { return refusalOf(db().openTillSession(rec(R"({"pharmacyId":7})"))); },
                    AccountingDB::alreadyOpenMessage()},
        RefusalCase{"movement_of_an_unknown_session",
                    [](const Seeded &) {
                        return refusalOf(db().addTillMovement(u"till-none"_s, rec(R"({"type":"in","amount":1})")));
                    },
                    AccountingDB::openFirstMessage()},
        RefusalCase{"close_of_an_unknown_session",
                    [](const Seeded &) { return refusalOf(db().closeTillSession(u"till-none"_s, 1, Value())); },
                    AccountingDB::sessionChangedMessage()},
        RefusalCase{"edit_of_a_sales_takings",
                    [](const Seeded &s) {
                        // Uses the real session and movement ids, so the refusal comes from the
                        // movement belonging to a sale and not from a failed lookup.
                        return refusalOf(db().updateTillMovement(s.session, s.saleMovement, rec(R"({"amount":1})")));
                    },
                    AccountingDB::saleMovementMessage()},
        RefusalCase{"removal_of_an_unknown_movement",
                    [](const Seeded &s) { return refusalOf(db().removeTillMovement(s.session, u"mv-none"_s)); },
                    QString()},
        // preparations and neighbours
        RefusalCase{"batch_of_an_unknown_formula",
                    [](const Seeded &) { return refusalOf(db().produceBatch(kPid, u"f-none"_s, Record())); },
                    u"التركيبة غير موجودة"_s},
        RefusalCase{"nothing_to_send_to_a_neighbour",
                    [](const Seeded &) {
                        // The only row asks for 500 packs where 14 are held, so no row is left to
                        // send and the whole call is refused.
                        return refusalOf(
                            db().sendToNeighbor(kPid, u"nb"_s, json(R"([{"stockId":"st1","qty":500}])").toArray()));
                    },
                    u"لم يُحدَّد أي صنف صالح للإرسال (تحقّق من الكمية المتاحة)"_s},
        RefusalCase{"nothing_back_from_a_neighbour",
                    [](const Seeded &) {
                        // The only row has a quantity but no stockId, so it names nothing that
                        // could come back.
                        return refusalOf(db().returnFromNeighbor(kPid, u"nb"_s, json(R"([{"qty":1}])").toArray()));
                    },
                    u"لم يُحدَّد أي صنف صالح للإرجاع"_s},
        RefusalCase{"neighbour_cash_of_nothing",
                    [](const Seeded &) { return refusalOf(db().settleNeighborCash(kPid, u"nb"_s, Value(), 0)); },
                    u"أدخل مبلغًا صحيحًا"_s},
        // expenses and vouchers
        RefusalCase{"expense_below_a_cent",
                    [](const Seeded &) { return refusalOf(db().addExpense(rec(R"({"pharmacyId":7,"amount":0.004})"))); },
                    u"أدخل مبلغًا صحيحًا"_s},
        RefusalCase{"receipt_voucher_below_a_cent",
                    [](const Seeded &) {
                        // 0.004 is above zero but rounds to 0.00 at two decimals, so a plain test
                        // for a positive amount would let it through. The expense case uses the
                        // same figure.
                        return refusalOf(db().addReceiptVoucher(rec(R"({"pharmacyId":7,"amountSYP":0.004})")));
                    },
                    u"أدخل مبلغًا صحيحًا"_s},
        RefusalCase{"payment_voucher_of_nothing",
                    [](const Seeded &) {
                        // Exactly zero, next to the tiny amount above. In the cases that follow,
                        // 41 points is one more than the 40 held, and the backup belongs to
                        // pharmacy 8 while the call is made for 7.
                        return refusalOf(db().addPaymentVoucher(rec(R"({"pharmacyId":7,"amountSYP":0})")));
                    },
                    u"أدخل مبلغًا صحيحًا"_s},
        // customers and administration
        RefusalCase{"points_beyond_the_balance",
                    [](const Seeded &) { return refusalOf(db().redeemLoyaltyPoints(kPid, u"c1"_s, 41)); },
                    u"رصيد النقاط غير كافٍ (المتاح: 40)"_s},
        RefusalCase{"points_of_an_unknown_customer",
                    [](const Seeded &) { return refusalOf(db().redeemLoyaltyPoints(kPid, u"c-none"_s, 1)); },
                    u"العميل غير موجود"_s},
        RefusalCase{"rate_of_zero",
                    [](const Seeded &) { return refusalOf(db().recordExchangeRate(kPid, u"manual"_s, 0)); },
                    AccountingDB::badRateMessage()},
        RefusalCase{"backup_of_another_pharmacy",
                    [](const Seeded &) { return refusalOf(db().importBackup(kPid, rec(R"({"pharmacyId":8})"))); },
                    u"هذا الملف يخص صيدلية أخرى — لا يمكن استيراده في هذا الحساب"_s}),
    vamlor::test::CaseName());

} // namespace
} // namespace vamlor::test::refusals
