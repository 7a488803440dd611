/*
 * Checks the plain value helpers of the warehouse models: tier labels, prices, grid and marquee
 * geometry, colours, link filtering, card facts, row reading and request tickets. The tests build
 * their input from short JSON texts through rec and val, or pass bare numbers, and compare what
 * one helper returns, so no window or server takes part. Most run a local table of cases and print
 * the input with a failed check, which tells the rows apart. They share no state and can run in
 * any order.
 */
#include "models/warehouse/wh_values.h"

#include "wh_json.h"

#include <gtest/gtest.h>
#include <cmath>
#include <stdexcept>

using namespace vamlor;
using namespace vamlor::models;

TEST(WhValues, TierLabelShowsPaidAndFreeOnlyForWholeUnits)
{
    // The paid count follows from min_qty * unit_price / base. For 12 at 83.3334 that is
    // 10.000008, so the whole-number test has to allow a small rounding error before it writes
    // 10+2. Quantities and prices sent as strings count as numbers: "20" at "95" gives 19 paid and
    // 1 free.
    struct Case { const char *tier; double base; const char *label; } cases[] = {
        {R"({"min_qty":12,"unit_price":90})", 100, "12"},         // 10.8 paid: not whole
        {R"({"min_qty":12,"unit_price":83.3334})", 100, "10+2"},  // ten paid, two free
        {R"({"min_qty":12,"unit_price":90,"unit":"علبة"})", 100, "12 علبة"},
        {R"({"min_qty":12,"unit_price":100})", 100, "12"},        // not below the base
        {R"({"min_qty":12,"unit_price":50})", 0, "12"},           // no base price
        {R"({"min_qty":6,"unit_price":83.3334})", 100, "5+1"},
        {R"({"min_qty":"20","unit_price":"95"})", 100, "19+1"},
        {R"({"min_qty":1,"unit_price":96})", 100, "1"},           // 0.04 free is no free unit
    };
    for (const Case &c : cases)
        EXPECT_EQ(whTierLabel(rec(c.tier), c.base), QString::fromUtf8(c.label)) << c.tier;
}

