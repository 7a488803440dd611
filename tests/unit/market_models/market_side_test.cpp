/*
 * Checks the rules behind group buys, wanted requests, bids, pledges and the wishlist. Form
 * readers take the typed texts and return either something that can be sent or a refusal; the
 * accepted input is then followed on to the JSON body. The group buy checks go from the raw
 * figures to a percent, and from that percent to the bar's share and the line of text. The
 * wishlist and requester checks read their titles and lines through the view classes.
 */
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "models/market/market_side.h"
#include "models/market/market_side_views.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vamlor;
using namespace vamlor::models::market;
using js::Record;
using js::Value;

namespace {

Record sideRec(const char *json)
{
    return js::parseJson(QByteArray(json)).value.toMap();
}

} // namespace

// The percent is rounded to a whole number, so 2 of 3 gives 67, and capped at 100. A target of 0
// gives 100 once something is pledged and no percent when nothing is. A negative pledge keeps its
// negative percent, but the bar's share stops at 0.
TEST(MarketSide, GroupBuyPercentRule)
{
    struct Case
    {
        Value pledged;
        Value target;
        std::optional<qint64> percent;
        double share;
    };
    const QList<Case> cases = {
        {45, 100, 45, 0.45}, {45, 90, 50, 0.5},     {1, 3, 33, 0.33},  {2, 3, 67, 0.67},
        {150, 100, 100, 1},  {5, 0, 100, 1},        {0, 0, std::nullopt, 0},
        {Value(QStringLiteral("x")), 10, std::nullopt, 0},           {-5, 100, -5, 0},
        // Figures past a whole number's range are clamped before they are converted.
        {5e17, 1, 100, 1},   {-5e17, 1, -1000000000000000, 0},
    };
    // The 5e17 rows come to 5e19 percent, more than a qint64 can hold, and converting such a
    // double to an integer is undefined in C++. Hence the clamp comes first; the low end comes out
    // as −10^15.
    for (const Case &c : cases) {
        SCOPED_TRACE(js::jsStr(c.pledged).toStdString() + "/" + js::jsStr(c.target).toStdString());
        const auto p = groupBuyPercent(c.pledged, c.target);
        EXPECT_EQ(p, c.percent);
        // The share is taken from the rounded percent and not from the raw figures: 1 of 3 has to
        // give 0.33, and 0.3333 would miss the tolerance.
        EXPECT_NEAR(groupBuyBarShare(p), c.share, 1e-9);
    }
    EXPECT_EQ(groupBuyPercentText(std::nullopt), QStringLiteral("—"));

    // The line reads right to left also when it holds figures only.
    const QString line = groupBuyLine(sideRec(R"({"pledged_qty":150,"target_qty":100})"));
    // The pledged figure is shown as it is, 150, while the percent beside it is capped. The line
    // begins with the invisible mark U+200F; digits and brackets alone have no strong direction,
    // so without the mark isRightToLeft() would be false.
    EXPECT_EQ(line, QStringLiteral("\u200F150 / 100 (100%)"));
    EXPECT_TRUE(line.isRightToLeft());
    EXPECT_TRUE(groupBuyLine(sideRec(R"({"pledged_qty":45,"target_qty":100,"unit_price":250})"))
                    .startsWith(QStringLiteral("\u200F45 / 100 (45%) — السعر المقترح: ")));
}

