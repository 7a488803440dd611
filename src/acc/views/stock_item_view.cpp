/*
 * Reads a stock record's fields and derives pack and loose figures from them. Each derived figure
 * is worked out from the record on every call, with nothing cached here. Loose cost, price and
 * count all go through unitsPerPack, so a change to its floor of 1 reaches all three.
 */
#include "acc/views/stock_item_view.h"

#include "core/js/js_values.h"

#include <algorithm>

namespace vamlor::acc {

QString StockItemView::id() const { return text(kId); }
QString StockItemView::pharmacyId() const { return text(kPharmacyId); }
QString StockItemView::name() const { return text(kName); }
QString StockItemView::barcode() const { return text(kBarcode); }
QString StockItemView::givenBarcode() const { return given(kBarcode); }

QStringList StockItemView::extraBarcodes() const
{
    return texts(kBarcodes);
}

QStringList StockItemView::allBarcodes() const
{
    // The main barcode goes first even when it is empty, so the list has at least one entry;
    // repeats are kept.
    QStringList out{barcode()};
    for (const js::Value &b : list(kBarcodes))
        out.append(js::escStr(b));
    return out;
}

QString StockItemView::looseBarcode() const { return text(kLooseBarcode); }
QString StockItemView::unit() const { return text(kUnit); }
QString StockItemView::category() const { return text(kCategory); }
QString StockItemView::manufacturer() const { return text(kManufacturer); }
QString StockItemView::strength() const { return text(kStrength); }
QString StockItemView::form() const { return text(kForm); }
QString StockItemView::activeIngredient() const { return text(kActiveIngredient); }
QString StockItemView::shelfLocation() const { return text(kShelfLocation); }
QString StockItemView::imageUrl() const { return text(kImageUrl); }
QString StockItemView::givenImageUrl() const { return given(kImageUrl); }
QString StockItemView::expiryDate() const { return text(kExpiryDate); }
bool StockItemView::hasExpiry() const { return flag(kExpiryDate); }
QString StockItemView::batchNo() const { return text(kBatchNo); }
QString StockItemView::materialId() const { return text(kMaterialId); }
QString StockItemView::materialType() const { return text(kMaterialType); }

bool StockItemView::isDrug() const
{
    return raw(kMaterialType) == js::Value(QString(kDrugType));
}

bool StockItemView::prescriptionOnly() const { return flag(kPrescriptionOnly); }
js::List StockItemView::atcIngredients() const { return list(kAtcIngredients); }
js::List StockItemView::priceHistory() const { return list(kPriceHistory); }

QString StockItemView::costPriceShown() const
{
    // The stored value goes to the formatter as it is, without the numeric reading that costPrice
    // applies.
    return js::fmt(raw(kUnitCostPrice));
}

QString StockItemView::salePriceShown() const
{
    return js::fmt(raw(kUnitSalePrice));
}

bool StockItemView::inCategory(const QString &category) const
{
    return raw(kCategory) == js::Value(category);
}

double StockItemView::qty() const { return number(kQty); }
double StockItemView::looseQty() const { return number(kLooseQty); }
double StockItemView::reorderLevel() const { return number(kReorderLevel); }
double StockItemView::maxLevel() const { return number(kMaxLevel); }
double StockItemView::costPrice() const { return number(kUnitCostPrice); }
double StockItemView::salePrice() const { return number(kUnitSalePrice); }

double StockItemView::costPriceLeading() const { return leadingNumber(kUnitCostPrice); }
double StockItemView::salePriceLeading() const { return leadingNumber(kUnitSalePrice); }

double StockItemView::availableQty() const
{
    // The result can be negative: 3 in stock with 5 reserved gives -2. Callers that need a count
    // must clamp it, as looseAvailableUnits does.
    return leadingNumber(kQty) - leadingNumber(kReservedQty);
}

double StockItemView::unitsPerPack() const
{
    const double per = leadingNumber(kUnitsPerPack);
    // A figure that is unreadable, zero, negative or below 1 counts as 1, which keeps looseCost
    // and loosePrice from dividing by zero. A fraction above 1 is kept, so 2.5 stays 2.5.
    return per >= 1 ? per : 1;
}

double StockItemView::looseCost() const
{
    // A pack costing 50 with 10 units gives 5 a piece; the quotient is not rounded.
    return costPriceLeading() / unitsPerPack();
}

double StockItemView::loosePrice() const
{
    const double override = leadingNumber(kLoosePriceOverride);
    // Only a positive override wins. With 0 or none, a pack sold at 30 with 10 units gives 3 a
    // piece.
    if (override > 0)
        return override;
    return salePriceLeading() / unitsPerPack();
}

double StockItemView::looseAvailableUnits() const
{
    // Loose pieces add to the units in available packs: 4 loose and 2 packs of 10 give 24. The
    // clamp stops over-reserved packs from eating into the loose pieces, so with -2 packs the
    // result is 4, not -16.
    return leadingNumber(kLooseQty) + std::max(0.0, availableQty()) * unitsPerPack();
}

} // namespace vamlor::acc
