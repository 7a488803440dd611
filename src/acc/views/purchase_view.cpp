/*
 * Holds the purchase readers that take more than one lookup: fallbacks between fields, two-decimal
 * texts and the check of a stored line position.
 */
#include "acc/views/purchase_view.h"

#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::acc {

double PurchaseLineView::unitCost() const
{
    // A stored unitCost of 0 stands; unitPrice is used only when it is absent or null.
    return has(kUnitCost) ? number(kUnitCost) : number(kUnitPrice);
}

QString PurchaseLineView::unitCostShown() const
{
    return js::fmt(raw(kUnitCost));
}

QString PurchaseLineView::lineTotalShown() const
{
    return js::fmt(raw(kLineTotal));
}

QString PurchaseView::shortNo() const
{
    if (flag(kInvoiceNo))
        return text(kInvoiceNo);
    const QString id = text(kId);
    return id.size() < 5 ? id : id.right(4);
}

std::optional<double> PurchaseView::exchangeRate() const
{
    if (!has(kExchangeRate))
        return std::nullopt;
    return js::parseFloatJs(raw(kExchangeRate));
}

std::optional<int> PurchaseReturnItemView::purchaseLine() const
{
    const js::Value v = raw(kPurchaseLine);
    if (!v.isInteger() && !v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Written as !(d >= 0) so that NaN is refused too; the upper bound keeps the int cast in
    // range. 3.0 gives 3, 2.5 gives none.
    if (!(d >= 0) || d != std::floor(d) || d > 1e6)
        return std::nullopt;
    return int(d);
}

bool PurchaseReturnView::countsThroughPurchase() const
{
    const js::Value own = raw(kSupplierId);
    return !has(kSupplierId) || own == js::Value(QString());
}

} // namespace vamlor::acc
