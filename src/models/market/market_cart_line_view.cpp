/*
 * Builds the two display texts of a cart line that take more than a plain field read.
 */
#include "models/market/market_cart_line_view.h"

#include "core/js/js_values.h"

namespace vamlor::models::market {

QString MarketCartLineView::specLine() const
{
    QStringList parts;
    // A part without a given text adds nothing, so no stray separator appears.
    for (const QLatin1StringView key : {kManufacturer, kStrength, kForm})
        if (const auto part = givenText(key))
            parts << *part;
    return parts.join(QStringLiteral(" · "));
}

QString MarketCartLineView::unitPriceFixed() const
{
    return js::fmt(raw(kUnitPrice));
}

} // namespace vamlor::models::market
