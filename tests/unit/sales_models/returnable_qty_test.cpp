// What is still returnable per sale line, and what a returned unit refunds.

#include "sales_models_fixture.h"

#include "models/returns/returnable_qty.h"
#include "models/returns/sale_refunds.h"

using namespace vamlor;
using namespace vamlor::test::salesmodels;
using models::ReturnableQty;
using models::SaleRefunds;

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

struct PartsCase
{
    const char *name;
    const char *sale;
    QList<QList<double>> returns;  // units taken back per line, one return after another
    QList<QList<double>> refunds;  // what each of them refunds per line
};

class RefundInParts : public ::testing::TestWithParam<PartsCase>
{
};

// A line returned in parts refunds exactly its part of the sale's total: the
// part that completes the line takes what is left, and an edited total is
// shared by the lines.
TEST_P(RefundInParts, PartsAddUpToWhatTheLineCost)
{
    const PartsCase &c = GetParam();
    const Record sale = rec(c.sale);
    List returns; // newest first, as stored
    for (qsizetype r = 0; r < c.returns.size(); ++r) {
        const QList<double> got = SaleRefunds(sale, returns).refunds(c.returns.at(r));
        EXPECT_EQ(got, c.refunds.at(r)) << "return " << r;
        List items;
        double total = 0;
        for (qsizetype i = 0; i < got.size(); ++i) {
            if (!(c.returns.at(r).at(i) > 0))
                continue;
            Record item;
            item.insert(QStringLiteral("qty"), c.returns.at(r).at(i));
            item.insert(QStringLiteral("lineTotal"), got.at(i));
            item.insert(ReturnableQty::saleLineKey(), qint64(i));
            items.append(item);
            total += got.at(i);
        }
        Record ret;
        ret.insert(QStringLiteral("items"), items);
        ret.insert(QStringLiteral("totalAmount"), total);
        returns.prepend(ret);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sales, RefundInParts,
    ::testing::Values(
        // 3 x 33.33 at 10 %: 89.99.
        PartsCase{"unit_by_unit",
                  R"({"totalAmount":89.99,"items":[{"qty":3,"unitPrice":33.33,"discount":10,"lineTotal":89.99}]})",
                  {{1}, {1}, {1}},
                  {{30}, {30}, {29.99}}},
        PartsCase{"hundred_over_three_units", R"({"totalAmount":100,"items":[{"qty":3,"lineTotal":100}]})",
                  {{1}, {1}, {1}},
                  {{33.33}, {33.33}, {33.34}}},
        PartsCase{"two_then_one",
                  R"({"totalAmount":89.99,"items":[{"qty":3,"unitPrice":33.33,"discount":10,"lineTotal":89.99}]})",
                  {{2}, {1}},
                  {{59.99}, {30}}},
        // A line stored before totals were kept in cents.
        PartsCase{"sub_cent_line", R"({"totalAmount":89.991,"items":[{"qty":3,"lineTotal":89.991}]})",
                  {{3}},
                  {{89.99}}},
        PartsCase{"no_sale_total", R"({"items":[{"qty":3,"unitPrice":40,"lineTotal":100},{"qty":2,"unitPrice":15}]})",
                  {{1, 1}, {2, 1}},
                  {{33.33, 15}, {66.67, 15}}},
        // A cash sale of 2 x 100 whose total was edited to 150.
        PartsCase{"edited_total_both_units", R"({"totalAmount":150,"items":[{"qty":2,"unitPrice":100,"lineTotal":200}]})",
                  {{2}},
                  {{150}}},
        PartsCase{"edited_total_unit_by_unit",
                  R"({"totalAmount":150,"items":[{"qty":2,"unitPrice":100,"lineTotal":200}]})",
                  {{1}, {1}},
                  {{75}, {75}}},
        PartsCase{"edited_total_shared_by_the_lines",
                  R"({"totalAmount":200,"items":[{"qty":1,"lineTotal":100},{"qty":2,"lineTotal":200}]})",
                  {{1, 1}, {0, 1}},
                  {{66.67, 66.67}, {0, 66.66}}},
        PartsCase{"edited_to_nothing", R"({"totalAmount":0,"items":[{"qty":2,"lineTotal":200}]})",
                  {{2}},
                  {{0}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Returns recorded before the sale's total was lowered refunded at the old
// figures: what is left of the total is all that later returns give back.
TEST(SaleRefund, NeverMoreThanTheTotalLessEarlierRefunds)
{
    const Record sale = rec(R"({"totalAmount":150,"items":[
        {"qty":2,"unitPrice":100,"lineTotal":200},{"qty":1,"unitPrice":50,"lineTotal":50}]})");
    const List before = json(R"([{"totalAmount":100,"items":[{"qty":1,"lineTotal":100,"saleLine":0}]}])").toArray();
    const SaleRefunds refunds(sale, before);
    EXPECT_EQ(refunds.left(), 50);
    EXPECT_EQ(refunds.returned(0), 1);
    // The first line's share (120) less its earlier 100 is 20; the second
    // line's 30 fills what is left.
    EXPECT_EQ(refunds.refunds({1, 1}), (QList<double>{20, 30}));
    EXPECT_EQ(refunds.refunds({0, 1}), (QList<double>{0, 30}));
    // An edited return does not count against itself.
    const List mine = json(R"([{"id":"r1","totalAmount":100,"items":[{"qty":1,"lineTotal":100,"saleLine":0}]}])").toArray();
    EXPECT_EQ(SaleRefunds(sale, mine, Value(QStringLiteral("r1"))).left(), 150);
    EXPECT_EQ(SaleRefunds::lineShares(sale), (QList<double>{120, 30}));
}

} // namespace
