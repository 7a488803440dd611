// What is still returnable per sale line, and what a returned unit refunds.

#include "sales_models_fixture.h"

#include "models/returns/returnable_qty.h"

using namespace vamlor;
using namespace vamlor::test::salesmodels;
using models::ReturnableQty;

namespace {

// One pack line and one loose line of st1, two lines of st2 (the second at
// 20 % off), two lines without a stock item.
const char *const kMixedSale = R"({"id":"S","items":[
    {"stockId":"st1","name":"Panadol","qty":3,"unitPrice":100,"discount":10,"lineTotal":270},
    {"stockId":"st1","name":"Panadol","qty":10,"unit":"loose","unitPrice":12,"lineTotal":120},
    {"stockId":"st2","name":"Brufen","qty":2,"unitPrice":50,"lineTotal":100},
    {"stockId":"st2","name":"Brufen","qty":2,"unitPrice":50,"discount":20,"lineTotal":80},
    {"name":"خدمة","qty":1,"unitPrice":20,"lineTotal":20},
    {"name":"كيس","qty":2,"unitPrice":1,"lineTotal":2}]})";

struct RemainingCase
{
    const char *name;
    const char *returns; // JSON list, newest first
    QList<double> remaining;
};

class Returnable : public ::testing::TestWithParam<RemainingCase>
{
};

TEST_P(Returnable, CountsEachSaleLineOnItsOwn)
{
    const RemainingCase &c = GetParam();
    EXPECT_EQ(ReturnableQty::remaining(rec(kMixedSale), json(c.returns).toArray()), c.remaining);
}

INSTANTIATE_TEST_SUITE_P(
    Sales, Returnable,
    ::testing::Values(RemainingCase{"no_earlier_returns", "[]", {3, 10, 2, 2, 1, 2}},
                      // Loose units given back never eat the pack line of the same item.
                      RemainingCase{"loose_by_position",
                                    R"([{"items":[{"stockId":"st1","unit":"loose","qty":10,"saleLine":1}]}])",
                                    {3, 0, 2, 2, 1, 2}},
                      RemainingCase{"older_loose_by_unit",
                                    R"([{"items":[{"stockId":"st1","unit":"loose","qty":4}]}])",
                                    {3, 6, 2, 2, 1, 2}},
                      RemainingCase{"older_pack_by_unit",
                                    R"([{"items":[{"stockId":"st1","unit":"pack","qty":1}]}])",
                                    {2, 10, 2, 2, 1, 2}},
                      // Two lines of one item: an older return fills the first, then the next.
                      RemainingCase{"older_spread_over_two_lines",
                                    R"([{"items":[{"stockId":"st2","qty":3}]}])",
                                    {3, 10, 0, 1, 1, 2}},
                      RemainingCase{"second_line_by_position",
                                    R"([{"items":[{"stockId":"st2","qty":2,"saleLine":3}]}])",
                                    {3, 10, 2, 0, 1, 2}},
                      // Lines without a stock item are told apart by name, not pooled.
                      RemainingCase{"no_stock_id_by_name",
                                    R"([{"items":[{"stockId":null,"name":"خدمة","qty":1}]}])",
                                    {3, 10, 2, 2, 0, 2}},
                      RemainingCase{"no_stock_id_by_position",
                                    R"([{"items":[{"name":"كيس","qty":1,"saleLine":5}]}])",
                                    {3, 10, 2, 2, 1, 1}},
                      // Two returns, the older without positions: each takes what the earlier left.
                      RemainingCase{"two_returns",
                                    R"([{"items":[{"stockId":"st2","qty":1}]},
                                         {"items":[{"stockId":"st2","qty":2,"saleLine":2}]}])",
                                    {3, 10, 0, 1, 1, 2}},
                      RemainingCase{"over_returned_stays_at_zero",
                                    R"([{"items":[{"stockId":"st1","qty":9}]}])",
                                    {0, 10, 2, 2, 1, 2}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReturnRefund, IsWhatTheCustomerPaidPerUnit)
{
    const List lines = rec(kMixedSale).value(QStringLiteral("items")).toArray();
    struct Case
    {
        int line;
        double qty;
        double refund;
    };
    const Case cases[] = {
        {0, 1, 90}, {0, 3, 270}, {3, 1, 40}, {1, 5, 60}, {4, 1, 20},
        // 100 / 3 per unit: two units give 66.67, all three exactly the line.
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ReturnableQty::refundOf(lines.at(c.line).toMap(), c.qty), c.refund) << c.line;
    const Record third = rec(R"({"qty":3,"unitPrice":40,"lineTotal":100})");
    EXPECT_DOUBLE_EQ(ReturnableQty::refundOf(third, 2), 66.67);
    EXPECT_DOUBLE_EQ(ReturnableQty::refundOf(third, 3), 100);
    // A line without a total refunds its unit price.
    EXPECT_DOUBLE_EQ(ReturnableQty::refundOf(rec(R"({"qty":2,"unitPrice":15})"), 2), 30);
}

} // namespace
