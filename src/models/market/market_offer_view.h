#pragma once

#include "acc/views/category_tree_view.h"
#include "models/kit/reply_view.h"

#include <optional>

namespace vamlor::models::market {

// A seller's offer (a market listing) as the browse and listings replies give
// it. The product line, the unit word and the expiry read the whole record.
class MarketOfferView : public ReplyView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kStatus{"status"};
    static constexpr QLatin1StringView kBarcode{"barcode"};
    static constexpr QLatin1StringView kUnitPrice{"unit_price"};
    static constexpr QLatin1StringView kQtyAvailable{"qty_available"};
    static constexpr QLatin1StringView kPharmacy{"pharmacy"};
    static constexpr QLatin1StringView kCity{"city"};

    explicit MarketOfferView(js::Record record) : ReplyView(std::move(record)) {}

    QString id() const { return text(kId); }
    QString name() const { return text(kName); }
    QString status() const { return text(kStatus); }
    std::optional<QString> barcode() const { return givenText(kBarcode); }
    // The price as money text, and by its leading number to two places.
    QString unitPriceMoney() const;
    QString unitPriceFixed() const;
    QString qtyAvailable() const { return text(kQtyAvailable); }
    // The seller as given, for its badges.
    js::Value seller() const { return raw(kPharmacy); }
    // The seller's city, when the seller is an object that gives one.
    std::optional<QString> sellerCity() const;
};

// The children of the first root of a category tree reply (its "tree" list):
// the market's non-drug categories.
QList<acc::CategoryNodeView> marketCategories(const js::Record &treeReply);

} // namespace vamlor::models::market
