/*
 * Exercises the pharmacy's cart through its whole life: adding items, ordering a past order again,
 * storing and restoring the lines, and preparing the checkout. WhCart holds the lines, and its
 * totals, stored text, interaction ids and checkout items are all derived from them. Comparing the
 * stored text checks order, field names and value types of the lines in one go. Quantities must be
 * finite numbers, whereas a price may be unreadable, since the server sets the final one.
 */
#include "models/warehouse/wh_cart.h"

#include "wh_json.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models;

namespace {

// Both prices are given on purpose: the cart takes effective_unit_price, 1200, over
// net_unit_price.
const char *kAmox = R"({"id":11,"name":"أموكسيسيلين 500","unit":"علبة","material_id":"m1","qty_available":50,
                        "effective_unit_price":1200,"net_unit_price":1300})";
// Here the id and the stock are texts and only the net price exists. The cart keeps the id as text
// and falls back to 800.5.
const char *kWarfarin = R"({"id":"w-7","name":"وارفارين","unit":null,"material_id":"m2","qty_available":"20",
                            "net_unit_price":800.5})";

} // namespace

TEST(WhCart, AddRefusesWhatIsNoQuantity)
{
    // The quantity is checked before the stock: "Infinity" is also more than 50 but gets the
    // quantity message. "1e400" is too large for a double and is refused the same way, while 51 is
    // one above the stock.
    struct Case { const char *item; const char *qty; const char *message; } cases[] = {
        {kAmox, "0", "أدخل كمية صحيحة"},
        {kAmox, "-2", "أدخل كمية صحيحة"},
        {kAmox, "abc", "أدخل كمية صحيحة"},
        {kAmox, "", "أدخل كمية صحيحة"},
        {kAmox, "Infinity", "أدخل كمية صحيحة"},
        {kAmox, "1e400", "أدخل كمية صحيحة"},
        {kAmox, "51", "الكمية المطلوبة أكبر من المتاح في المستودع"},
        // Nothing said about the stock reads as none.
        {R"({"id":1,"name":"x"})", "1", "الكمية المطلوبة أكبر من المتاح في المستودع"},
        // A stock that is no number lets any quantity pass, but never an infinity.
        {R"({"id":1,"name":"x","qty_available":"?"})", "Infinity", "أدخل كمية صحيحة"},
    };
    for (const Case &c : cases) {
        // A new cart for each case, so the check for emptiness proves that this refused add left
        // no line behind.
        WhCart cart;
        const auto r = cart.add(rec(c.item), QString::fromUtf8(c.qty), std::nullopt);
        EXPECT_EQ(r.msg(), QString::fromUtf8(c.message)) << c.qty;
        EXPECT_TRUE(cart.isEmpty());
    }
}

TEST(WhCart, AddingAgainReplacesTheLine)
{
    WhCart cart;
    ASSERT_TRUE(cart.add(rec(kAmox), QStringLiteral("2"), std::nullopt));
    // The leading number counts and the rest is ignored, so "3.5abc" is 3.5.
    ASSERT_TRUE(cart.add(rec(kWarfarin), QStringLiteral("3.5abc"), std::nullopt));
    // The quantity becomes 12, not 2 + 12, and the price passed in replaces the item's own 1200.
    // The line keeps its first place in the cart.
    ASSERT_TRUE(cart.add(rec(kAmox), QStringLiteral("12"), 1000.0)); // a tier: 12 at 1000
    ASSERT_EQ(cart.size(), 2);
    EXPECT_EQ(cart.storedText(),
              QStringLiteral(R"([{"item_id":11,"name":"أموكسيسيلين 500","unit":"علبة","unit_price":1000,"material_id":"m1","qty":12},)"
                             R"({"item_id":"w-7","name":"وارفارين","unit":null,"unit_price":800.5,"material_id":"m2","qty":3.5}])"));
    // 12000 + 2801.75 = 14801.75.
    EXPECT_DOUBLE_EQ(cart.total(), 12 * 1000 + 3.5 * 800.5);
}

TEST(WhCart, APriceThatIsNoNumberIsShownSoAndCountsAsNothing)
{
    // The server decides the price of an order, so an item whose price is no
    // number still goes into the cart; its line says so instead of 0.00.
    WhCart cart;
    ASSERT_TRUE(cart.add(rec(R"({"id":5,"name":"x","qty_available":9,"effective_unit_price":"?"})"),
                         QStringLiteral("2"), std::nullopt));
    ASSERT_TRUE(cart.add(rec(kAmox), QStringLiteral("1"), std::nullopt));
    EXPECT_EQ(WhCart::unitPriceText(cart.lines()[0]), QStringLiteral("ليس رقمًا"));
    EXPECT_EQ(WhCart::unitPriceText(cart.lines()[1]), QStringLiteral("١٬٢٠٠٫٠٠"));
    // A price that is no number would turn the whole sum into no number, so its line counts as 0
    // and only 1 × 1200 remains.
    EXPECT_DOUBLE_EQ(cart.total(), 1200);
    // The same holds for a line restored from storage: it is kept, marked and counted as 0.
    const WhCart stored = WhCart::fromStored(QStringLiteral(R"([{"item_id":1,"unit_price":"abc","qty":1}])"));
    EXPECT_EQ(WhCart::unitPriceText(stored.lines()[0]), QStringLiteral("ليس رقمًا"));
    EXPECT_DOUBLE_EQ(WhCart::lineTotal(stored.lines()[0]), 0);
}

