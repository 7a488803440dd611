/*
 * Checks changing many stock prices at once, first as arithmetic and then against the stored
 * items. BulkPrice::newPrice turns a mode, an old price and a value into the rounded new price.
 * BulkPrice::apply takes a list of items, reads the typed value, and either writes the new prices
 * to the store or returns a refusal message. The tests therefore look at both the returned text
 * and the item read back through stockItem(). The items are put in again before each apply test,
 * so no test depends on another's prices.
 */
#include "models/kit/number_reader.h"
#include "stock_models_fixture.h"

#include "models/stock/bulk_price.h"

using namespace vamlor;
using namespace vamlor::test::stockmodels;
using namespace Qt::StringLiterals;
using models::BulkPrice;

namespace {

struct PriceCase
{
    const char *name;
    const char *mode;
    double old;
    double value;
    // Comparing the JSON text also pins the written form: 1650 must not appear as 1650.0 or with a
    // trail of binary digits.
    const char *stored; // JSON of the stored value
};

// Results are cut off at 0 and rounded to two decimals: 999 less 15% is 849.15, and 80 less 150%
// would be -40, so 0. Rounding looks at the binary value: 0.125 is exact, a true tie, and goes up
// to 0.13, while 1.005 is held slightly below the tie and gives 1. The sum 1.1 + 2.2 loses its
// binary tail and is stored as 3.3.
const PriceCase kPriceCases[] = {
    {"PercentUpIsAnInteger", "pct_inc", 1500, 10, "1650"},
    {"PercentDown", "pct_dec", 999, 15, "849.15"},
    {"AmountDownNeverNegative", "amt_dec", 1500, 2000, "0"},
    {"PercentDownBeyondAll", "pct_dec", 80, 150, "0"},
    {"SetRoundsLikeToFixed", "set", 5, 12.345, "12.35"},
    {"TieRoundsAwayFromZero", "set", 5, 0.125, "0.13"},
    {"BinaryBelowTheTie", "set", 5, 1.005, "1"},
    {"SetZero", "set", 5, 0, "0"},
    {"AmountUp", "amt_inc", 1.1, 2.2, "3.3"},
    {"PercentZeroKeeps", "pct_inc", 12.5, 0, "12.5"},
};

class BulkPriceTable : public ::testing::TestWithParam<PriceCase>
{
};

TEST_P(BulkPriceTable, NewPrice)
{
    const PriceCase &c = GetParam();
    const auto price = BulkPrice::newPrice(QString::fromLatin1(c.mode), c.old, c.value);
    // newPrice can return no value, so the case has to stop here before *price is read.
    ASSERT_TRUE(price);
    EXPECT_EQ(QString::fromUtf8(js::toJson(*price)), QString::fromLatin1(c.stored));
}

INSTANTIATE_TEST_SUITE_P(Table, BulkPriceTable, ::testing::ValuesIn(kPriceCases), vamlor::test::CaseName());

class BulkPriceApply : public StockModelsTest
{
protected:
    void SetUp() override
    {
        // GoogleTest calls only the overriding SetUp, so the base's must be called by hand, before
        // any item is put.
        StockModelsTest::SetUp();
        putItems({R"({"id":"d1","pharmacyId":7,"name":"Drug 1","materialType":"drug","unitSalePrice":100,"unitCostPrice":80})",
                  R"({"id":"d2","pharmacyId":7,"name":"Drug 2","materialType":"drug","unitSalePrice":100,"unitCostPrice":80})",
                  R"({"id":"d3","pharmacyId":7,"name":"Drug 3","materialType":"drug","unitSalePrice":100,"unitCostPrice":80})",
                  R"({"id":"f1","pharmacyId":7,"name":"Free 1","unitSalePrice":100,"unitCostPrice":80})",
                  R"({"id":"f2","pharmacyId":7,"name":"Free 2","unitSalePrice":50,"unitCostPrice":40})"});
    }
    // Asks the store at each call, so a second apply within a test starts from current items.
    static List all() { return db().getStock(7); }
};

TEST_F(BulkPriceApply, DrugsKeepTheirSalePrice)
{
    // The two flags choose the sale price and the purchase price, in that order. Exponent notation
    // is accepted: "1e1" is 10, so 100 becomes 110 and 50 becomes 55. Skipped drugs do not make
    // the call fail, they are only counted in its message.
    const auto done = BulkPrice::apply(all(), u"pct_inc"_s, u"1e1"_s, true, false);
    ASSERT_TRUE(done);
    EXPECT_EQ(done.value(), u"تم تحديث الأسعار — تم تجاهل سعر البيع لـ3 صنف دوائي (سعره مرجعي وثابت في كل الصيدليات)"_s);
    EXPECT_EQ(stockItem("d1").value(u"unitSalePrice"_s), Value(100));
    EXPECT_EQ(stockItem("f1").value(u"unitSalePrice"_s), Value(110));
    EXPECT_EQ(stockItem("f2").value(u"unitSalePrice"_s), Value(55));
    // One history entry with the bulk reason per changed price.
    const List history = stockItem("f1").value(u"priceHistory"_s).toArray();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().toMap().value(u"reason"_s), Value(u"تحديث جماعي"_s));
}

TEST_F(BulkPriceApply, PurchasePriceChangesForDrugsToo)
{
    // Only the sale price of a drug is fixed, so all five items count here: the cost goes from 80
    // to 70 and the sale price stays at 100.
    const auto done = BulkPrice::apply(all(), u"amt_dec"_s, u"10"_s, false, true);
    ASSERT_TRUE(done);
    EXPECT_EQ(done.value(), u"تم تحديث أسعار 5 صنف"_s);
    EXPECT_EQ(stockItem("d2").value(u"unitCostPrice"_s), Value(70));
    EXPECT_EQ(stockItem("d2").value(u"unitSalePrice"_s), Value(100));
}

TEST_F(BulkPriceApply, RefusalsChangeNothing)
{
    EXPECT_EQ(BulkPrice::apply(all(), u"set"_s, u"5"_s, false, false).msg(),
              u"اختر سعر البيع أو سعر الشراء على الأقل"_s);
    // 1e400 is beyond the range of a double, so it is refused with the same message as a typed
    // Infinity, before any price is written.
    for (const QString &bad : {u"1e400"_s, u"Infinity"_s})
        EXPECT_EQ(BulkPrice::apply(all(), u"set"_s, bad, true, true).msg(), models::NumberReader::notANumberMessage())
            << bad.toStdString();
    EXPECT_EQ(stockItem("f1").value(u"unitSalePrice"_s), Value(100));
    // A text that is no number counts as 0, as typed fields do everywhere.
    ASSERT_TRUE(BulkPrice::apply(all(), u"set"_s, u"abc"_s, true, false));
    EXPECT_EQ(stockItem("f1").value(u"unitSalePrice"_s), Value(0));
}

TEST(BulkPriceTexts, CountLinePlural)
{
    // The noun takes another ending after 2 than after 1, so the number cannot simply be put into
    // one fixed sentence.
    EXPECT_EQ(BulkPrice::countLine(1), u"سيتم تطبيق التعديل على 1 صنف."_s);
    EXPECT_EQ(BulkPrice::countLine(2), u"سيتم تطبيق التعديل على 2 صنفاً."_s);
}

} // namespace
