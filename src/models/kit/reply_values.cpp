#include "models/kit/reply_values.h"

#include <cmath>

namespace vamlor::models {

std::optional<js::Record> asMap(const js::Value &value)
{
    if (!value.isMap())
        return std::nullopt;
    js::Record copy;
    const js::Record source = value.toMap();
    for (auto it = source.constBegin(); it != source.constEnd(); ++it)
        copy.insert(it.key().isString() ? it.key() : js::Value(it.key().toDiagnosticNotation()), it.value());
    return copy;
}

js::Value _num(double x)
{
    // Integers beyond 2^53 are not all doubles; such a number stays a double
    // so that its written form reads back as the same value.
    constexpr double kExactIntegers = 9007199254740992.0;
    if (std::isfinite(x) && std::trunc(x) == x && std::fabs(x) <= kExactIntegers)
        return js::Value(static_cast<qint64>(x)); // -0.0 becomes 0
    return js::Value(x);
}

} // namespace vamlor::models
