/*
 * Puts MarketCart through its life as a value: offers parsed from JSON are added, quantities
 * typed, lines removed, and the outcome compared as line fields, message texts or encoded JSON.
 * The cart holds a list of records; encode and decode turn that list into text and back, while
 * save and load go through LocalPrefs with the pharmacy id. Tests up to the last work on carts in
 * memory and share no state. The last one uses the LocalPrefs singleton, so it resets it before,
 * between and after its steps.
 */
#include "core/js/json.h"
#include "core/settings/local_prefs.h"
#include "models/market/market_cart.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vamlor;
using namespace vamlor::models::market;
using js::Record;
using js::Value;

namespace {

// Serves for offers, stored lines and server replies alike. The parse result is taken unchecked,
// so a typo in a literal shows up as a failed expectation further down, not as a parse error.
Record listing(const char *json)
{
    return js::parseJson(QByteArray(json)).value.toMap();
}

// The quantities tried below are chosen around this offer's minimum of 2 and its 5 available. The
// null form and the price written 2.0 are there for the stored JSON test, which expects an empty
// text and a plain 2.
const char *kOffer = R"({"id":"L1","name":"باراسيتامول","manufacturer":"ألفا","strength":"500mg","form":null,
  "barcode":"622","unit_price":2.0,"unit":"pack","qty_available":5,"min_order_qty":2,"pharmacy_id":"p2",
  "pharmacy":{"name":"صيدلية الشفاء"}})";

QString stored(const MarketCart &cart)
{
    return MarketCart::encode(cart.lines());
}

} // namespace

