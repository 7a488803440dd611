/*
 * Formats an offer's price, reads the city out of its nested seller, and lists the categories of a
 * tree reply.
 */
#include "models/market/market_offer_view.h"

#include "core/format/money.h"
#include "core/js/js_values.h"

namespace vamlor::models::market {

QString MarketOfferView::unitPriceMoney() const
{
    return format::money(raw(kUnitPrice));
}

QString MarketOfferView::unitPriceFixed() const
{
    return js::fmt(raw(kUnitPrice));
}

std::optional<QString> MarketOfferView::sellerCity() const
{
    const js::Value seller = raw(kPharmacy);
    if (!seller.isMap())
        return std::nullopt;
    // The seller's map is wrapped as an offer only to reuse givenText on its city.
    return MarketOfferView(seller.toMap()).givenText(kCity);
}

QList<acc::CategoryNodeView> marketCategories(const js::Record &treeReply)
{
    // Only the first root counts; if it is absent or no map, there are no categories.
    const js::Value tree = treeReply.value(QLatin1StringView("tree"));
    if (!tree.isArray() || tree.toArray().isEmpty() || !tree.toArray().at(0).isMap())
        return {};
    QList<acc::CategoryNodeView> out;
    for (const js::Value &c : acc::CategoryNodeView(tree.toArray().at(0).toMap()).children())
        out.append(acc::CategoryNodeView(c.toMap()));
    return out;
}

} // namespace vamlor::models::market
