/*
 * Gathers the display details of a picked item and reads its optional reference price.
 */
#include "acc/views/invoice_line_data_view.h"

#include "core/js/js_values.h"

namespace vamlor::acc {

QStringList InvoiceLineDataView::details() const
{
    QStringList out;
    for (const QLatin1StringView key : {kManufacturer, kStrength, kForm})
        if (const QString text = given(key); !text.isEmpty())
            out.append(text);
    return out;
}

std::optional<double> InvoiceLineDataView::refSalePrice() const
{
    // Tested first because Number("") is 0; a stored 0 has the text "0" and is returned.
    if (text(kRefSalePrice).isEmpty())
        return std::nullopt;
    return js::numberJs(raw(kRefSalePrice));
}

} // namespace vamlor::acc