// A single add is refused when it is under the minimum or over the available amount, but a merge
// is clamped instead: 4 and then 3 make 7, which is cut to 5 and still reported as added. A
// refused add leaves no line behind.
TEST(MarketCart, AddChecksMinimumAvailabilityAndMerges)
{
    struct Case
    {
        const char *name;
        QList<double> adds;
        QString lastText;
        Value finalQty; // undefined: the cart stays empty
    };
    const QList<Case> cases = {
        {"below the minimum", {1}, QStringLiteral("الحد الأدنى للطلب: 2"), js::jsUndefined()},
        {"above the available", {6}, QStringLiteral("الكمية المطلوبة أكبر من المتاح"), js::jsUndefined()},
        {"merge clamps to the available", {4, 3}, QStringLiteral("أُضيف للسلة"), Value(5)},
        {"2.0 stored as an integer", {2.0}, QStringLiteral("أُضيف للسلة"), Value(2)},
        {"2.5 stays a fraction", {2.5}, QStringLiteral("أُضيف للسلة"), Value(2.5)},
        {"not a number refused", {std::nan("")}, QStringLiteral("القيمة المدخلة ليست رقمًا صالحًا"),
         js::jsUndefined()},
        {"infinity refused", {INFINITY}, QStringLiteral("القيمة المدخلة ليست رقمًا صالحًا"), js::jsUndefined()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarketCart cart;
        Feedback last;
        // The feedback is overwritten on each pass, so a row with several adds states the message
        // of its last one.
        for (double q : c.adds)
            last = cart.add(listing(kOffer), q);
        EXPECT_EQ(last.text, c.lastText);
        if (c.finalQty.isUndefined()) {
            EXPECT_TRUE(cart.isEmpty());
        } else {
            // ASSERT ends the test here when the line is absent, before lines()[0] would index an
            // empty list.
            ASSERT_EQ(cart.size(), 1);
            const Value qty = cart.lines()[0].value(QStringLiteral("qty"));
            EXPECT_EQ(qty, c.finalQty);
            // Value and number kind are checked apart: 2.0 has to be held as an integer, while 2.5
            // has to stay a fraction.
            EXPECT_EQ(qty.isInteger(), c.finalQty.isInteger());
        }
    }
}

// An absent min_order_qty counts as 1: the refusal of 0.5 names 1 as the minimum, and the accepted
// line carries minQty 1. The offer also has a numeric id and a price given as text, and neither
// stops the add.
TEST(MarketCart, ListingWithoutMinimumTakesOneAndRefusesHalf)
{
    MarketCart cart;
    const Record offer = listing(R"({"id":7,"qty_available":3,"unit_price":"4.5"})");
    EXPECT_EQ(cart.add(offer, 0.5).text, QStringLiteral("الحد الأدنى للطلب: 1"));
    EXPECT_TRUE(cart.add(offer, 1).isOk());
    EXPECT_EQ(cart.lines()[0].value(QStringLiteral("minQty")), Value(1));
    // No seller record: the seller's name is a dash.
    EXPECT_EQ(cart.lines()[0].value(QStringLiteral("sellerName")), Value(QStringLiteral("—")));
}

// The whole text is compared, so renaming or moving a key fails here. It also fixes how an offer
// becomes a line: id turns into listingId, the null form into an empty text, 2.0 into 2, and the
// seller's name is lifted out of the nested pharmacy record.
TEST(MarketCart, StoredJsonKeepsTheLineKeyOrder)
{
    MarketCart cart;
    ASSERT_TRUE(cart.add(listing(kOffer), 2).isOk());
    EXPECT_EQ(stored(cart),
              QStringLiteral(R"([{"listingId":"L1","name":"باراسيتامول","manufacturer":"ألفا","strength":"500mg",)"
                             R"("form":"","barcode":"622","unitPrice":2,"unit":"pack","qty":2,"sellerId":"p2",)"
                             R"("sellerName":"صيدلية الشفاء","maxQty":5,"minQty":2}])"));
}

// With a maximum of 3 and a minimum of 5, typing 50 gives 3 and then 5, so swapping the two clamps
// would change the result. Empty or unreadable text falls to the minimum, a null minimum counts as
// 1, and 1e400, too large for a double, ends at the maximum.
TEST(MarketCart, TypingClampsToTheMaximumThenTheMinimum)
{
    struct Case
    {
        const char *maxQty;
        const char *minQty;
        QString typed;
        QString stored;
    };
    const QList<Case> cases = {
        {"20", "1", QStringLiteral("50"), QStringLiteral("20")},
        {"3", "5", QStringLiteral("50"), QStringLiteral("5")}, // the minimum wins
        {"20", "4", QStringLiteral("abc"), QStringLiteral("4")},
        {"20", "4", QStringLiteral(""), QStringLiteral("4")},
        {"20", "1", QStringLiteral("7.5"), QStringLiteral("7.5")},
        {"20", "1", QStringLiteral("١٢"), QStringLiteral("12")},
        {"20", "1", QStringLiteral("1e400"), QStringLiteral("20")},
        {"20", "null", QStringLiteral("0"), QStringLiteral("1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The limits are spliced in as raw JSON so that a row can pass null. The starting quantity
        // of 2 is no row's expected result, so a call that changed nothing would fail every row.
        const QByteArray line =
            QByteArray(R"({"listingId":"a","qty":2,"maxQty":)") + c.maxQty + R"(,"minQty":)" + c.minQty + "}";
        MarketCart cart(QList<Record>{listing(line.constData())});
        cart.typeQuantity(0, c.typed);
        EXPECT_EQ(cart.quantityText(0), c.stored);
    }
}

// The total is 2.5 × 4 + 0 + 0.1 × 3 = 10.3: a price that is no number adds nothing, yet its line
// still goes to checkout with its quantity of 10. The comparison has a tolerance because 0.1 has
// no exact binary form.
TEST(MarketCart, TotalRemoveClearAndCheckoutItems)
{
    MarketCart cart({listing(R"({"listingId":"a","unitPrice":2.5,"qty":4})"),
                     listing(R"({"listingId":"b","unitPrice":"x","qty":10})"),
                     listing(R"({"listingId":"c","unitPrice":0.1,"qty":3})")});
    EXPECT_NEAR(cart.total(), 10.3, 1e-9);
    EXPECT_EQ(QString::fromUtf8(js::toJson(cart.checkoutItems())),
              QStringLiteral(R"([{"listing_id":"a","qty":4},{"listing_id":"b","qty":10},{"listing_id":"c","qty":3}])"));
    cart.remove(1);
    EXPECT_EQ(cart.size(), 2);
    cart.remove(9); // gone meanwhile: nothing happens
    EXPECT_EQ(cart.size(), 2);
    cart.clear();
    EXPECT_EQ(stored(cart), QStringLiteral("[]"));
}

// Text that is missing, unreadable or not an array opens as no lines. Inside an array the elements
// are judged one by one: of the five in the last row, the number, the text and the null are
// dropped and the two objects stay.
TEST(MarketCart, DamagedStoredTextOpensEmpty)
{
    struct Case
    {
        std::optional<QString> text;
        int lines;
    };
    const QList<Case> cases = {
        {std::nullopt, 0},
        {QStringLiteral("{}"), 0},
        {QStringLiteral("not json"), 0},
        {QStringLiteral(R"([1,"x",{"listingId":"a"},null,{"listingId":"b"}])"), 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarketCart::decode(c.text).size(), c.lines) << c.text.value_or("<none>").toStdString();
}

// The count is the length of the reply's orders array, whatever its elements hold; a reply without
// that array reads as 0 and still gets the success text.
TEST(MarketCart, CreatedTextCountsTheReplysOrders)
{
    EXPECT_EQ(MarketCart::createdText(listing(R"({"orders":[{},{}]})")), QStringLiteral("تم إنشاء 2 طلبية بنجاح"));
    EXPECT_EQ(MarketCart::createdText(listing(R"({"ok":true})")), QStringLiteral("تم إنشاء 0 طلبية بنجاح"));
}

TEST(MarketCart, SurvivesARestartAndStaysWithItsPharmacy)
{
    test::TempDataFolder folder;
    // Drops any instance left by an earlier test, so that the preferences are opened anew after
    // the folder is set up.
    settings::LocalPrefs::resetForTests();
    {
        // The inner scope ends the cart's life before the reload, so the line found below can come
        // only from what was saved.
        MarketCart cart;
        ASSERT_TRUE(cart.add(listing(kOffer), 2).isOk());
        cart.save(Value(QStringLiteral("p_one")));
        // The reload below depends on the written file, so pending writes have to finish before
        // the instance is reset.
        settings::LocalPrefs::instance().waitForWrites();
    }
    settings::LocalPrefs::resetForTests(); // a restart: the file is read afresh
    EXPECT_EQ(MarketCart::load(Value(QStringLiteral("p_one"))).size(), 1);
    EXPECT_TRUE(MarketCart::load(Value(QStringLiteral("p_two"))).isEmpty());
    EXPECT_EQ(MarketCart::prefKey(Value(12)), QStringLiteral("zr_market_cart_12"));
    // Runs while the temporary folder still exists, so no later test meets an instance that was
    // filled from it.
    settings::LocalPrefs::resetForTests();
}
