#pragma once

#include "acc/views/record_view.h"

#include <optional>

namespace vamlor::acc {

// A typed view over the catalogue's reply for one material: the material,
// read through CatalogueMaterialView.
class MaterialReplyView : public RecordView
{
public:
    static constexpr QLatin1StringView kMaterial{"material"};

    explicit MaterialReplyView(js::Record record) : RecordView(std::move(record)) {}

    // The material when the reply carries one as a map, else none.
    std::optional<js::Record> material() const;
};

// A typed view over the catalogue's reply of a material's alternatives: by
// shared active ingredients (ATC) the exact and the partial matches, else the
// materials of the same category. Each list is empty when it is no list.
class AlternativesReplyView : public RecordView
{
public:
    static constexpr QLatin1StringView kMatchType{"match_type"};
    static constexpr QLatin1StringView kExact{"exact"};
    static constexpr QLatin1StringView kPartial{"partial"};
    static constexpr QLatin1StringView kSameCategory{"same_category"};

    explicit AlternativesReplyView(js::Record record) : RecordView(std::move(record)) {}

    // Whether the match was made by ATC codes (the match type is "atc").
    bool byAtc() const;
    js::List exact() const { return list(kExact); }
    js::List partial() const { return list(kPartial); }
    js::List sameCategory() const { return list(kSameCategory); }
};

} // namespace vamlor::acc

namespace vamlor::acc {

// A typed view over the body of the catalogue's refusal of a new material
// whose barcode another material has: the flag and that material.
class BarcodeConflictView : public RecordView
{
public:
    static constexpr QLatin1StringView kBarcodeConflict{"barcode_conflict"};
    static constexpr QLatin1StringView kConflictingMaterial{"conflicting_material"};

    explicit BarcodeConflictView(js::Record record) : RecordView(std::move(record)) {}

    // Whether the refusal is for a barcode conflict (a truthy flag).
    bool isBarcodeConflict() const { return flag(kBarcodeConflict); }
    // The material that has the barcode, when the body carries it as a map.
    std::optional<js::Record> conflictingMaterial() const;
};

} // namespace vamlor::acc
