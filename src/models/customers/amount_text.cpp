#include "models/customers/amount_text.h"

#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::models {

QString AmountText::invalidAmountMessage()
{
    return QStringLiteral("أدخل مبلغًا صحيحًا");
}

std::optional<double> AmountText::finite(const QString &text)
{
    const double v = js::numberJs(js::Value(text));
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

acc::OpResult<double> AmountText::positive(const QString &text)
{
    const std::optional<double> v = finite(text);
    if (!v || !(*v > 0))
        return acc::OpResult<double>::refused(invalidAmountMessage());
    return acc::OpResult<double>::ok(*v);
}

} // namespace vamlor::models
