/*
 * Wraps parsed server replies in the market view classes and compares what their accessors return
 * for good values, number texts, nulls, wrong kinds and absent fields. A view is built from one
 * record, and nested data comes out as further views: an order gives its counterpart and items, a
 * wanted request its bids, a category reply its categories. The common rule is that odd data leads
 * to a zero, an empty text, a dash or no value, and never to an error. The tests share nothing but
 * the parsing helper.
 */
#include "core/js/json.h"
#include "models/market/market_cart_line_view.h"
#include "models/market/market_offer_view.h"
#include "models/market/market_order_view.h"
#include "models/market/market_side_views.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models::market;
using js::Record;
using namespace Qt::StringLiterals;

namespace {

// Turns a literal into the record a view is built from; a reply that is not an object has no place
// in these tests, only odd values inside one.
Record record(const char *text)
{
    return js::parseJson(QByteArray(text)).value.toMap();
}

} // namespace

// The order's figures as the server may send them: numbers, number texts,
// junk and nothing.
TEST(MarketReplyViews, OrderFiguresReadJunkAndAbsentAsZero)
{
    // What remains is the total less the paid amount, 150.5 − 50 = 100.5, whether the figures come
    // as numbers or as texts. The two accessors read the total differently: a currency after the
    // figure still shows 150.5, but leaves 0 remaining, since Number() finds no number in the
    // whole text.
    struct Case
    {
        const char *order;
        double total;
        double remaining;
    };
    const QList<Case> cases = {
        {R"({"total_amount": 150.5, "paid_amount": 50})", 150.5, 100.5},
        {R"({"total_amount": "150.5", "paid_amount": "50"})", 150.5, 100.5},
        // The shown total takes the leading number; what is left, Number().
        {R"({"total_amount": "150.5 ل.س", "paid_amount": 0})", 150.5, 0},
        {R"({"total_amount": "abc", "paid_amount": "x"})", 0, 0},
        {R"({"total_amount": null})", 0, 0},
        {R"({})", 0, 0},
        {R"({"total_amount": [], "paid_amount": {}})", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        const MarketOrderView o(record(c.order));
        EXPECT_DOUBLE_EQ(o.totalAmount(), c.total);
        EXPECT_DOUBLE_EQ(o.remaining(), c.remaining);
    }
}

TEST(MarketReplyViews, OrderTextsIdsAndOptionalFields)
{
    // One order mixes good fields with wrong kinds. A numeric id is read as text, an empty note
    // and a null date count as absent, and so do a seller given as text and a review given as an
    // array. Events sent as a single object instead of an array read as no events.
    const MarketOrderView o(record(R"({"id": 7, "order_no": "MO-1", "status": "pending", "buyer_note": "",
        "expected_delivery_date": null, "seller": "x", "buyer": {"name": "", "phone": 0, "address": "دمشق"},
        "items": [{"name": "باراسيتامول", "qty": 2, "unit_price": "10.5", "line_total": "x"}, 5],
        "events": {"event": "shipped"}, "review": []})"));
    EXPECT_EQ(o.id(), QStringLiteral("7"));
    EXPECT_EQ(o.orderNo(), QStringLiteral("MO-1"));
    EXPECT_EQ(o.paymentStatus(), QString());
    EXPECT_FALSE(o.buyerNote());
    EXPECT_FALSE(o.expectedDeliveryDay());
    EXPECT_FALSE(o.counterpart(OrderRole::Buyer)); // a seller that is no map
    // The role is the viewer's own, so a seller is given the buyer's record and a buyer the
    // seller's.
    const auto buyer = o.counterpart(OrderRole::Seller);
    ASSERT_TRUE(buyer);
    // An empty name shows as a dash, while a phone of 0 counts as no phone at all.
    EXPECT_EQ(buyer->nameOrDash(), QStringLiteral("—"));
    EXPECT_FALSE(buyer->phone());
    EXPECT_EQ(buyer->address(), QStringLiteral("دمشق"));
    // An element that is no record still makes a row, empty.
    const auto items = o.items();
    // Rows are kept in step with the reply's array, so the stray 5 takes up a row. ASSERT stops
    // the test before the indexing below if a row is missing.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].qty(), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(items[0].unitPrice(), 10.5);
    EXPECT_DOUBLE_EQ(items[0].lineTotal(), 0);
    EXPECT_EQ(items[1].name(), QString());
    EXPECT_TRUE(o.events().isEmpty());
    EXPECT_FALSE(o.review());
}

// The caller gets a view in every case; a reply whose order is text, null or absent shows itself
// by the empty record inside.
TEST(MarketReplyViews, OrderOfAReplyIsItsOrderMapOrNothing)
{
    EXPECT_EQ(MarketOrderView::ofReply(record(R"({"order": {"order_no": "MO-2"}})")).orderNo(), QStringLiteral("MO-2"));
    for (const char *reply : {R"({"order": "MO-2"})", R"({"order": null})", R"({})"}) {
        SCOPED_TRACE(reply);
        EXPECT_TRUE(MarketOrderView::ofReply(record(reply)).record().isEmpty());
    }
}

// An offer's optional fields: given only when truthy; the seller's city only
// from a seller that is an object.
TEST(MarketReplyViews, OfferOptionalFieldsAndPrices)
{
    // The first row is a full offer. In the others a falsy barcode, be it an empty text or 0,
    // gives none, and a pharmacy sent as plain text gives no city even though the text is there.
    // The price takes the leading number and shows two decimals: "12.5 ل.س" gives 12.50, "abc"
    // gives 0.00.
    struct Case
    {
        const char *offer;
        std::optional<QString> barcode;
        std::optional<QString> city;
        QString price;
    };
    const QList<Case> cases = {
        {R"({"barcode": "622", "pharmacy": {"city": "حلب"}, "unit_price": 12.5})", u"622"_s, u"حلب"_s, u"12.50"_s},
        {R"({"barcode": "", "pharmacy": {"city": null}, "unit_price": "12.5 ل.س"})", std::nullopt, std::nullopt,
         u"12.50"_s},
        {R"({"barcode": 0, "pharmacy": "حلب", "unit_price": "abc"})", std::nullopt, std::nullopt, u"0.00"_s},
        {R"({})", std::nullopt, std::nullopt, u"0.00"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offer);
        const MarketOfferView o(record(c.offer));
        EXPECT_EQ(o.barcode(), c.barcode);
        EXPECT_EQ(o.sellerCity(), c.city);
        EXPECT_EQ(o.unitPriceFixed(), c.price);
        // The money text is the fixed price with the currency after it, so the two cannot differ
        // in rounding.
        EXPECT_EQ(o.unitPriceMoney(), c.price + u" ل.س"_s);
    }
}

// The second root is ignored. Under the first, the child 7 is no object but still takes a place,
// with an empty id, so code that uses the ids has to expect an empty one.
TEST(MarketReplyViews, CategoriesAreTheFirstRootsChildren)
{
    const auto categories =
        marketCategories(record(R"({"tree": [{"id": 1, "children": [{"id": 5, "name": "تجميل"}, 7]}, {"id": 2}]})"));
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[0].id(), u"5"_s);
    EXPECT_EQ(categories[0].name(), u"تجميل"_s);
    EXPECT_EQ(categories[1].id(), QString());
    // No categories come from an empty tree, a first root that is no object, a tree that is an
    // object instead of an array, or no tree.
    for (const char *reply : {R"({"tree": []})", R"({"tree": [3]})", R"({"tree": {"children": []}})", R"({})"}) {
        SCOPED_TRACE(reply);
        EXPECT_TRUE(marketCategories(record(reply)).isEmpty());
    }
}