TEST(WhValues, EffectivePriceFallsBackToTheNetPrice)
{
    // Only a null or missing effective price falls back to the net price. A price of 0 is a real
    // value and stays 0, so the fallback must not test for "falsy".
    struct Case { const char *item; double price; } cases[] = {
        {R"({"effective_unit_price":90,"net_unit_price":100})", 90},
        {R"({"effective_unit_price":null,"net_unit_price":"100.5"})", 100.5},
        {R"({"net_unit_price":75})", 75},
        {R"({})", 0},
        {R"({"effective_unit_price":0,"net_unit_price":75})", 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(whEffectivePrice(rec(c.item)), c.price) << c.item;
}

TEST(WhValues, GridColumnsFollowTheWidth)
{
    // Cells are at least 320 wide with 16 between them, so two columns need 320 + 16 + 320 = 656
    // and 655.9 still gives one. At 1000, three columns need 992, and the rest is shared out:
    // (1000 - 32) / 3. A width of 0 still yields one column, never zero.
    struct Case { double width; int columns; double cell; } cases[] = {
        {320, 1, 320}, {656, 2, 320}, {655.9, 1, 655.9}, {1000, 3, (1000 - 32) / 3.0}, {0, 1, 0},
    };
    for (const Case &c : cases) {
        const WhGridLayout g = whGridLayout(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_DOUBLE_EQ(g.cellWidth, c.cell) << c.width;
    }
}

TEST(WhValues, HexColoursAndTheirFallbacks)
{
    // Results are opaque ARGB values. Three digits are doubled one by one, so f0a becomes FF00AA,
    // and the leading # is optional.
    struct Case { const char *value; std::optional<quint32> colour; } cases[] = {
        {R"("#1E88E5")", 0xFF1E88E5u}, {R"("fff")", 0xFFFFFFFFu}, {R"("#f0a")", 0xFFFF00AAu},
        {R"("80FF0000")", 0xFFFF0000u}, // an alpha is ignored
        {R"("")", std::nullopt}, {R"("#")", std::nullopt}, {"null", std::nullopt}, {R"("red")", std::nullopt},
        {R"("#12 34")", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_hex(val(c.value)), c.colour) << c.value;

    // A readable bg_color wins over the severity. An unreadable one counts as absent, so the
    // severity picks the band, and with neither the default blue is used.
    EXPECT_EQ(whMarqueeBandColor(rec(R"({"bg_color":"#1E88E5","severity":"critical"})")), 0xFF1E88E5u);
    EXPECT_EQ(whMarqueeBandColor(rec(R"({"bg_color":"nope","severity":"warning"})")), 0xFFF57C00u);
    EXPECT_EQ(whMarqueeBandColor(rec(R"({"severity":"critical"})")), 0xFFE53935u);
    EXPECT_EQ(whMarqueeBandColor(rec("{}")), 0xFF1976D2u);
    EXPECT_EQ(whMarqueeTextColor(rec(R"({"text_color":"zz"})")), 0xFFFFFFFFu);
    // Zero, missing, non-numeric and negative sizes all end at 16, so the marquee never gets an
    // unusable font size.
    for (const char *a : {R"({"font_size":0})", "{}", R"({"font_size":"big"})", R"({"font_size":-3})"})
        EXPECT_EQ(whMarqueeFontSize(rec(a)), 16) << a;
    EXPECT_EQ(whMarqueeFontSize(rec(R"({"font_size":"20"})")), 20);
}

TEST(WhValues, PromotionsGeometry)
{
    // The height is not a fixed share of the width: a third of 1020 gives 100, not a third of 280.
    EXPECT_DOUBLE_EQ(whCarouselHeight(1020), 280);
    EXPECT_DOUBLE_EQ(whCarouselHeight(340), 100);
    // The slide after the last one wraps to the first: index 2 of 3 leads to 0.
    EXPECT_EQ(whCarouselNext(2, 3), 0);
    EXPECT_EQ(whCarouselNext(0, 2), 1);
    // The marquee passes from B - 2W to B.
    EXPECT_DOUBLE_EQ(whMarqueeTextX(500, 100, 0), 300);
    EXPECT_DOUBLE_EQ(whMarqueeTextX(500, 100, 1), 500);

    // One step moves the strip by 280, and a positive step lowers the offset: 500 becomes 220, and
    // a negative step makes it 780. The target is held between 0 and max, so 100 - 280 ends at 0.
    struct Case { double offset; double max; int steps; double target; } strip[] = {
        {100, 1000, +1, 0},     // "›" near the start stops at 0
        {1000, 1000, -1, 1000}, // "‹" at the end stays at the end
        {500, 1000, +1, 220}, {500, 1000, -1, 780}, {0, 0, -1, 0},
    };
    for (const Case &c : strip)
        EXPECT_DOUBLE_EQ(whStripTarget(c.offset, c.max, c.steps), c.target) << c.offset << " " << c.steps;
}

TEST(WhValues, BannerLinksOpenOnlyWebAddresses)
{
    // The scheme is matched without regard to case, and an address with a scheme but no host is
    // refused. The script row needs the R"x( delimiter because its text contains )", which would
    // end a plain raw string early.
    struct Case { const char *link; bool opens; } cases[] = {
        {R"("https://example.com/offer?a=1")", true}, {R"("HTTP://example.com")", true},
        {R"("file:///etc/passwd")", false}, {R"x("javascript:alert(1)")x", false}, {R"("smb://host/share")", false},
        {R"("")", false}, {"null", false}, {R"("https://")", false}, {R"("example.com")", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(whBannerLink(val(c.link)).has_value(), c.opens) << c.link;
}

TEST(WhValues, CardFactsOfStockBadgesAndTiers)
{
    // The threshold itself counts as low: 10 of 10 is low, 11 is not. A quantity that is no number
    // behaves unlike a missing one: it is not low and leaves adding enabled.
    struct Case { const char *item; bool low; bool addEnabled; } stock[] = {
        {R"({"qty_available":0})", true, false},
        {R"({})", true, false}, // missing reads as 0
        {R"({"qty_available":10,"low_stock_threshold":10})", true, true},
        {R"({"qty_available":11,"low_stock_threshold":10})", false, true},
        {R"({"qty_available":"many","low_stock_threshold":10})", false, true},
    };
    for (const Case &c : stock) {
        const WhCardFacts f = whCardFacts(rec(c.item), false);
        EXPECT_EQ(f.low, c.low) << c.item;
        EXPECT_EQ(f.addEnabled, c.addEnabled) << c.item;
    }

    // The empty form must leave no stray separator in the spec line, and the bare 5 among the
    // volume breaks is skipped, which leaves one tier.
    const js::Record item = rec(R"({"manufacturer":"ابن حيان","strength":"500mg","form":"","storage_condition":"refrigerated",
        "nearest_expiry_date":"2027-01-01","active_discount_percent":10,"volume_breaks":[{"min_qty":12,"unit_price":90},5]})");
    const WhCardFacts shelf = whCardFacts(item, false);
    EXPECT_EQ(shelf.spec, QStringLiteral("🏭 ابن حيان · 500mg"));
    // The size is asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(shelf.badges.size(), 3);
    EXPECT_EQ(shelf.badges[0], (WhBadgeSpec{QStringLiteral("🧊 مبرَّد"), WhBadgeKind::cold}));
    EXPECT_EQ(shelf.badges[1], (WhBadgeSpec{QStringLiteral("⏳ صلاحية حتى 2027-01-01"), WhBadgeKind::expiry}));
    EXPECT_EQ(shelf.badges[2], (WhBadgeSpec{QStringLiteral("🏷️ خصم 10%"), WhBadgeKind::discount}));
    EXPECT_EQ(shelf.tiers.size(), 1);
    // In the offers strip only the discount badge stays.
    const WhCardFacts offer = whCardFacts(item, true);
    ASSERT_EQ(offer.badges.size(), 1);
    EXPECT_EQ(offer.badges[0].kind, WhBadgeKind::discount);
}

TEST(WhValues, RowsReadListsOfRecordsOrFail)
{
    EXPECT_EQ(_rows(val(R"({"results":[{"id":1},{"id":2}]})")).size(), 2);
    // A null or missing list, or a reply that is no object at all, reads as no rows.
    EXPECT_TRUE(_rows(val(R"({"results":null})")).isEmpty());
    EXPECT_TRUE(_rows(val(R"({})")).isEmpty());
    EXPECT_TRUE(_rows(val(R"([1,2])")).isEmpty());
    EXPECT_EQ(_rows(val(R"({"items":[{"a":1}]})"), QStringLiteral("items")).size(), 1);
    // A list of the wrong shape throws instead. One bad entry fails the whole reply, so a partly
    // read list is never shown as complete.
    EXPECT_THROW(_rows(val(R"({"results":{"id":1}})")), std::runtime_error);
    EXPECT_THROW(_rows(val(R"({"results":[{"id":1},3]})")), std::runtime_error);
}

TEST(WhValues, RepliesOutOfOrderKeepTheNewest)
{
    // Each search takes a ticket before it is sent, and its reply counts only while that ticket is
    // the newest.
    WhLatest search;
    const quint64 first = search.take();
    const quint64 second = search.take();
    EXPECT_FALSE(search.isLatest(first)); // the older search's late reply is dropped
    EXPECT_TRUE(search.isLatest(second));
}
