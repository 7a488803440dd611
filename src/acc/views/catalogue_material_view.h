#pragma once

#include "acc/views/record_view.h"

#include <optional>

namespace vamlor::acc {

// A typed view over one material of the shared catalogue, as the server's
// material replies carry it (search results, a material's page, the
// alternatives). The record is shared, not copied.
//
// The descriptive texts read as "given": "" for absent, null and every falsy
// value, the way every page shows a field that holds nothing worth showing.
// The name reads as display text ("" for absent and null). Reference prices
// are handed on as the server gave them, for the money formatters, or none
// when absent or null.
class CatalogueMaterialView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kNameEn{"name_en"};
    static constexpr QLatin1StringView kGenericName{"generic_name"};
    static constexpr QLatin1StringView kType{"type"};
    static constexpr QLatin1StringView kBarcode{"barcode"};
    static constexpr QLatin1StringView kManufacturer{"manufacturer"};
    static constexpr QLatin1StringView kStrength{"strength"};
    static constexpr QLatin1StringView kForm{"form"};
    static constexpr QLatin1StringView kComposition{"composition"};
    static constexpr QLatin1StringView kUnitsPerPack{"units_per_pack"};
    static constexpr QLatin1StringView kDefaultCostPrice{"default_cost_price"};
    static constexpr QLatin1StringView kDefaultSalePrice{"default_sale_price"};
    static constexpr QLatin1StringView kActiveIngredient{"active_ingredient"};
    static constexpr QLatin1StringView kActiveIngredients{"active_ingredients"};
    static constexpr QLatin1StringView kAtcCode{"atc_code"};
    static constexpr QLatin1StringView kImageUrl{"image_url"};
    static constexpr QLatin1StringView kDescription{"description"};
    // The type of a drug (a medicine, not a sundry).
    static constexpr QLatin1StringView kDrugType{"drug"};

    explicit CatalogueMaterialView(js::Record record) : RecordView(std::move(record)) {}

    // The id as the server gave it, for handing back to it and comparing.
    js::Value idValue() const { return raw(kId); }
    // The id as text, "" when absent or null.
    QString id() const { return text(kId); }
    QString name() const { return text(kName); }
    // The type as given, for storing on a linked stock item; absent when none.
    js::Value typeValue() const { return raw(kType); }
    QString givenType() const { return given(kType); }
    // Whether the type is the text "drug".
    bool isDrug() const;
    QString givenNameEn() const { return given(kNameEn); }
    QString givenGenericName() const { return given(kGenericName); }
    QString givenBarcode() const { return given(kBarcode); }
    QString givenManufacturer() const { return given(kManufacturer); }
    QString givenStrength() const { return given(kStrength); }
    QString givenForm() const { return given(kForm); }
    QString givenComposition() const { return given(kComposition); }
    QString givenImageUrl() const { return given(kImageUrl); }
    QString givenDescription() const { return given(kDescription); }
    // The material's own generic ingredient and ATC code texts, when given.
    QString givenActiveIngredient() const { return given(kActiveIngredient); }
    QString givenAtcCode() const { return given(kAtcCode); }
    // The units in a pack as given ("" when none given).
    QString givenUnitsPerPack() const { return given(kUnitsPerPack); }
    // The units in a pack as a number: Number() of the value when finite and
    // at least 1, else 1.
    double unitsPerPack() const;
    // The reference prices as given, none when absent or null.
    std::optional<js::Value> costPrice() const { return valueIfGiven(kDefaultCostPrice); }
    std::optional<js::Value> salePrice() const { return valueIfGiven(kDefaultSalePrice); }
    // The active ingredients (maps, read through ActiveIngredientView);
    // empty when no list.
    js::List ingredients() const { return list(kActiveIngredients); }

private:
    std::optional<js::Value> valueIfGiven(QLatin1StringView key) const;
};

// A typed view over one active ingredient of a catalogue material (an
// element of its "active_ingredients").
class ActiveIngredientView : public RecordView
{
public:
    static constexpr QLatin1StringView kAtcCode{"atc_code"};
    static constexpr QLatin1StringView kNameAr{"ingredient_name_ar"};
    static constexpr QLatin1StringView kNameEn{"ingredient_name_en"};
    static constexpr QLatin1StringView kIsPrimary{"is_primary"};

    explicit ActiveIngredientView(js::Record record) : RecordView(std::move(record)) {}

    js::Value atcCodeValue() const { return raw(kAtcCode); }
    js::Value nameArValue() const { return raw(kNameAr); }
    js::Value nameEnValue() const { return raw(kNameEn); }
    QString givenAtcCode() const { return given(kAtcCode); }
    // The first given of the Arabic name, the English name and the ATC code;
    // "" when none is.
    QString shownName() const;
    bool isPrimary() const { return flag(kIsPrimary); }
};

// A typed view over one active ingredient as a stock item and a material
// request keep it (an element of a stock item's "atcIngredients", of a
// request's "active_ingredients"): its ATC code and its names.
class AtcIngredientView : public RecordView
{
public:
    static constexpr QLatin1StringView kAtcCode{"atc_code"};
    static constexpr QLatin1StringView kNameAr{"name_ar"};
    static constexpr QLatin1StringView kNameEn{"name_en"};

    explicit AtcIngredientView(js::Record record) : RecordView(std::move(record)) {}

    js::Value atcCodeValue() const { return raw(kAtcCode); }
    QString atcCode() const { return text(kAtcCode); }
    // The Arabic name when given, else the English name ("" when neither).
    QString shownName() const;
    // An ingredient entry of this shape.
    static js::Record make(const js::Value &atcCode, const js::Value &nameAr, const js::Value &nameEn);
};

} // namespace vamlor::acc
