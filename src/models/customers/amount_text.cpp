/*
 * Reads a typed payment amount, rounds it to cents and answers with either the amount or the
 * message to show.
 */
#include "models/customers/amount_text.h"

#include "core/js/number_text.h"
#include "models/kit/number_reader.h"

#include <cmath>

namespace vamlor::models {

QString AmountText::invalidAmountMessage()
{
    return QStringLiteral("أدخل مبلغًا صحيحًا");
}

QString AmountText::belowCentMessage()
{
    return QStringLiteral("المبلغ أقل من 0.01 — أدخل مبلغًا صحيحًا");
}

acc::OpResult<double> AmountText::positive(const QString &text)
{
    const std::optional<double> v = NumberReader::finite(text);
    if (!v)
        return acc::OpResult<double>::refused(NumberReader::notANumberMessage());
    return cents(*v);
}

acc::OpResult<double> AmountText::cents(double amount)
{
    if (!std::isfinite(amount) || !(amount > 0))
        return acc::OpResult<double>::refused(invalidAmountMessage());
    // Tested again after rounding: 0.004 is above 0 but becomes 0.00 and is refused, while 12.346
    // is returned as 12.35.
    const double rounded = js::roundMoney(amount);
    if (!(rounded > 0))
        return acc::OpResult<double>::refused(belowCentMessage());
    return acc::OpResult<double>::ok(rounded);
}

} // namespace vamlor::models
