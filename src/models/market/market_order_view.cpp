/*
 * Turns the nested parts of an order record into typed views of their own. A counterpart, review
 * or delivery day that is not there comes back as an empty optional, while ofReply falls back to
 * an empty order.
 */
#include "models/market/market_order_view.h"

#include "core/js/js_values.h"
#include "models/kit/reply_values.h"
#include "models/market/market_orders.h"

namespace vamlor::models::market {

QString OrderPartyView::nameOrDash() const
{
    return js::present(raw(kName)) ? name() : QStringLiteral("—");
}

MarketOrderView MarketOrderView::ofReply(const js::Record &reply)
{
    return MarketOrderView(asMap(reply.value(kOrder)).value_or(js::Record()));
}

std::optional<QString> MarketOrderView::expectedDeliveryDay() const
{
    // Tested before formatting, because expectedDeliveryDate returns a text for whatever it is
    // given and the caller could not tell that no date was set.
    if (!js::present(raw(kExpectedDelivery)))
        return std::nullopt;
    return expectedDeliveryDate(raw(kExpectedDelivery));
}

std::optional<OrderPartyView> MarketOrderView::counterpart(OrderRole viewer) const
{
    const auto other = object(viewer == OrderRole::Buyer ? kSeller : kBuyer);
    // An order without the other side's record gives none, not a party with blank fields.
    if (!other)
        return std::nullopt;
    return OrderPartyView(*other);
}

QList<OrderItemView> MarketOrderView::items() const
{
    QList<OrderItemView> out;
    for (const js::Record &r : records(kItems))
        out.append(OrderItemView(r));
    return out;
}

QList<OrderEventView> MarketOrderView::events() const
{
    QList<OrderEventView> out;
    for (const js::Record &r : records(kEvents))
        out.append(OrderEventView(r));
    return out;
}

std::optional<OrderReviewView> MarketOrderView::review() const
{
    const js::Value v = raw(kReview);
    if (!v.isMap())
        return std::nullopt;
    return OrderReviewView(v.toMap());
}

} // namespace vamlor::models::market
