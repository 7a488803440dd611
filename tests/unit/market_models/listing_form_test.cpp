/*
 * A seller's listing form is followed from its text fields to the checks, the JSON body and the
 * link to a catalogue material. The fields hold text as typed, check() returns the first refusal
 * or nothing, and body() does the trimming and the conversion to numbers. pick() and openListing()
 * fill the form from a record, typing a product name drops the link, and reset() ends editing. The
 * last test covers the helpers for the badge, the status label and the category options.
 */
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "models/market/listing_form.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vamlor;
using namespace vamlor::models::market;
using js::Record;

namespace {

Record formRec(const char *json)
{
    return js::parseJson(QByteArray(json)).value.toMap();
}

// This form passes check() as it stands, so each case below needs to spoil just what it tests. The
// padded name and barcode and the price "2500.0" are there for the body test, which expects them
// trimmed and written as 2500.
ListingForm filled()
{
    ListingForm f;
    f.productName = QStringLiteral(" شراب سعال ");
    f.barcode = QStringLiteral(" 622 ");
    f.expiryDate = QStringLiteral("2027-03-01");
    f.quantity = QStringLiteral("10");
    f.price = QStringLiteral("2500.0");
    return f;
}

} // namespace

TEST(ListingForm, ChecksInOrder)
{
    struct Case
    {
        const char *name;
        std::function<void(ListingForm &)> change;
        // nullopt means that the form is accepted.
        std::optional<QString> refusal;
    };
    // The first two changes spoil two fields at once, so the message shows which check runs first:
    // name before barcode, barcode before expiry. Quantity 0 is accepted, while negative, infinite
    // and unreadable text get the same refusal as an empty field. The minimum order is more
    // lenient: "-2" is a number and is refused, but "x" falls back to 1 and passes.
    const QList<Case> cases = {
        {"complete", [](ListingForm &) {}, std::nullopt},
        {"blank name first", [](ListingForm &f) { f.productName = QStringLiteral("  "); f.barcode.clear(); },
         QStringLiteral("اسم المنتج مطلوب")},
        {"barcode before expiry", [](ListingForm &f) { f.barcode.clear(); f.expiryDate.clear(); },
         QStringLiteral("الباركود مطلوب")},
        {"expiry", [](ListingForm &f) { f.expiryDate.clear(); }, QStringLiteral("تاريخ الصلاحية مطلوب")},
        {"empty quantity", [](ListingForm &f) { f.quantity.clear(); }, QStringLiteral("الكمية مطلوبة")},
        {"negative quantity", [](ListingForm &f) { f.quantity = QStringLiteral("-1"); },
         QStringLiteral("الكمية مطلوبة")},
        {"quantity not a number", [](ListingForm &f) { f.quantity = QStringLiteral("abc"); },
         QStringLiteral("الكمية مطلوبة")},
        {"quantity infinite", [](ListingForm &f) { f.quantity = QStringLiteral("Infinity"); },
         QStringLiteral("الكمية مطلوبة")},
        {"quantity 0 accepted", [](ListingForm &f) { f.quantity = QStringLiteral("0"); }, std::nullopt},
        {"price not a number", [](ListingForm &f) { f.price = QStringLiteral("x"); }, QStringLiteral("السعر مطلوب")},
        {"negative minimum", [](ListingForm &f) { f.minOrder = QStringLiteral("-2"); },
         QStringLiteral("الحد الأدنى للطلب غير صالح")},
        {"minimum not a number is 1", [](ListingForm &f) { f.minOrder = QStringLiteral("x"); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh form for every case keeps one change from leaking into the next.
        ListingForm f = filled();
        c.change(f);
        EXPECT_EQ(f.check(), c.refusal);
    }
}

TEST(ListingForm, BodyInKeyOrder)
{
    ListingForm f = filled();
    // Comparing the JSON text rather than a map makes the key order part of the check. Fields left
    // empty are sent as null instead of being left out, and the unit and minimum order fall back
    // to "pack" and 1.
    EXPECT_EQ(QString::fromUtf8(js::toJson(f.body())),
              QStringLiteral(R"({"name":"شراب سعال","barcode":"622","manufacturer":null,"unit":"pack",)"
                             R"("unit_price":2500,"qty_available":10,"min_order_qty":1,"expiry_date":"2027-03-01",)"
                             R"("batch_no":null,"image_url":null,"description":null,"category_id":null,)"
                             R"("material_id":null})"));
    struct Case
    {
        QString minOrder;
        QString sent;
    };
    // Empty, zero and unreadable minimums are all sent as 1. A fraction is kept, and "3.0" goes
    // out as the whole number 3.
    for (const Case &c : QList<Case>{{QString(), "1"}, {"0", "1"}, {"x", "1"}, {"2.5", "2.5"}, {"3.0", "3"}}) {
        f.minOrder = c.minOrder;
        EXPECT_EQ(js::jsStr(f.body().value(QStringLiteral("min_order_qty"))), c.sent) << c.minOrder.toStdString();
    }
}

TEST(ListingForm, LinkUnlinkAndLock)
{
    const QList<QPair<QString, QString>> options = {{QStringLiteral("c1"), QStringLiteral("عناية")}};
    ListingForm f;
    f.price = QStringLiteral("9");
    f.quantity = QStringLiteral("4");
    // A material of type drug locks the form. Its numeric id 15 is held as the text "15" and is
    // sent as text as well.
    f.pick(formRec(R"({"id":15,"name":"أموكسيسيلين","barcode":"111","manufacturer":"بيتا","type":"drug",
                   "default_sale_price":0,"category_id":"c9"})"),
           options);
    EXPECT_TRUE(f.locked);
    EXPECT_EQ(f.materialId, QStringLiteral("15"));
    EXPECT_EQ(f.price, QStringLiteral("9"));      // no sale price: the price stays
    EXPECT_EQ(f.categoryId, QString());          // unknown category: stays
    EXPECT_EQ(f.quantity, QStringLiteral("4"));   // untouched
    EXPECT_EQ(f.body().value(QStringLiteral("material_id")).toString(), QStringLiteral("15"));

    // Picking again replaces the earlier link and lifts the lock, since this material is not a
    // drug. The sale price of 12 now overwrites the typed 9, and c1 is taken because it is among
    // the options.
    f.pick(formRec(R"({"id":16,"name":"كريم","type":"non_drug","default_sale_price":12,"category_id":"c1"})"), options);
    EXPECT_FALSE(f.locked);
    EXPECT_EQ(f.price, QStringLiteral("12"));
    EXPECT_EQ(f.categoryId, QStringLiteral("c1"));
    EXPECT_EQ(f.linkInfo, QStringLiteral("🔗 مرتبط بشجرة المواد"));

    // One letter typed after the pick unlinks: the typed name and no material go out.
    f.typeProductName(QStringLiteral("كريمx"));
    EXPECT_TRUE(f.body().value(QStringLiteral("material_id")).isNull());
    EXPECT_EQ(f.body().value(QStringLiteral("name")).toString(), QStringLiteral("كريمx"));
    EXPECT_TRUE(f.linkInfo.isEmpty());
}

TEST(ListingForm, OpensAListingForEditing)
{
    ListingForm f;
    // The timestamp is cut to its date, and the null minimum order becomes "1". The missing unit
    // becomes "pack" and the missing barcode an empty text. The nested material is a drug, so the
    // form opens locked, just as after a pick.
    f.openListing(formRec(R"({"id":"L9","name":"شاش","expiry_date":"2026-03-01T00:00:00Z","qty_available":3,
                          "unit_price":1.5,"min_order_qty":null,"material_id":4,"material":{"type":"drug"},
                          "category_id":"zz"})"));
    EXPECT_TRUE(f.editing);
    EXPECT_TRUE(f.locked);
    EXPECT_EQ(f.expiryDate, QStringLiteral("2026-03-01"));
    EXPECT_EQ(f.minOrder, QStringLiteral("1"));
    EXPECT_EQ(f.unit, QStringLiteral("pack"));
    EXPECT_EQ(f.barcode, QString());
    // A category that is not among the options still goes back as it was.
    EXPECT_EQ(f.body().value(QStringLiteral("category_id")).toString(), QStringLiteral("zz"));
    f.reset();
    EXPECT_FALSE(f.editing);
    // Reset puts the minimum order at "1", not at an empty text.
    EXPECT_EQ(f.minOrder, QStringLiteral("1"));
}

TEST(ListingForm, ActiveBadgeAndStatusLabels)
{
    // A missing meta and a null total both read "0", so the badge is not left blank.
    EXPECT_EQ(activeBadgeText(formRec(R"({"meta":{"total":4}})")), QStringLiteral("4"));
    EXPECT_EQ(activeBadgeText(formRec(R"({"results":[]})")), QStringLiteral("0"));
    EXPECT_EQ(activeBadgeText(formRec(R"({"meta":{"total":null}})")), QStringLiteral("0"));
    EXPECT_EQ(listingStatusLabel(QStringLiteral("sold_out")), QStringLiteral("نفدت الكمية"));
    // A status without a label is shown as it came.
    EXPECT_EQ(listingStatusLabel(QStringLiteral("odd")), QStringLiteral("odd"));
    // The options come from the children of a tree node. The 7 is not a record and is skipped, and
    // the id 3 becomes the text "3".
    const auto options = categoryOptions(formRec(R"({"tree":[{"children":[{"id":3,"name":"عناية"},7]}]})"));
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options[0].first, QStringLiteral("3"));
    EXPECT_TRUE(categoryOptions(formRec(R"({"tree":[]})")).isEmpty());
}