// The maximum price is optional: left empty it is sent as null, but a text that is no number is
// refused with its own message. The name is trimmed before the check, so blanks alone count as no
// name, and the quantity must be finite and above zero.
TEST(MarketSide, WantedFormAndBidsRefuseWhatCannotBeSent)
{
    struct Case
    {
        QString name, qty, maxPrice;
        std::optional<QString> refusal;
        QString body;
    };
    const QString need = QStringLiteral("أدخل اسم الصنف والكمية");
    const QList<Case> cases = {
        {"أنسولين", "3", "", std::nullopt, R"({"name":"أنسولين","qty_needed":3,"max_price":null})"},
        {" أنسولين ", "2.5", "1200", std::nullopt, R"({"name":"أنسولين","qty_needed":2.5,"max_price":1200})"},
        {"  ", "3", "", need, {}},
        {"x", "0", "", need, {}},
        {"x", "-1", "", need, {}},
        {"x", "abc", "", need, {}},
        {"x", "Infinity", "", need, {}},
        {"x", "3", "abc", QStringLiteral("الحد الأقصى للسعر يجب أن يكون رقمًا"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.qty.toStdString() + " " + c.maxPrice.toStdString());
        const auto read = readWantedForm(c.name, c.qty, c.maxPrice);
        if (c.refusal) {
            // The ASSERT on the alternative comes before std::get, which throws when the variant
            // holds the other type.
            ASSERT_TRUE(std::holds_alternative<QString>(read));
            EXPECT_EQ(std::get<QString>(read), *c.refusal);
        } else {
            ASSERT_TRUE(std::holds_alternative<WantedInput>(read));
            // The body shows what the reading did: " أنسولين " has lost its blanks, and the typed
            // figures are JSON numbers, not texts.
            EXPECT_EQ(QString::fromUtf8(js::toJson(wantedBody(std::get<WantedInput>(read)))), c.body);
        }
    }

    struct Bid
    {
        QString price, qty;
        bool ok;
    };
    // Price and quantity are both needed, finite and above zero. Only the kind of result is
    // checked for these rows, not the wording of a refusal.
    for (const Bid &b : QList<Bid>{{"250", "4", true}, {"", "", false}, {"0", "4", false}, {"250", "0", false},
                                   {"abc", "4", false}, {"250", "NaN", false}, {"Infinity", "4", false}})
        EXPECT_EQ(std::holds_alternative<Record>(readBid(b.price, b.qty)), b.ok)
            << b.price.toStdString() << " " << b.qty.toStdString();
    // "250.0" is sent as 250: a whole figure is written without a fraction however it was typed.
    EXPECT_EQ(QString::fromUtf8(js::toJson(std::get<Record>(readBid("250.0", "4")))),
              QStringLiteral(R"({"unit_price":250,"qty_available":4})"));
}

// The same bounds as for a bid's figures, but a refusal here is just an absent value, so any
// message is up to the caller.
TEST(MarketSide, PledgeNeedsAFiniteQuantityAboveZero)
{
    EXPECT_EQ(readPledge("12"), 12.0);
    for (const char *bad : {"0", "-1", "", "abc", "Infinity"})
        EXPECT_EQ(readPledge(QString::fromLatin1(bad)), std::nullopt) << bad;
}

TEST(MarketSide, WishlistTitles)
{
    // The material's name wins over the keyword, and the detail skips the empty strength. Without
    // a material the keyword becomes the title and the detail is empty; an empty keyword ends in a
    // dash.
    const WishlistEntryView material(sideRec(R"({"keyword":"باراسيتامول","material":{"name":"بنادول","manufacturer":"جي",
                                               "strength":"","form":"أقراص"}})"));
    EXPECT_EQ(material.title(), QStringLiteral("بنادول"));
    EXPECT_EQ(material.detail(), QStringLiteral("جي · أقراص"));
    EXPECT_EQ(WishlistEntryView(sideRec(R"({"keyword":"فيتامين"})")).title(), QStringLiteral("فيتامين"));
    EXPECT_EQ(WishlistEntryView(sideRec(R"({"keyword":""})")).title(), QStringLiteral("—"));
    EXPECT_EQ(WishlistEntryView(sideRec(R"({"keyword":"x"})")).detail(), QString());
}

// Empty bid objects count too, as only the number of bids matters. A pharmacy sent as text shows a
// dash, and absent bids count as 0.
TEST(MarketSide, RequesterLineCountsBids)
{
    EXPECT_EQ(WantedRequestView(sideRec(R"({"pharmacy":{"name":"الأمل"},"bids":[{},{}]})")).requesterLine(),
              QStringLiteral("بواسطة: الأمل · 2 عرض سعر"));
    EXPECT_EQ(WantedRequestView(sideRec(R"({"pharmacy":"x"})")).requesterLine(), QStringLiteral("بواسطة: — · 0 عرض سعر"));
}
