#include "models/customers/amount_text.h"

#include "models/kit/number_reader.h"

namespace vamlor::models {

QString AmountText::invalidAmountMessage()
{
    return QStringLiteral("أدخل مبلغًا صحيحًا");
}

acc::OpResult<double> AmountText::positive(const QString &text)
{
    const std::optional<double> v = NumberReader::finite(text);
    if (!v)
        return acc::OpResult<double>::refused(NumberReader::notANumberMessage());
    if (!(*v > 0))
        return acc::OpResult<double>::refused(invalidAmountMessage());
    return acc::OpResult<double>::ok(*v);
}

} // namespace vamlor::models
