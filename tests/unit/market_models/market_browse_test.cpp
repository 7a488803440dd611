/*
 * Market listings are parsed from JSON, grouped into products and sorted, and the texts shown for
 * them are checked. groupListings() gathers the offers of one product and orders them by price, so
 * a group's first offer is its cheapest; sortGroups() then reorders the groups themselves. Most
 * cases compare ids instead of whole records. The remaining tests cover the merge sort, the grid
 * columns, the quantity in the offers dialog and the guard against late replies.
 */
#include "core/js/json.h"
#include "models/market/market_browse.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models::market;
using js::Record;

namespace {

QList<Record> listings(const char *json)
{
    QList<Record> out;
    for (const auto &v : js::parseJson(QByteArray(json)).value.toArray())
        out.append(v.toMap());
    return out;
}

QStringList ids(const MarketGroup &group)
{
    QStringList out;
    for (const Record &offer : group.offers)
        out << offer.value(QStringLiteral("id")).toString();
    return out;
}

// Each group becomes its offer ids joined by "+", so "B+C+A" checks both who is in the group and
// in which order.
QStringList firstIds(const QList<MarketGroup> &groups)
{
    QStringList out;
    for (const auto &g : groups)
        out << ids(g).join(QLatin1Char('+'));
    return out;
}

} // namespace

TEST(MarketBrowse, GroupsByBarcodeThenByName)
{
    struct Case
    {
        const char *name;
        const char *listings;
        QStringList groups;
    };
    // The key is the trimmed barcode or, when that is blank, the trimmed name in lower case.
    // Within a group the offers go by price: 5, 3 and "3" list as B, C, A, because the text "3"
    // equals the number 3 and equal prices keep their input order.
    const QList<Case> cases = {
        {"same barcode, names differ in case",
         R"([{"id":"a","barcode":"622","name":"Para"},{"id":"b","barcode":" 622 ","name":"PARA"},
             {"id":"c","barcode":"622","name":"other"}])",
         {QStringLiteral("a+b+c")}},
        {"no barcode: names differ in case and blanks",
         R"([{"id":"a","name":"Para"},{"id":"b","name":"  para "},{"id":"c","name":"para extra"}])",
         {QStringLiteral("a+b"), QStringLiteral("c")}},
        {"barcode of blanks goes by name",
         R"([{"id":"a","barcode":"   ","name":"X"},{"id":"b","barcode":null,"name":"x"}])", {QStringLiteral("a+b")}},
        {"prices 5, 3, 3 list as B, C, A",
         R"([{"id":"A","barcode":"1","unit_price":5},{"id":"B","barcode":"1","unit_price":3},
             {"id":"C","barcode":"1","unit_price":"3"}])",
         {QStringLiteral("B+C+A")}},
        // One key for both: a barcode as it is, a name in lower case.
        {"barcode abc and a name ABC without barcode",
         R"([{"id":"a","barcode":"abc","name":"Para"},{"id":"b","name":" ABC "}])", {QStringLiteral("a+b")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstIds(groupListings(listings(c.listings))), c.groups);
    }
}

TEST(MarketBrowse, SortsAreStableAndTolerateUnreadableTimes)
{
    struct Case
    {
        const char *name;
        BrowseSort sort;
        const char *listings;
        QStringList order;
    };
    // A group's time is that of its cheapest offer: "old" costs 1 and dates from January, so the
    // March date of "oldDear" does not count and the February group comes first. An unreadable
    // time ties with whatever it is compared with, so a and c stay put while d and b change places
    // by date.
    const QList<Case> cases = {
        {"newest by the cheapest offer's time", BrowseSort::Newest,
         R"([{"id":"old","barcode":"1","unit_price":1,"created_at":"2026-01-01T00:00:00Z"},
             {"id":"oldDear","barcode":"1","unit_price":9,"created_at":"2026-03-01T00:00:00Z"},
             {"id":"new","barcode":"2","unit_price":1,"created_at":"2026-02-01T00:00:00Z"}])",
         {QStringLiteral("new"), QStringLiteral("old+oldDear")}},
        {"unreadable times keep their places", BrowseSort::Newest,
         R"([{"id":"a","barcode":"1","created_at":"x"},{"id":"b","barcode":"2","created_at":"2026-01-01T00:00:00Z"},
             {"id":"d","barcode":"4","created_at":"2026-02-01T00:00:00Z"},{"id":"c","barcode":"3","created_at":"y"}])",
         {QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("c")}},
        {"lowest price, ties in group order", BrowseSort::PriceAsc,
         R"([{"id":"a","barcode":"1","unit_price":4},{"id":"b","barcode":"2","unit_price":2},
             {"id":"c","barcode":"3","unit_price":2}])",
         {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto groups = groupListings(listings(c.listings));
        // Sorts in place and must come after grouping, since it relies on the order of offers
        // inside each group.
        sortGroups(groups, c.sort);
        EXPECT_EQ(firstIds(groups), c.order);
    }
}

