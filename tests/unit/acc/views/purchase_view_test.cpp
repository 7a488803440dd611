/*
 * Checks how purchases, their lines and their returns are read where a field may be missing, junk
 * or stored under an older key. Tables of stored values run through a view one row at a time, and
 * extra fields are inserted into the record when a reader looks at two keys. The recurring
 * question is whether a value counts as none, which makes the reader fall back, or as a value that
 * happens to be zero or unreadable.
 */
#include "acc/views/purchase_view.h"

#include "one_field_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vamlor::acc {
namespace {

using namespace Qt::StringLiterals;

using test::one;

struct CostCase
{
    const char *name;
    js::Value unitCost;
    js::Value unitPrice;
    double cost;
};

// Lines of older versions kept the cost under unitPrice: it counts only
// where unitCost holds nothing, and a stored 0 cost stays 0.
TEST(PurchaseLineView, UnitCostFallsBackToTheOldKeyOnlyWhenNoneIsStored)
{
    // The fallback depends on whether a cost is stored, not on whether it can be read. With a
    // price of 3 beside it, a null cost gives 3, but a cost of 0 or "abc" gives 0. The text " 2.5
    // " shows that surrounding spaces are ignored.
    const CostCase cases[] = {
        {"cost only", js::Value(4.5), js::jsUndefined(), 4.5},
        {"old line", js::jsUndefined(), js::Value(3), 3},
        {"null cost", js::Value(nullptr), js::Value(3), 3},
        {"zero cost", js::Value(0), js::Value(3), 0},
        {"text cost", js::Value(u" 2.5 "_s), js::Value(3), 2.5},
        {"junk cost", js::Value(u"abc"_s), js::Value(3), 0},
        {"neither", js::jsUndefined(), js::jsUndefined(), 0},
    };
    for (const CostCase &c : cases) {
        SCOPED_TRACE(c.name);
        js::Record r = one(PurchaseLineView::kUnitCost, c.unitCost);
        if (!c.unitPrice.isUndefined())
            r.insert(PurchaseLineView::kUnitPrice, c.unitPrice);
        EXPECT_EQ(PurchaseLineView(r).unitCost(), c.cost);
    }
}

struct NoCase
{
    const char *name;
    js::Value invoiceNo;
    QString shortNo;
};

TEST(PurchaseView, ShortNoIsTheInvoiceNumberElseTheIdsLastFour)
{
    // Empty text, zero, null and a missing key all count as no invoice number, and then the id
    // "p-123456789" is cut to its last four characters, "6789".
    const NoCase cases[] = {
        {"invoice number", js::Value(u"F-12"_s), u"F-12"_s},
        {"numeric invoice number", js::Value(77), u"77"_s},
        {"empty invoice number", js::Value(u""_s), u"6789"_s},
        {"zero", js::Value(0), u"6789"_s},
        {"null", js::Value(nullptr), u"6789"_s},
        {"absent", js::jsUndefined(), u"6789"_s},
    };
    for (const NoCase &c : cases) {
        SCOPED_TRACE(c.name);
        js::Record r = one(PurchaseView::kInvoiceNo, c.invoiceNo);
        r.insert(PurchaseView::kId, u"p-123456789"_s);
        EXPECT_EQ(PurchaseView(r).shortNo(), c.shortNo);
    }
    // An id shorter than four characters is shown whole, and a numeric id is turned into text
    // first.
    EXPECT_EQ(PurchaseView(one(PurchaseView::kId, 42)).shortNo(), u"42"_s);
}

TEST(PurchaseView, ExchangeRateIsNoneOnlyWhenNotStored)
{
    EXPECT_FALSE(PurchaseView(js::Record()).exchangeRate());
    EXPECT_FALSE(PurchaseView(one(PurchaseView::kExchangeRate, js::Value(nullptr))).exchangeRate());
    EXPECT_EQ(PurchaseView(one(PurchaseView::kExchangeRate, u"13000 SYP"_s)).exchangeRate(), 13000);
    // Junk is stored, so the optional is filled, but it holds NaN. Callers must therefore check
    // the number as well as the optional before they calculate with it.
    const std::optional<double> junk = PurchaseView(one(PurchaseView::kExchangeRate, u"x"_s)).exchangeRate();
    // ASSERT stops the test here when the optional is empty, so the next line does not dereference
    // nothing.
    ASSERT_TRUE(junk);
    EXPECT_TRUE(std::isnan(*junk));
}

struct LineCase
{
    const char *name;
    js::Value value;
    std::optional<int> line;
};

TEST(PurchaseReturnItemView, PurchaseLineIsAWholeNumberFromZero)
{
    // A line is accepted only as a whole, non-negative number. The double 2.0 passes as 2, while
    // 1.5 is refused and not rounded, and the text "2" is not parsed. The 1e7 row shows that there
    // is also an upper limit, although that value would fit an int.
    const LineCase cases[] = {
        {"absent", js::jsUndefined(), std::nullopt}, {"null", js::Value(nullptr), std::nullopt},
        {"zero", js::Value(0), 0},                   {"integer", js::Value(3), 3},
        {"whole double", js::Value(2.0), 2},         {"fraction", js::Value(1.5), std::nullopt},
        {"negative", js::Value(-1), std::nullopt},   {"text", js::Value(u"2"_s), std::nullopt},
        {"huge", js::Value(1e7), std::nullopt},
        {"nan", js::Value(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PurchaseReturnItemView(one(PurchaseReturnItemView::kPurchaseLine, c.value)).purchaseLine(),
                  c.line);
    }
}

TEST(PurchaseReturnView, ANamelessSupplierCountsThroughThePurchase)
{
    EXPECT_TRUE(PurchaseReturnView(js::Record()).countsThroughPurchase());
    EXPECT_TRUE(PurchaseReturnView(one(PurchaseReturnView::kSupplierId, nullptr)).countsThroughPurchase());
    EXPECT_TRUE(PurchaseReturnView(one(PurchaseReturnView::kSupplierId, u""_s)).countsThroughPurchase());
    // An id of 0 still names a supplier, so a plain truth test would be wrong here; null, empty
    // text and a missing id do not.
    EXPECT_FALSE(PurchaseReturnView(one(PurchaseReturnView::kSupplierId, 0)).countsThroughPurchase());
    EXPECT_FALSE(PurchaseReturnView(one(PurchaseReturnView::kSupplierId, u"s1"_s)).countsThroughPurchase());
}

} // namespace
} // namespace vamlor::acc
