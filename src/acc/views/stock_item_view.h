#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a record of the STOCK collection: the item, its
// barcodes, its packs and loose units, prices, expiry and batch, and the
// catalogue material it is linked to. The record is shared, not copied.
//
// Texts read as display text (absent and null read ""); "given" texts read
// "" for every falsy value too (0, false), the way the stock pages show a
// field that holds nothing worth showing. Numbers read as JavaScript's
// Number() with NaN as 0; the "leading" readers read a text's leading number
// (parseFloat), as the books' own pack and loose-unit arithmetic does.
class StockItemView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kBarcode{"barcode"};
    static constexpr QLatin1StringView kBarcodes{"barcodes"};
    static constexpr QLatin1StringView kLooseBarcode{"looseBarcode"};
    static constexpr QLatin1StringView kUnit{"unit"};
    static constexpr QLatin1StringView kCategory{"category"};
    static constexpr QLatin1StringView kManufacturer{"manufacturer"};
    static constexpr QLatin1StringView kStrength{"strength"};
    static constexpr QLatin1StringView kForm{"form"};
    static constexpr QLatin1StringView kActiveIngredient{"activeIngredient"};
    static constexpr QLatin1StringView kAtcIngredients{"atcIngredients"};
    static constexpr QLatin1StringView kShelfLocation{"shelfLocation"};
    static constexpr QLatin1StringView kImageUrl{"imageUrl"};
    static constexpr QLatin1StringView kQty{"qty"};
    static constexpr QLatin1StringView kLooseQty{"looseQty"};
    static constexpr QLatin1StringView kReservedQty{"reservedQty"};
    static constexpr QLatin1StringView kUnitsPerPack{"unitsPerPack"};
    static constexpr QLatin1StringView kReorderLevel{"reorderLevel"};
    static constexpr QLatin1StringView kMaxLevel{"maxLevel"};
    static constexpr QLatin1StringView kUnitCostPrice{"unitCostPrice"};
    static constexpr QLatin1StringView kUnitSalePrice{"unitSalePrice"};
    static constexpr QLatin1StringView kLoosePriceOverride{"loosePriceOverride"};
    static constexpr QLatin1StringView kPriceHistory{"priceHistory"};
    static constexpr QLatin1StringView kPriceUpdatedAt{"priceUpdatedAt"};
    static constexpr QLatin1StringView kExpiryDate{"expiryDate"};
    static constexpr QLatin1StringView kBatchNo{"batchNo"};
    static constexpr QLatin1StringView kMaterialId{"materialId"};
    static constexpr QLatin1StringView kMaterialType{"materialType"};
    static constexpr QLatin1StringView kPrescriptionOnly{"prescriptionOnly"};
    static constexpr QLatin1StringView kUpdatedAt{"updatedAt"};
    // The material type of a drug (a catalogue medicine, not a sundry).
    static constexpr QLatin1StringView kDrugType{"drug"};

    explicit StockItemView(js::Record record) : RecordView(std::move(record)) {}

    // ---- identity and description ----
    // The id as text ("5" for the number 5), "" when absent.
    QString id() const;
    // The stored id untouched, for comparing and handing back to the store.
    js::Value idValue() const { return raw(kId); }
    QString pharmacyId() const;
    QString name() const;
    QString barcode() const;
    // The barcode when it holds something (any falsy value reads "").
    QString givenBarcode() const;
    // The extra barcodes, each as text; empty when none or no list.
    QStringList extraBarcodes() const;
    // The main barcode and then the extra ones, absent and null as "" (the
    // texts an item answers to at the counter).
    QStringList allBarcodes() const;
    QString looseBarcode() const;
    QString unit() const;
    QString category() const;
    QString manufacturer() const;
    QString strength() const;
    QString form() const;
    QString activeIngredient() const;
    QString shelfLocation() const;
    QString imageUrl() const;
    // The picture's address when it holds something, else "".
    QString givenImageUrl() const;
    QString expiryDate() const;
    // Whether an expiry date is given (a falsy value is none).
    bool hasExpiry() const;
    QString batchNo() const;
    // The linked catalogue material, "" when none.
    QString materialId() const;
    QString materialType() const;
    bool isDrug() const;
    bool prescriptionOnly() const;
    js::List atcIngredients() const;
    js::List priceHistory() const;

    // ---- fields as the stock list shows them: "" for a falsy value ----
    QString givenName() const { return given(kName); }
    QString givenManufacturer() const { return given(kManufacturer); }
    QString givenStrength() const { return given(kStrength); }
    QString givenForm() const { return given(kForm); }
    QString givenCategory() const { return given(kCategory); }
    QString givenShelfLocation() const { return given(kShelfLocation); }
    QString givenExpiryDate() const { return given(kExpiryDate); }
    QString givenActiveIngredient() const { return given(kActiveIngredient); }
    QString givenUnit() const { return given(kUnit); }
    QString givenQty() const { return given(kQty); }
    QString givenReorderLevel() const { return given(kReorderLevel); }
    QString givenMaxLevel() const { return given(kMaxLevel); }
    QString givenCostPrice() const { return given(kUnitCostPrice); }
    QString givenSalePrice() const { return given(kUnitSalePrice); }
    // The prices as two-decimal texts of their leading numbers.
    QString costPriceShown() const;
    QString salePriceShown() const;
    // The expiry date as stored, for the day counts (the absent marker when
    // missing).
    js::Value expiryValue() const { return raw(kExpiryDate); }
    // The category as stored, compared whole with a chosen category.
    bool inCategory(const QString &category) const;
    js::Value pharmacyIdValue() const { return raw(kPharmacyId); }
    js::Value materialIdValue() const { return raw(kMaterialId); }
    js::Value materialTypeValue() const { return raw(kMaterialType); }
    bool hasMaterialId() const { return flag(kMaterialId); }
    bool hasMaterialType() const { return flag(kMaterialType); }

    // ---- quantities and prices (Number(), NaN as 0) ----
    double qty() const;
    double looseQty() const;
    double reorderLevel() const;
    double maxLevel() const;
    double costPrice() const;
    double salePrice() const;

    // ---- the books' pack arithmetic (parseFloat, NaN as 0) ----
    double costPriceLeading() const;
    double salePriceLeading() const;
    // Packs held less those reserved.
    double availableQty() const;
    // Units in one pack, 1 when the stored value is below 1 or unreadable.
    double unitsPerPack() const;
    // The cost and price of one loose unit (an override price wins).
    double looseCost() const;
    double loosePrice() const;
    // Loose units held plus those in the available packs.
    double looseAvailableUnits() const;
    // The quantity as stored ("2.5", "05"), "" when absent or null.
    QString qtyText() const { return text(kQty); }

    // ---- the counter's dosage texts ----
    static constexpr QLatin1StringView kDosageInstructions{"dosageInstructions"};
    static constexpr QLatin1StringView kDosageWarning{"dosageWarning"};
    // The item's own dosage text and warning when given (a falsy value is
    // none): what a new cart line starts with.
    QString dosageInstructions() const { return given(kDosageInstructions); }
    QString dosageWarning() const { return given(kDosageWarning); }
    // Marked by the counter as an item to order (a truthy value).
    static constexpr QLatin1StringView kNeedsReorder{"needsReorder"};
    bool needsReorder() const { return flag(kNeedsReorder); }
    // The batch number when given (a falsy value reads "").
    QString givenBatchNo() const { return given(kBatchNo); }
};

} // namespace vamlor::acc
