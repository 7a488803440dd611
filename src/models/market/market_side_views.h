#pragma once

#include "models/kit/reply_view.h"

#include <optional>

namespace vamlor::models::market {

// The side panes' rows as the server's replies give them: a wanted request
// and its bids, a group-buy campaign and a wishlist entry.

// The name of a party given as a nested object ("pharmacy"), an em dash when
// it is no object.
QString partyNameOf(const std::optional<js::Record> &party);

class WantedBidView : public ReplyView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacy{"pharmacy"};
    static constexpr QLatin1StringView kUnitPrice{"unit_price"};
    static constexpr QLatin1StringView kQtyAvailable{"qty_available"};

    explicit WantedBidView(js::Record record) : ReplyView(std::move(record)) {}

    QString id() const { return text(kId); }
    QString pharmacyName() const { return partyNameOf(object(kPharmacy)); }
    // The offered price as money text.
    QString unitPrice() const;
    QString qtyAvailable() const { return text(kQtyAvailable); }
};

class WantedRequestView : public ReplyView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kQtyNeeded{"qty_needed"};
    static constexpr QLatin1StringView kMaxPrice{"max_price"};
    static constexpr QLatin1StringView kPharmacy{"pharmacy"};
    static constexpr QLatin1StringView kBids{"bids"};

    explicit WantedRequestView(js::Record record) : ReplyView(std::move(record)) {}

    QString id() const { return text(kId); }
    QString name() const { return text(kName); }
    QString qtyNeeded() const { return text(kQtyNeeded); }
    // The highest price asked, as money text, when one is given.
    std::optional<QString> maxPrice() const;
    // "بواسطة: " the requester and the number of bids.
    QString requesterLine() const;
    // The bids that are objects, in order.
    QList<WantedBidView> bids() const;
};

class GroupBuyView : public ReplyView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kDeadline{"deadline"};
    static constexpr QLatin1StringView kPledgedQty{"pledged_qty"};
    static constexpr QLatin1StringView kTargetQty{"target_qty"};
    static constexpr QLatin1StringView kUnitPrice{"unit_price"};

    explicit GroupBuyView(js::Record record) : ReplyView(std::move(record)) {}

    QString id() const { return text(kId); }
    QString name() const { return text(kName); }
    QString deadline() const { return text(kDeadline); }
    QString pledged() const { return text(kPledgedQty); }
    QString target() const { return text(kTargetQty); }
    // The progress in percent (see groupBuyPercent).
    std::optional<qint64> percent() const;
    // The suggested price as money text, when one is given.
    std::optional<QString> suggestedPrice() const;
};

class WishlistEntryView : public ReplyView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kMaterial{"material"};
    static constexpr QLatin1StringView kKeyword{"keyword"};
    static constexpr QLatin1StringView kNotifiedAt{"notified_at"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kManufacturer{"manufacturer"};
    static constexpr QLatin1StringView kStrength{"strength"};
    static constexpr QLatin1StringView kForm{"form"};

    explicit WishlistEntryView(js::Record record) : ReplyView(std::move(record)) {}

    QString id() const { return text(kId); }
    // The material's name, else the keyword, else an em dash.
    QString title() const;
    // "manufacturer · strength · form" of the material's given parts.
    QString detail() const;
    // The day the entry was last notified, when it was.
    std::optional<QString> notifiedDay() const;
};

} // namespace vamlor::models::market
