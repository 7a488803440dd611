/*
 * Sorts a converted text into three outcomes, and the order of the tests matters: NaN is not
 * finite either, so it must take the caller's fallback before the finite test turns the infinities
 * away.
 */
#include "models/stock/stock_number_input.h"

#include "core/js/js_values.h"
#include "models/stock/stock_value.h"

#include <cmath>

namespace vamlor::models {

std::optional<double> StockNumberInput::read(const QString &text, double whenNotNumber)
{
    const double v = js::numberJs(js::Value(text));
    if (std::isnan(v))
        return whenNotNumber;
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

bool StockNumberInput::isStorable(double value)
{
    return std::isfinite(value);
}

QString StockNumberInput::notNumberMessage()
{
    return QStringLiteral("القيمة المُدخلة ليست رقمًا صالحًا");
}

} // namespace vamlor::models