TEST(MarketBrowse, MergeSortIsStableOnEveryLength)
{
    // Starting at 0 covers the empty list and the list of one, where the checking loop below has
    // nothing to compare.
    for (int n = 0; n < 40; ++n) {
        QList<QPair<int, int>> items;
        // The keys run 0, 2, 4, 1, 3 and then repeat, so lists of six or more contain ties. The
        // second number records the original place.
        for (int i = 0; i < n; ++i)
            items.append({(i * 7) % 5, i});
        // The comparison returns a negative, zero or positive number. Subtracting is fine here
        // because the keys stay between 0 and 4.
        stableMergeSort<QPair<int, int>>(items, [](const auto &a, const auto &b) { return a.first - b.first; });
        for (int i = 1; i < n; ++i) {
            ASSERT_LE(items[i - 1].first, items[i].first);
            // Equal keys must still have rising original places, which is what makes the sort
            // stable.
            if (items[i - 1].first == items[i].first)
                ASSERT_LT(items[i - 1].second, items[i].second);
        }
    }
}

TEST(MarketBrowse, GridColumnsAtWidths)
{
    struct Case
    {
        double width;
        int columns;
    };
    // Widths too small for a card, zero included, still give one column, so callers can divide by
    // the result.
    for (const Case &c : QList<Case>{{700, 2}, {946, 3}, {1200, 5}, {100, 1}, {0, 1}})
        EXPECT_EQ(marketGridColumns(c.width), c.columns) << c.width;
    // Ties the 946 row above to the layout: a width of 1200 less the sidebar and its gap. Changing
    // either constant means choosing that row again.
    EXPECT_EQ(1200 - kSidebarWidth - kSidebarGap, 946);
}

TEST(MarketBrowse, CardTextsAndCounts)
{
    // Barcode 2 has two offers, and c at price 1 is listed before b at 2. The cheapest one, c, has
    // no image, so the group's image comes from b; the empty image text of a counts as none.
    const auto groups = groupListings(listings(
        R"([{"id":"a","barcode":"1","unit_price":2,"pharmacy":{"name":"الشفاء"},"image_url":""},
            {"id":"b","barcode":"2","unit_price":2,"image_url":"https://x/i.png"},
            {"id":"c","barcode":"2","unit_price":1,"pharmacy":{"name":"الأمل"},"unit":"loose"}])"));
    EXPECT_EQ(offersLine(groups[0]), QStringLiteral("عرض من الشفاء"));
    EXPECT_EQ(offersLine(groups[1]), QStringLiteral("ابتداءً من 2 عرض"));
    EXPECT_FALSE(groups[0].imageUrl().has_value());
    EXPECT_EQ(groups[1].imageUrl()->toString(), QStringLiteral("https://x/i.png"));
    EXPECT_EQ(unitWord(groups[1].cheapest()), QStringLiteral("وحدة"));
    // offers[1] is b, which has no pharmacy, so a dash stands in for the seller's name.
    EXPECT_EQ(sellerName(groups[1].offers[1]), QStringLiteral("—"));

    // The reply's own total wins over the number of rows it carries: 140 with one row. Without a
    // total the rows are counted.
    EXPECT_EQ(replyTotal(js::parseJson(R"({"total":140,"results":[{}]})").value.toMap()), QStringLiteral("140"));
    EXPECT_EQ(replyTotal(js::parseJson(R"({"results":[{},{}]})").value.toMap()), QStringLiteral("2"));
}

TEST(MarketBrowse, OffersDialogQuantity)
{
    const Record withMin = js::parseJson(R"({"min_order_qty":3})").value.toMap();
    EXPECT_EQ(offerStartQuantity(withMin), QStringLiteral("3"));
    EXPECT_EQ(offerStartQuantity(Record()), QStringLiteral("1"));
    // Zero, empty and unreadable input all fall back to the offer's minimum of 3. Infinity does
    // parse as a number, so it does not fall back; it gives no quantity at all.
    EXPECT_EQ(offerAddQuantity(withMin, QStringLiteral("0")), 3.0);
    EXPECT_EQ(offerAddQuantity(withMin, QString()), 3.0);
    EXPECT_EQ(offerAddQuantity(withMin, QStringLiteral("abc")), 3.0);
    EXPECT_EQ(offerAddQuantity(withMin, QStringLiteral("4")), 4.0);
    EXPECT_EQ(offerAddQuantity(withMin, QStringLiteral("Infinity")), std::nullopt);
}

TEST(MarketBrowse, OnlyTheNewestReplyIsTaken)
{
    // Each load takes a ticket from next() and checks it when its reply arrives. Taking a new
    // ticket makes the earlier ones stale, so a slow old reply cannot replace a newer one.
    LatestOnly latest;
    const auto first = latest.next();
    const auto second = latest.next();
    // The first load's reply arrives after the second was asked for.
    EXPECT_FALSE(latest.isLatest(first));
    EXPECT_TRUE(latest.isLatest(second));
}
