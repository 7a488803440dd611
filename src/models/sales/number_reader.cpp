/*
 * Converts form input by the books' own number rules and passes on only finite results, so callers
 * must test for none before they use the number.
 */
#include "models/sales/number_reader.h"

#include "models/sales/doc_values.h"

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

QString NumberReader::notANumberMessage()
{
    return QStringLiteral("القيمة المدخلة ليست رقمًا صالحًا");
}

} // namespace vamlor::models