TEST(MarketReplyViews, SideRowsOptionalFieldsAndNestedObjects)
{
    // Four bids go in and two come out: the text and the null are dropped, while the object with a
    // null pharmacy stays and shows a dash. This differs from an order's items, where an odd
    // element keeps its row.
    const WantedRequestView wanted(record(R"({"id": 3, "qty_needed": "5", "max_price": 0,
        "bids": [{"id": 9, "pharmacy": {"name": "الشفاء"}, "unit_price": "7", "qty_available": 2}, "x", null,
                 {"pharmacy": null}]})"));
    EXPECT_EQ(wanted.qtyNeeded(), u"5"_s);
    EXPECT_FALSE(wanted.maxPrice()); // 0 is no price asked
    const auto bids = wanted.bids();
    ASSERT_EQ(bids.size(), 2); // the bids that are no object are left out
    EXPECT_EQ(bids[0].pharmacyName(), u"الشفاء"_s);
    EXPECT_EQ(bids[0].unitPrice(), u"7.00 ل.س"_s);
    EXPECT_EQ(bids[1].pharmacyName(), u"—"_s);
    EXPECT_EQ(WantedRequestView(record(R"({"max_price": "9"})")).maxPrice(), u"9.00 ل.س"_s);

    // 50 of 200 gives 25 percent even though the pledged figure is text. A null price means that
    // none is suggested, and an unreadable pledged figure gives no percent instead of 0.
    const GroupBuyView campaign(record(R"({"pledged_qty": "50", "target_qty": 200, "unit_price": null})"));
    EXPECT_EQ(campaign.percent(), 25);
    EXPECT_EQ(campaign.pledged(), u"50"_s);
    EXPECT_FALSE(campaign.suggestedPrice());
    EXPECT_FALSE(GroupBuyView(record(R"({"pledged_qty": "x", "target_qty": 10})")).percent());

    EXPECT_FALSE(WishlistEntryView(record(R"({"notified_at": null})")).notifiedDay());
    // Noon UTC falls on 7 March in zones from twelve hours behind to just under twelve ahead, so
    // the expected day holds there whichever zone the time is read in.
    EXPECT_EQ(WishlistEntryView(record(R"({"notified_at": "2025-03-07T12:00:00Z"})")).notifiedDay(), u"07/03/2025"_s);
    EXPECT_EQ(WishlistEntryView(record(R"({"material": "بنادول", "keyword": "بنادول"})")).title(), u"بنادول"_s);
}

