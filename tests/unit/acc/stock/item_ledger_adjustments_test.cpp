#include "stock_fixture.h"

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
        putStock({R"({"id":"a","pharmacyId":7,"name":"Cream","qty":10,"unitCostPrice":4})"});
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
    EXPECT_TRUE(js::truthy(db().writeOffStock(7, u"a"_s, 3, s("منتهي الصلاحية")).value(u"ok"_s)));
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

} // namespace
