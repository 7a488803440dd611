/*
 * Reads sale amounts so that unusable figures become none or 0, and picks the fallbacks for a
 * missing unit or invoice number.
 */
#include "acc/views/sale_view.h"

#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::acc {

std::optional<double> DocumentView::givenFinite(QLatin1StringView key) const
{
    // Number() turns null into 0, so without this check a missing amount would pass for a stored
    // zero.
    if (!has(key))
        return std::nullopt;
    const double x = js::numberJs(raw(key));
    return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

double SaleLineView::qty() const
{
    return finite(kQty);
}

double SaleLineView::unitPrice() const
{
    return finite(kUnitPrice);
}

double SaleLineView::lineTotal() const
{
    return finite(kLineTotal);
}

QString SaleLineView::unit() const
{
    return flag(kUnit) ? text(kUnit) : packUnit();
}

QString SaleView::shownNumber() const
{
    const QString no = invoiceNo();
    if (!no.isEmpty())
        return no;
    const QString id = text(kId);
    // The id "a1b2c3" shows as "b2c3"; one of four characters or fewer shows whole.
    return id.size() > 4 ? id.right(4) : id;
}

} // namespace vamlor::acc