TEST(WhCart, ReorderAddsQuantitiesAndKeepsPrices)
{
    WhCart cart;
    ASSERT_TRUE(cart.add(rec(kAmox), QStringLiteral("2"), std::nullopt));
    // Item 11 is already in the cart, so 2 + 3 = 5 at its present price of 1200, not the past 900.
    // Texts such as "150" and "4" are stored as numbers. The row without an id is left out, as
    // there is nothing to order it by.
    cart.reorder({rec(R"({"warehouse_item_id":11,"name":"أموكسيسيلين 500","unit":"علبة","unit_price":900,"qty":3})"),
                  rec(R"({"warehouse_item_id":"w-9","name":"سيتامول","unit":"ظرف","unit_price":"150","qty":"4"})"),
                  rec(R"({"warehouse_item_id":null,"name":"محذوف","qty":1})"),
                  rec(R"({"warehouse_item_id":"w-10","name":"عطل","unit_price":10,"qty":"Infinity"})"),
                  rec(R"({"warehouse_item_id":"w-11","name":"بلا سعر","unit":"علبة","unit_price":"?","qty":2})")});
    // A quantity that is no number cannot be ordered again; a past price
    // that is no number does not keep the item from the cart (the server
    // prices the order), and its line says so.
    EXPECT_EQ(cart.storedText(),
              QStringLiteral(R"([{"item_id":11,"name":"أموكسيسيلين 500","unit":"علبة","unit_price":1200,"material_id":"m1","qty":5},)"
                             R"({"item_id":"w-9","name":"سيتامول","unit":"ظرف","unit_price":150,"qty":4},)"
                             R"({"item_id":"w-11","name":"بلا سعر","unit":"علبة","unit_price":null,"qty":2}])"));
    // The stored text writes this price as null, but the line in memory still shows that it is no
    // number.
    EXPECT_EQ(WhCart::unitPriceText(cart.lines()[2]), QStringLiteral("ليس رقمًا"));
    EXPECT_EQ(WhCart::reorderedMessage(), QStringLiteral("أُضيفت أصناف الطلبية السابقة إلى السلة"));
}

TEST(WhCart, InteractionIdsAreDistinctMaterials)
{
    WhCart cart;
    ASSERT_TRUE(cart.add(rec(kAmox), QStringLiteral("1"), std::nullopt));
    EXPECT_EQ(cart.interactionIds().size(), 1); // fewer than two: no check
    ASSERT_TRUE(cart.add(rec(R"({"id":12,"name":"x","material_id":"m1","qty_available":5,"net_unit_price":1})"),
                         QStringLiteral("1"), std::nullopt));
    EXPECT_EQ(cart.interactionIds().size(), 1); // the same material once
    ASSERT_TRUE(cart.add(rec(kWarfarin), QStringLiteral("1"), std::nullopt));
    cart.reorder({rec(R"({"warehouse_item_id":99,"unit_price":1,"qty":1})")}); // no material
    // The ids follow the order of the lines, and the line without a material adds nothing.
    EXPECT_EQ(cart.interactionIds(), (js::List{QStringLiteral("m1"), QStringLiteral("m2")}));
    // Index 2 is warfarin, after the two m1 items, so only m1 is left.
    cart.removeAt(2);
    EXPECT_EQ(cart.interactionIds().size(), 1);
}

TEST(WhCart, StoredCartIsTrustedOnlyAsFarAsItsShape)
{
    // Anything but an array gives an empty cart instead of an error. Inside an array only the
    // records survive, so 2 and "x" are dropped and two lines remain.
    struct Case { std::optional<QString> stored; int lines; } cases[] = {
        {std::nullopt, 0}, {QStringLiteral("{}"), 0}, {QStringLiteral("[{\"item_id\":1},2,\"x\",{\"item_id\":2}]"), 2},
        {QStringLiteral("[{broken"), 0}, {QStringLiteral("null"), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WhCart::fromStored(c.stored).size(), c.lines) << c.stored.value_or("none").toStdString();
    EXPECT_EQ(WhCart::prefKey(QStringLiteral("p_demo")), QStringLiteral("zr_wh_cart_p_demo"));
}

TEST(WhCart, CheckoutSendsItemsAndNamesTheSlot)
{
    WhCart cart;
    EXPECT_EQ(cart.checkoutRefusal(true), QStringLiteral("السلة فارغة"));
    ASSERT_TRUE(cart.add(rec(kAmox), QStringLiteral("2"), std::nullopt));
    EXPECT_EQ(cart.checkoutRefusal(false), QStringLiteral("يجب تسجيل الدخول كصيدلية لإرسال طلبية"));
    EXPECT_FALSE(cart.checkoutRefusal(true).has_value());
    // Only id and quantity are sent; name and price stay behind, because the server prices the
    // order.
    EXPECT_EQ(js::toJson(cart.checkoutItems()), QByteArray(R"([{"item_id":11,"qty":2}])"));
    EXPECT_EQ(WhCart::checkoutDoneMessage(rec(R"({"order_no":"WO-7","delivery_date":"2026-06-11","delivery_slot":"morning"})")),
              QStringLiteral("تم إرسال الطلبية رقم WO-7. موعد التوصيل المتوقَّع: 2026-06-11 (الفترة الصباحية)"));
    // A slot other than "morning", here "x", is named as the evening one, and a numeric order
    // number is printed as text.
    EXPECT_EQ(WhCart::checkoutDoneMessage(rec(R"({"order_no":8,"delivery_date":"2026-06-11","delivery_slot":"x"})")),
              QStringLiteral("تم إرسال الطلبية رقم 8. موعد التوصيل المتوقَّع: 2026-06-11 (الفترة المسائية)"));
}
