/*
 * Reads market records from server replies and turns their fields into the text the side panes
 * show. The views parse on demand through the base class's accessors and cache nothing here, so a
 * row costs a fresh read whenever it is asked for. Optional results let a pane leave a line out,
 * while names and titles fall back to an em dash.
 */
#include "models/market/market_side_views.h"

#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/kit/reply_values.h"
#include "models/market/market_side.h"

namespace vamlor::models::market {

QString partyNameOf(const std::optional<js::Record> &party)
{
    return party ? js::jsStr(party->value(QLatin1StringView("name"))) : QStringLiteral("—");
}

QString WantedBidView::unitPrice() const
{
    return format::money(raw(kUnitPrice));
}

std::optional<QString> WantedRequestView::maxPrice() const
{
    // present() tests for truthiness, so a price of 0 gives no line, just as a missing one does.
    if (!js::present(raw(kMaxPrice)))
        return std::nullopt;
    return format::money(raw(kMaxPrice));
}

QList<WantedBidView> WantedRequestView::bids() const
{
    QList<WantedBidView> out;
    for (const js::Value &v : list(kBids))
        if (const auto bid = asMap(v))
            out.append(WantedBidView(*bid));
    return out;
}

QString WantedRequestView::requesterLine() const
{
    // The count comes from bids(), which drops entries that are no objects: three entries with one
    // null among them read as 2.
    return QStringLiteral("بواسطة: ") + partyNameOf(object(kPharmacy)) + QStringLiteral(" · ") +
           QString::number(bids().size()) + QStringLiteral(" عرض سعر");
}

std::optional<qint64> GroupBuyView::percent() const
{
    return groupBuyPercent(raw(kPledgedQty), raw(kTargetQty));
}

std::optional<QString> GroupBuyView::suggestedPrice() const
{
    if (!js::present(raw(kUnitPrice)))
        return std::nullopt;
    return format::money(raw(kUnitPrice));
}

QString WishlistEntryView::title() const
{
    if (const auto material = object(kMaterial))
        return js::jsStr(material->value(kName));
    return givenText(kKeyword).value_or(QStringLiteral("—"));
}

QString WishlistEntryView::detail() const
{
    const auto material = object(kMaterial);
    if (!material)
        return {};
    // The nested material is wrapped in the same view class only to reach givenText() for its
    // fields.
    const WishlistEntryView m(*material);
    QStringList parts;
    for (const QLatin1StringView key : {kManufacturer, kStrength, kForm})
        if (const auto part = m.givenText(key))
            parts << *part;
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> WishlistEntryView::notifiedDay() const
{
    if (!js::present(raw(kNotifiedAt)))
        return std::nullopt;
    return day(kNotifiedAt);
}

} // namespace vamlor::models::market
