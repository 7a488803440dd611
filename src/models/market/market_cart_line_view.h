#pragma once

#include "models/kit/reply_view.h"

namespace vamlor::models::market {

// One line of the market cart as the cart pane shows it (the line is made
// from a listing of the browse reply and kept on this computer).
class MarketCartLineView : public ReplyView
{
public:
    static constexpr QLatin1StringView kListingId{"listingId"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kManufacturer{"manufacturer"};
    static constexpr QLatin1StringView kStrength{"strength"};
    static constexpr QLatin1StringView kForm{"form"};
    static constexpr QLatin1StringView kSellerName{"sellerName"};
    static constexpr QLatin1StringView kUnitPrice{"unitPrice"};

    explicit MarketCartLineView(js::Record record) : ReplyView(std::move(record)) {}

    // The listing as stored: a line is found again by it.
    js::Value listingId() const { return raw(kListingId); }
    QString name() const { return text(kName); }
    // "manufacturer · strength · form" of the given parts.
    QString specLine() const;
    QString sellerName() const { return text(kSellerName); }
    // The unit price by its leading number, to two places.
    QString unitPriceFixed() const;
};

} // namespace vamlor::models::market
