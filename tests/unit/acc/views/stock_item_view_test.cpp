/*
 * Checks how the view turns a loosely typed stock record into numbers, texts and flags. Each test
 * builds a js::Record, through one() for a single field or field by field, wraps it in a
 * StockItemView and compares what the accessors return. Where a test changes the record later it
 * builds a new view from it, so nothing here relies on a view following its record.
 */
#include "acc/views/stock_item_view.h"

#include "one_field_record.h"

#include <gtest/gtest.h>

#include <limits>

namespace vamlor::acc {
namespace {

using namespace Qt::StringLiterals;

using test::one;

struct PackCase
{
    const char *name;
    js::Value perPack;
    double units;
};

TEST(StockItemView, UnitsPerPackIsAtLeastOne)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Text is read by its leading number, so "12 tabs" gives 12, while 0.5, null and text without
    // a number end at 1. Text too large for a double becomes infinity and is passed through, not
    // reset to 1.
    const PackCase cases[] = {
        {"absent", js::jsUndefined(), 1},      {"null", js::Value(nullptr), 1},
        {"ten", js::Value(10), 10},            {"half", js::Value(0.5), 1},
        {"text with a unit", js::Value(u"12 tabs"_s), 12},
        {"junk text", js::Value(u"box"_s), 1}, {"huge text", js::Value(u"1e400"_s), inf},
    };
    for (const PackCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StockItemView(one(StockItemView::kUnitsPerPack, c.perPack)).unitsPerPack(), c.units);
    }
}

TEST(StockItemView, LooseUnitsReadThePacksLeftAfterReservations)
{
    js::Record r;
    r.insert(StockItemView::kQty, 3);
    r.insert(StockItemView::kReservedQty, u"1"_s);
    r.insert(StockItemView::kLooseQty, 4);
    r.insert(StockItemView::kUnitsPerPack, 10);
    r.insert(StockItemView::kUnitCostPrice, u"20 "_s);
    r.insert(StockItemView::kUnitSalePrice, 30);
    const StockItemView item(r);
    // 3 packs less 1 reserved leave 2, and 2 * 10 + 4 loose make 24 units. The pack prices are
    // divided by the same 10: 20 / 10 = 2 and 30 / 10 = 3. Numbers stored as text count too, with
    // or without a trailing space.
    EXPECT_EQ(item.availableQty(), 2);
    EXPECT_EQ(item.looseAvailableUnits(), 24);
    EXPECT_EQ(item.looseCost(), 2);
    EXPECT_EQ(item.loosePrice(), 3);
    // The override is already a price per loose unit, so it replaces 30 / 10 and is not divided
    // again.
    r.insert(StockItemView::kLoosePriceOverride, 3.5);
    EXPECT_EQ(StockItemView(r).loosePrice(), 3.5);
    // With -5 packs and 1 reserved the pack part counts as 0 instead of -60 units, which leaves
    // the 4 loose ones.
    r.insert(StockItemView::kQty, -5);
    EXPECT_EQ(StockItemView(r).looseAvailableUnits(), 4);
}

struct TextCase
{
    const char *name;
    js::Value value;
    QString text;
    QString given;
};

// A falsy barcode or picture is shown as nothing where the plain text reader
// shows it as stored.
TEST(StockItemView, GivenTextsHideFalsyValues)
{
    const TextCase cases[] = {
        {"absent", js::jsUndefined(), u""_s, u""_s},
        {"null", js::Value(nullptr), u""_s, u""_s},
        {"zero", js::Value(0), u"0"_s, u""_s},
        {"false", js::Value(false), u"false"_s, u""_s},
        {"number", js::Value(622), u"622"_s, u"622"_s},
        {"text", js::Value(u"622x"_s), u"622x"_s, u"622x"_s},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StockItemView(one(StockItemView::kBarcode, c.value)).barcode(), c.text);
        EXPECT_EQ(StockItemView(one(StockItemView::kBarcode, c.value)).givenBarcode(), c.given);
        EXPECT_EQ(StockItemView(one(StockItemView::kImageUrl, c.value)).givenImageUrl(), c.given);
    }
}

TEST(StockItemView, AllBarcodesStartWithTheMainOne)
{
    js::Record r = one(StockItemView::kBarcodes, js::List{111, js::Value(nullptr), u"b"_s});
    // The main barcode keeps the first place as an empty text when it is absent, and a null entry
    // in the list keeps its place too.
    EXPECT_EQ(StockItemView(r).allBarcodes(), (QStringList{u""_s, u"111"_s, u""_s, u"b"_s}));
    r.insert(StockItemView::kBarcode, u"a"_s);
    r.insert(StockItemView::kBarcodes, u"b,c"_s);
    // A list field that holds text adds nothing: "b,c" is not split at the comma.
    EXPECT_EQ(StockItemView(r).allBarcodes(), QStringList{u"a"_s});
}

TEST(StockItemView, OnlyTheDrugTypeIsADrug)
{
    EXPECT_TRUE(StockItemView(one(StockItemView::kMaterialType, u"drug"_s)).isDrug());
    // The type is compared with its case.
    EXPECT_FALSE(StockItemView(one(StockItemView::kMaterialType, u"Drug"_s)).isDrug());
    EXPECT_FALSE(StockItemView(js::Record()).isDrug());
}

} // namespace
} // namespace vamlor::acc
