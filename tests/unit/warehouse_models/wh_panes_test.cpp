/*
 * Checks what the pharmacy's order, return, ledger and invoice panes show and send. Most functions
 * turn one parsed record into a text, a tone or a list of rows, with a fallback for fields that
 * are missing or unknown. WhReturnForm is the stateful part: choosing an order hands out a ticket,
 * the order's lines are accepted only with the latest ticket, and body then joins them with the
 * manual lines into one request. Refused input comes back as a message, and accepted input as a
 * body compared byte for byte as JSON.
 */
#include "models/warehouse/wh_account.h"
#include "models/warehouse/wh_orders.h"
#include "models/warehouse/wh_returns.h"

#include "wh_json.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models;

TEST(WhOrders, DeliveryTextsOfListAndDetail)
{
    // Window times are cut to hours and minutes, so "08:00:00" becomes "08:00", while the shorter
    // "8" and "9:30" stay as they are. Without a start the window is left out even if an end is
    // given. The blanks around a missing slot or window remain in the detail text, so the expected
    // strings depend on them.
    struct Case { const char *order; const char *list; const char *detail; } cases[] = {
        {R"({"delivery_date":"2026-06-11","delivery_slot":"morning","delivery_window_start":"08:00:00","delivery_window_end":"12:30:00"})",
         "2026-06-11 — صباحًا", "موعد التوصيل: 2026-06-11 — صباحًا (08:00–12:30)"},
        // Without a slot the list says evening and the detail says nothing.
        {R"({"delivery_date":"2026-06-11"})", "2026-06-11 — مساءً", "موعد التوصيل: 2026-06-11  "},
        {R"({"delivery_date":"2026-06-11","delivery_slot":"late","delivery_window_start":"","delivery_window_end":"18:00"})",
         "2026-06-11 — مساءً", "موعد التوصيل: 2026-06-11 — مساءً "},
        {R"({"delivery_window_start":"8","delivery_window_end":"9:30"})", "—", "موعد التوصيل: —  (8–9:30)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(whOrderListDelivery(rec(c.order)), QString::fromUtf8(c.list)) << c.order;
        EXPECT_EQ(whOrderDeliveryLine(rec(c.order)), QString::fromUtf8(c.detail)) << c.order;
    }
}

TEST(WhOrders, BackorderBadgesAndCodeBox)
{
    // Only the first item has a backorder; 0, the text "0" and a missing field must all read as
    // none.
    const QList<WhOrderItemText> items = whOrderItems(rec(R"({"items":[
        {"name":"أ","qty":5,"qty_backordered":2},{"name":"ب","qty":1,"qty_backordered":0},
        {"name":"ج","qty":1,"qty_backordered":"0"},{"name":"د","qty":1}]})"));
    // An assertion, not an expectation: the indexing below needs all four items to exist.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].text, QStringLiteral("أ × 5"));
    EXPECT_EQ(items[0].badge, QStringLiteral("⏳ سيُورَّد 2 لاحقًا"));
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(items[i].badge.has_value()) << i;
    // "، " between the items, also after one with a badge; none after the last.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i].separator, QStringLiteral("، ")) << i;
    EXPECT_TRUE(items[3].separator.isEmpty());

    // The code is shown only while the order is out for delivery, and an empty code counts as
    // none.
    struct Case { const char *order; std::optional<QString> code; } codes[] = {
        {R"({"status":"out_for_delivery","delivery_code":"4821"})", QStringLiteral("4821")},
        {R"({"status":"out_for_delivery","delivery_code":""})", std::nullopt},
        {R"({"status":"delivered","delivery_code":"4821"})", std::nullopt},
    };
    for (const Case &c : codes)
        EXPECT_EQ(whOrderDeliveryCode(rec(c.order)), c.code) << c.order;
}

TEST(WhOrders, StatusesEventsAndCancel)
{
    EXPECT_EQ(whOrderStatuses().size(), 7);
    EXPECT_TRUE(whOrderStatus(QStringLiteral("ready")).cancellable);
    EXPECT_FALSE(whOrderStatus(QStringLiteral("out_for_delivery")).cancellable);
    // A status the table does not know keeps its raw text as label, has a plain tone and cannot be
    // cancelled.
    const WhStatus unknown = whOrderStatus(QStringLiteral("on_hold"));
    EXPECT_EQ(unknown.label, QStringLiteral("on_hold"));
    EXPECT_EQ(unknown.tone, WhTone::plain);
    EXPECT_FALSE(unknown.cancellable);
    // A known event takes its translated label, an unknown one stays as sent, and the dash appears
    // only when there is a note.
    const auto events = whOrderEvents(rec(R"({"events":[{"event":"confirmed","note":"تم"},{"event":"picked up"}]})"));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].text, QStringLiteral("مؤكَّدة — تم"));
    EXPECT_EQ(events[1].text, QStringLiteral("picked up"));
}