TEST(MarketReplyViews, CartLineSpecAndPrice)
{
    // The empty strength is skipped along with its separator, so the two remaining parts are
    // joined by one dot.
    const MarketCartLineView line(
        record(R"({"listingId": 4, "manufacturer": "جي", "strength": "", "form": "أقراص", "unitPrice": "3"})"));
    EXPECT_EQ(line.specLine(), u"جي · أقراص"_s);
    EXPECT_EQ(line.unitPriceFixed(), u"3.00"_s);
    // The listing id keeps the kind it was stored with, here a number, unlike an order's id(),
    // which is given as text.
    EXPECT_EQ(line.listingId(), js::Value(4));
    EXPECT_EQ(MarketCartLineView(record(R"({})")).specLine(), QString());
}

// The page size a list asked for: an integer, else the default 20.
TEST(MarketReplyViews, ReplyPageTakesTheAskedSizeWhenItIsAnInteger)
{
    // The page size comes from the request's parameters and not from the reply, which holds a
    // single order throughout. A "50" sent as text is no integer, so it falls back to 20.
    const Record reply = record(R"({"orders": [{"id": 1}]})");
    struct Case
    {
        const char *params;
        qint64 perPage;
    };
    const QList<Case> cases = {{R"({"per_page": 50})", 50}, {R"({"per_page": "50"})", 20}, {R"({})", 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params);
        const models::ListPage page = models::replyPage(reply, u"orders"_s, record(c.params));
        EXPECT_EQ(page.perPage, c.perPage);
        EXPECT_EQ(page.items.size(), 1);
    }
}
