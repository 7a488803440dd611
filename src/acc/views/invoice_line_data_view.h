#pragma once

#include "acc/views/record_view.h"

#include <optional>

namespace vamlor::acc {

// A typed view over what an invoice line keeps of the item picked for it
// (its "data": the stock item or catalogue material it names, the
// catalogue's reference sale price). A purchase copies these keys into its
// line as PurchaseLineView names them.
class InvoiceLineDataView : public RecordView
{
public:
    static constexpr QLatin1StringView kStockId{"stockId"};
    static constexpr QLatin1StringView kMaterialId{"materialId"};
    static constexpr QLatin1StringView kMaterialType{"materialType"};
    static constexpr QLatin1StringView kBarcode{"barcode"};
    static constexpr QLatin1StringView kManufacturer{"manufacturer"};
    static constexpr QLatin1StringView kStrength{"strength"};
    static constexpr QLatin1StringView kForm{"form"};
    static constexpr QLatin1StringView kRefSalePrice{"refSalePrice"};

    explicit InvoiceLineDataView(js::Record record) : RecordView(std::move(record)) {}

    // The manufacturer, strength and form given (falsy ones left out), in
    // that order: the line's second row of details.
    QStringList details() const;
    // Whether the item is a catalogue drug (its material type is "drug").
    bool isDrug() const { return text(kMaterialType) == QLatin1StringView("drug"); }
    // The catalogue's reference sale price: Number() of the value when one is
    // given as other than "", else none (NaN when it is no number).
    std::optional<double> refSalePrice() const;
};

} // namespace vamlor::acc
