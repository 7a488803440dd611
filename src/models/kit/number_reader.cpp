#include "models/kit/number_reader.h"

#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::models {

std::optional<double> NumberReader::finite(const QString &text)
{
    return finite(js::Value(text));
}

std::optional<double> NumberReader::finite(const js::Value &value)
{
    const double x = js::numberJs(value);
    if (!std::isfinite(x))
        return std::nullopt;
    return x;
}

std::optional<double> NumberReader::read(const QString &text, double whenNotNumber)
{
    const double x = js::numberJs(js::Value(text));
    if (std::isnan(x))
        return whenNotNumber;
    if (!std::isfinite(x))
        return std::nullopt;
    return x;
}

std::optional<double> NumberReader::leading(const QString &text, double whenNotNumber)
{
    const double x = js::parseFloatJs(js::Value(text));
    return std::isnan(x) ? std::optional<double>(whenNotNumber) : finite(js::Value(x));
}

bool NumberReader::isStorable(double value)
{
    return std::isfinite(value);
}

QString NumberReader::notANumberMessage()
{
    return QStringLiteral("القيمة المدخلة ليست رقمًا صالحًا");
}

} // namespace vamlor::models