TEST(WhReturns, BodyOfPickedAndManualLines)
{
    WhReturnForm form;
    // The ticket ties the lines to this choice; setOrderLines needs it back to accept them.
    const quint64 ticket = form.chooseOrder(QStringLiteral("41"));
    ASSERT_TRUE(form.setOrderLines(ticket, {rec(R"({"warehouse_item_id":7,"name":"أ","unit":"علبة","unit_price":"100","qty":5})"),
                                            rec(R"({"warehouse_item_id":null,"name":"ب","unit_price":20,"qty":3})"),
                                            rec(R"({"warehouse_item_id":9,"name":"ج","unit_price":5,"qty":1})")}));
    // Every order line starts at "0", which means it is not returned. The third line is left so
    // and is therefore absent from the body.
    EXPECT_EQ(form.quantities(), QStringList({"0", "0", "0"}));
    // Quantities are kept as typed and read as numbers for the body, so "1e1" is sent as 10.
    form.setQuantity(0, QStringLiteral("1e1"));
    form.setQuantity(1, QStringLiteral("2.5"));
    // An empty message means the line was accepted. The empty unit and price get their defaults,
    // the unit "قطعة" and the price 0, and the name is trimmed.
    EXPECT_EQ(form.addManual(QStringLiteral(" تالف "), QStringLiteral(""), QStringLiteral(""), QStringLiteral("2")).msg(), QString());
    // Order lines come before manual ones. Ids are sent as text, so 7 becomes "7", while the price
    // "100" becomes a number. An order line without an id is still sent, with null in its place.
    EXPECT_EQ(js::toJson(form.body(QStringLiteral("  كسر  ")).value()),
              QByteArray(R"({"warehouse_order_id":"41","reason":"كسر","items":[)"
                         R"({"warehouse_item_id":"7","name":"أ","unit":"علبة","unit_price":100,"qty":10},)"
                         R"({"warehouse_item_id":null,"name":"ب","unit":null,"unit_price":20,"qty":2.5},)"
                         R"({"warehouse_item_id":null,"name":"تالف","unit":"قطعة","unit_price":0,"qty":2}]})"));
}

TEST(WhReturns, RefusalsChangeNothing)
{
    WhReturnForm form;
    for (const auto &[name, qty] : {std::pair{"", "2"}, {"x", "0"}, {"x", "abc"}, {"x", "Infinity"}})
        EXPECT_EQ(form.addManual(QString::fromUtf8(name), {}, {}, QString::fromUtf8(qty)).msg(),
                  QStringLiteral("أدخل اسم الصنف وكمية صحيحة"));
    // The price is held to the same rule as the quantity: an infinite one refuses the line, with
    // the same message.
    EXPECT_EQ(form.addManual(QStringLiteral("x"), {}, QStringLiteral("Infinity"), QStringLiteral("1")).msg(),
              QStringLiteral("أدخل اسم الصنف وكمية صحيحة"));
    EXPECT_TRUE(form.manualLines().isEmpty());
    // No order and a blank reason: both null; no line at all is refused.
    EXPECT_EQ(form.body({}).msg(), QStringLiteral("أضف صنفًا واحدًا على الأقل لإرجاعه"));
    const quint64 t = form.chooseOrder(QStringLiteral("5"));
    form.setOrderLines(t, {rec(R"({"name":"أ","qty":5})")});
    form.setQuantity(0, QStringLiteral("Infinity"));
    EXPECT_FALSE(form.body({}).isOk()); // an infinity is never sent
    ASSERT_TRUE(form.addManual(QStringLiteral("x"), {}, {}, QStringLiteral("1")));
    // Choosing no order drops the order's line together with its infinite quantity but keeps the
    // manual line, so the body can be built again.
    form.chooseOrder(QString());
    EXPECT_EQ(js::toJson(form.body(QStringLiteral(" ")).value()),
              QByteArray(R"({"warehouse_order_id":null,"reason":null,"items":[{"warehouse_item_id":null,"name":"x","unit":"قطعة","unit_price":0,"qty":1}]})"));
}

