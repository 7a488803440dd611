/*
 * Checks how views over catalogue materials, ingredients, search results and material replies read
 * loosely typed records. Table-driven tests put a stored value under a key, wrap the record in a
 * view and compare what the reader returns; an undefined value leaves the key out, so a missing
 * field runs through the same loop as a null. SCOPED_TRACE names the row in a failure, because the
 * rows of a table share the same assertion lines. The remaining tests build records by hand where
 * several fields must be present together or a stored value changes halfway.
 */
#include "acc/views/catalogue_material_view.h"
#include "acc/views/material_replies_view.h"
#include "acc/views/search_reply_view.h"

#include "one_field_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vamlor::acc {
namespace {

using namespace Qt::StringLiterals;

using test::one;

struct MaterialTypeCase
{
    const char *name;
    js::Value type;
    bool drug;
    QString given;
};

// isDrug matches the stored text exactly, case included, so "Drug" is not a drug. givenType still
// turns what was stored into text: the number 1 shows as "1" although it names no known type.
TEST(CatalogueMaterialView, OnlyTheTextDrugIsADrug)
{
    const MaterialTypeCase cases[] = {
        {"absent", js::jsUndefined(), false, u""_s},  {"null", js::Value(nullptr), false, u""_s},
        {"drug", js::Value(u"drug"_s), true, u"drug"_s}, {"other case", js::Value(u"Drug"_s), false, u"Drug"_s},
        {"non drug", js::Value(u"non_drug"_s), false, u"non_drug"_s}, {"number", js::Value(1), false, u"1"_s},
    };
    for (const MaterialTypeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogueMaterialView m(one(CatalogueMaterialView::kType, c.type));
        EXPECT_EQ(m.isDrug(), c.drug);
        EXPECT_EQ(m.givenType(), c.given);
    }
}

struct MaterialPackCase
{
    const char *name;
    js::Value perPack;
    double units;
    QString given;
};

// Number(), not parseFloat: "12 tabs" is no number and reads as one unit,
// while the overview shows the value as the server gave it.
TEST(CatalogueMaterialView, UnitsPerPackAreAFiniteNumberOfAtLeastOne)
{
    // A value must pass two checks, finite and at least one, or the view falls back to 1. So 0.5
    // is finite but too small, and "1e400" overflows to infinity; both count as one unit while
    // their shown text stays as stored. Zero differs in the shown text too: it is falsy, so
    // givenUnitsPerPack gives an empty text instead of "0".
    const MaterialPackCase cases[] = {
        {"absent", js::jsUndefined(), 1, u""_s},
        {"null", js::Value(nullptr), 1, u""_s},
        {"ten", js::Value(10), 10, u"10"_s},
        {"numeric text", js::Value(u"12"_s), 12, u"12"_s},
        {"text with a unit", js::Value(u"12 tabs"_s), 1, u"12 tabs"_s},
        {"half", js::Value(0.5), 1, u"0.5"_s},
        {"zero", js::Value(0), 1, u""_s},
        {"huge text", js::Value(u"1e400"_s), 1, u"1e400"_s},
    };
    for (const MaterialPackCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogueMaterialView m(one(CatalogueMaterialView::kUnitsPerPack, c.perPack));
        EXPECT_EQ(m.unitsPerPack(), c.units);
        EXPECT_EQ(m.givenUnitsPerPack(), c.given);
    }
}

struct MaterialPriceCase
{
    const char *name;
    js::Value price;
    bool given;
};

// A price of 0 or "" is a price the server gave; only absent and null are none.
TEST(CatalogueMaterialView, AReferencePriceIsNoneOnlyWhenAbsentOrNull)
{
    const MaterialPriceCase cases[] = {
        {"absent", js::jsUndefined(), false}, {"null", js::Value(nullptr), false},
        {"zero", js::Value(0), true},         {"empty text", js::Value(u""_s), true},
        {"text", js::Value(u"12.5"_s), true},
    };
    for (const MaterialPriceCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The sale and cost prices live under separate keys but must follow the same rule, so each
        // row is tried on both.
        const std::optional<js::Value> sale =
            CatalogueMaterialView(one(CatalogueMaterialView::kDefaultSalePrice, c.price)).salePrice();
        const std::optional<js::Value> cost =
            CatalogueMaterialView(one(CatalogueMaterialView::kDefaultCostPrice, c.price)).costPrice();
        EXPECT_EQ(sale.has_value(), c.given);
        EXPECT_EQ(cost.has_value(), c.given);
        // An empty optional must not be dereferenced, so the value is compared only in rows that
        // expect one. The comparison is with the stored js::Value, not with a parsed number:
        // reading "12.5" must hand back that text.
        if (c.given) {
            EXPECT_EQ(*sale, c.price);
        }
    }
}

// The name is shown even when its value is falsy, so a stored 0 reads "0". The manufacturer,
// strength and form treat falsy as not given: false and null read as empty, while 500 is truthy
// and reads "500".
TEST(CatalogueMaterialView, DescriptiveTextsHideFalsyValuesAndTheNameShowsThem)
{
    js::Record r;
    r.insert(CatalogueMaterialView::kName, 0);
    r.insert(CatalogueMaterialView::kManufacturer, false);
    r.insert(CatalogueMaterialView::kStrength, 500);
    r.insert(CatalogueMaterialView::kForm, nullptr);
    const CatalogueMaterialView m(r);
    EXPECT_EQ(m.name(), u"0"_s);
    EXPECT_EQ(m.givenManufacturer(), u""_s);
    EXPECT_EQ(m.givenStrength(), u"500"_s);
    EXPECT_EQ(m.givenForm(), u""_s);
    EXPECT_EQ(CatalogueMaterialView(js::Record()).name(), u""_s);
    // A text where the ingredient list belongs gives an empty list, not a list of one.
    EXPECT_TRUE(CatalogueMaterialView(one(CatalogueMaterialView::kActiveIngredients, u"x"_s)).ingredients().isEmpty());
}

struct IngredientNameCase
{
    const char *name;
    js::Value ar;
    js::Value en;
    js::Value atc;
    QString shown;
};

// The choice goes by truthiness and not by presence: an empty Arabic text is stored but still
// gives way to the English name. In the last row the English name is 0, which is falsy too, and
// with no code left to try the shown name is empty.
TEST(ActiveIngredientView, ShowsTheFirstGivenOfTheArabicNameTheEnglishNameAndTheCode)
{
    const IngredientNameCase cases[] = {
        {"arabic", js::Value(u"باراسيتامول"_s), js::Value(u"paracetamol"_s), js::Value(u"N02BE01"_s),
         u"باراسيتامول"_s},
        {"empty arabic", js::Value(u""_s), js::Value(u"paracetamol"_s), js::Value(u"N02BE01"_s), u"paracetamol"_s},
        {"only the code", js::Value(nullptr), js::jsUndefined(), js::Value(u"N02BE01"_s), u"N02BE01"_s},
        {"nothing", js::Value(nullptr), js::Value(0), js::jsUndefined(), u""_s},
    };
    for (const IngredientNameCase &c : cases) {
        SCOPED_TRACE(c.name);
        js::Record r;
        // An undefined entry is kept out of the record, so that the view meets a missing key; a
        // null entry is stored, so the two kinds of "none" are both covered.
        for (const auto &[key, value] : {std::pair{ActiveIngredientView::kNameAr, c.ar},
                                         std::pair{ActiveIngredientView::kNameEn, c.en},
                                         std::pair{ActiveIngredientView::kAtcCode, c.atc}})
            if (!value.isUndefined())
                r.insert(key, value);
        EXPECT_EQ(ActiveIngredientView(r).shownName(), c.shown);
    }
}

TEST(AtcIngredientView, ShowsTheArabicNameWhenGivenElseTheEnglishOne)
{
    const js::Record made = AtcIngredientView::make(js::Value(u"N02BE01"_s), js::Value(nullptr),
                                                    js::Value(u"paracetamol"_s));
    EXPECT_EQ(AtcIngredientView(made).shownName(), u"paracetamol"_s);
    EXPECT_EQ(AtcIngredientView(made).atcCode(), u"N02BE01"_s);
    // The null passed for the Arabic name must still read as null in the made record and not turn
    // into an empty text.
    EXPECT_TRUE(made.value(AtcIngredientView::kNameAr).isNull());
    // The same record with an Arabic name added must now prefer it, although the English name is
    // still there.
    js::Record arabic = made;
    arabic.insert(AtcIngredientView::kNameAr, u"باراسيتامول"_s);
    EXPECT_EQ(AtcIngredientView(arabic).shownName(), u"باراسيتامول"_s);
    EXPECT_EQ(AtcIngredientView(js::Record()).shownName(), u""_s);
}

TEST(SearchReplyView, ResultsThatAreNoListReadEmptyAndOnlyMapsAreRecords)
{
    EXPECT_TRUE(SearchReplyView(js::Record()).results().isEmpty());
    EXPECT_TRUE(SearchReplyView(one(SearchReplyView::kResults, u"x"_s)).results().isEmpty());
    js::Record hit;
    hit.insert(CatalogueMaterialView::kId, 7);
    // The four elements show the difference between the two readers: results keeps the 3 and the
    // null, while recordResults drops them. The repeated hit proves that equal records are not
    // merged.
    const js::List mixed{hit, js::Value(3), js::Value(nullptr), hit};
    const SearchReplyView reply(one(SearchReplyView::kResults, mixed));
    EXPECT_EQ(reply.results().size(), 4);
    EXPECT_EQ(reply.recordResults(), (js::List{hit, hit}));
}

TEST(AlternativesReplyView, MatchesByAtcOnlyWhenTheTypeIsTheTextAtc)
{
    EXPECT_TRUE(AlternativesReplyView(one(AlternativesReplyView::kMatchType, u"atc"_s)).byAtc());
    EXPECT_FALSE(AlternativesReplyView(one(AlternativesReplyView::kMatchType, u"category"_s)).byAtc());
    EXPECT_FALSE(AlternativesReplyView(one(AlternativesReplyView::kMatchType, u"ATC"_s)).byAtc());
    EXPECT_FALSE(AlternativesReplyView(js::Record()).byAtc());
    // A number under the exact-matches key is no list, so the reader gives an empty one.
    EXPECT_TRUE(AlternativesReplyView(one(AlternativesReplyView::kExact, js::Value(1))).exact().isEmpty());
}

TEST(MaterialReplies, ANestedMaterialIsReadOnlyWhenItIsAMap)
{
    js::Record material;
    material.insert(CatalogueMaterialView::kName, u"Panadol"_s);
    EXPECT_EQ(MaterialReplyView(one(MaterialReplyView::kMaterial, material)).material(), material);
    // A bare name is not turned into a material. The result then tests as false, the same as for a
    // record without the key, so a caller handles both cases with one check.
    EXPECT_FALSE(MaterialReplyView(one(MaterialReplyView::kMaterial, u"Panadol"_s)).material());
    EXPECT_FALSE(MaterialReplyView(js::Record()).material());

    js::Record conflict;
    conflict.insert(BarcodeConflictView::kBarcodeConflict, true);
    conflict.insert(BarcodeConflictView::kConflictingMaterial, material);
    EXPECT_TRUE(BarcodeConflictView(conflict).isBarcodeConflict());
    EXPECT_EQ(BarcodeConflictView(conflict).conflictingMaterial(), material);
    // Inserting under the same keys replaces the earlier values. An empty text is falsy and so
    // raises no conflict, and an empty list is still no map, so no conflicting material is read.
    conflict.insert(BarcodeConflictView::kBarcodeConflict, u""_s);
    conflict.insert(BarcodeConflictView::kConflictingMaterial, js::List{});
    EXPECT_FALSE(BarcodeConflictView(conflict).isBarcodeConflict());
    EXPECT_FALSE(BarcodeConflictView(conflict).conflictingMaterial());
}

} // namespace
} // namespace vamlor::acc