// Lines that arrive for an earlier choice never land under the later order.
TEST(WhReturns, LateLinesOfAnEarlierChoiceAreDropped)
{
    WhReturnForm form;
    const quint64 first = form.chooseOrder(QStringLiteral("A"));
    const quint64 second = form.chooseOrder(QStringLiteral("B"));
    // The second choice made the first ticket stale. The refusal leaves the form as it was, still
    // loading and without lines, until the lines for B arrive.
    EXPECT_FALSE(form.setOrderLines(first, {rec(R"({"name":"من أ","qty":1})")}));
    EXPECT_TRUE(form.orderLines().isEmpty());
    EXPECT_TRUE(form.loading());
    EXPECT_TRUE(form.setOrderLines(second, {rec(R"({"name":"من ب","qty":1})")}));
    EXPECT_EQ(form.orderLines().size(), 1);
    // Choosing no order after a pending choice drops its lines too.
    const quint64 third = form.chooseOrder(QStringLiteral("C"));
    // An empty choice also makes the pending ticket stale, although it has no lines of its own to
    // wait for.
    form.chooseOrder(QString());
    EXPECT_FALSE(form.setOrderLines(third, {rec(R"({"name":"من ج","qty":1})")}));
}

TEST(WhReturns, ListTexts)
{
    // What became of an item is told only once the return is approved. The unknown "lost" leaves
    // empty brackets, and the pending return below shows none at all.
    EXPECT_EQ(whReturnItemsText(rec(R"({"status":"approved","items":[{"name":"أ","qty":2,"disposition":"restock"},
                                         {"name":"ب","qty":1,"disposition":"lost"}]})")),
              QStringLiteral("أ × 2 (✅ أُعيد للمخزون)، ب × 1 ()"));
    EXPECT_EQ(whReturnItemsText(rec(R"({"status":"pending","items":[{"name":"أ","qty":2,"disposition":"restock"}]})")),
              QStringLiteral("أ × 2"));
    EXPECT_EQ(whReturnStatusLabel(QStringLiteral("x")), QStringLiteral("x"));
}

TEST(WhLedger, BalanceColoursAndPayments)
{
    // The sign picks the colour: above zero red, below zero green. Zero, a missing balance and one
    // that is no number stay plain.
    struct Case { const char *reply; WhTone tone; } cases[] = {
        {R"({"balance":0})", WhTone::plain}, {R"({"balance":1500})", WhTone::red},
        {R"({"balance":-200})", WhTone::green}, {R"({})", WhTone::plain}, {R"({"balance":"x"})", WhTone::plain},
    };
    for (const Case &c : cases)
        EXPECT_EQ(whBalanceOf(val(c.reply)).tone, c.tone) << c.reply;
    EXPECT_EQ(WhBalance().text, QStringLiteral("0.00"));
    EXPECT_EQ(whLedgerTypeLabel(QStringLiteral("credit")), QStringLiteral("دفعة/تسوية"));
    // A type without a label of its own, here "adjust", shares the one for credits.
    EXPECT_EQ(whLedgerTypeLabel(QStringLiteral("adjust")), QStringLiteral("دفعة/تسوية"));

    // The amount must be a finite number above zero; "1e400" overflows to infinity and so fails
    // too.
    for (const char *amount : {"0", "", "-", "abc", "Infinity", "-5", "1e400"})
        EXPECT_EQ(whPaymentBody(QString::fromUtf8(amount), QStringLiteral("شيك"), {}).msg(),
                  QStringLiteral("أدخل مبلغًا صحيحًا")) << amount;
    // The amount is sent as a number, so "1500.50" loses its last zero, and a note of blanks alone
    // becomes null.
    EXPECT_EQ(js::toJson(whPaymentBody(QStringLiteral("1500.50"), QStringLiteral("شيك"), QStringLiteral("  ")).value()),
              QByteArray(R"({"amount":1500.5,"method":"شيك","note":null})"));
}

TEST(WhInvoices, OrderNumberAndLines)
{
    // An order that is no record gives a dash, and an invoice without an order gives no lines, so
    // neither needs a check by the caller.
    EXPECT_EQ(whInvoiceOrderNo(rec(R"({"order":"x"})")), QStringLiteral("—"));
    EXPECT_TRUE(whInvoiceLines(rec(R"({})")).isEmpty());
    const auto lines = whInvoiceLines(rec(R"({"order":{"order_no":"WO-1","items":[
        {"name":"أ","unit_price":10,"qty":2,"unit":"علبة","line_total":20},{"name":"ب","unit_price":1,"qty":3,"line_total":3}]}})"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].qty, QStringLiteral("2 علبة"));
    // Without a unit the quantity stands alone, with no blank after it.
    EXPECT_EQ(lines[1].qty, QStringLiteral("3"));
}
