/*
 * Turns form input into doubles in two steps: text gets its digits rewritten, then a
 * JavaScript-style parser reads it, and the limit check decides between a number and none. read()
 * and leading() differ only in the parser.
 */
#include "models/kit/number_reader.h"

#include "core/js/arabic_digits.h"
#include "core/js/books_limit.h"
#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::models {

namespace {

js::Value typed(const QString &text)
{
    return js::Value(js::latinDigits(text));
}

std::optional<double> storable(double x, double whenNotNumber)
{
    // NaN is caught before the limit check so that it becomes the fallback instead of none; the
    // fallback itself is returned unchecked.
    if (std::isnan(x))
        return whenNotNumber;
    if (!js::withinBooksLimit(x))
        return std::nullopt;
    return x;
}

} // namespace

std::optional<double> NumberReader::finite(const QString &text)
{
    return finite(js::Value(text));
}

std::optional<double> NumberReader::finite(const js::Value &value)
{
    // Only strings need the digit rewrite; other types go to numberJs as they are.
    const double x = js::numberJs(value.isString() ? typed(value.toString()) : value);
    if (!js::withinBooksLimit(x))
        return std::nullopt;
    return x;
}

std::optional<double> NumberReader::read(const QString &text, double whenNotNumber)
{
    return storable(js::numberJs(typed(text)), whenNotNumber);
}

std::optional<double> NumberReader::leading(const QString &text, double whenNotNumber)
{
    return storable(js::parseFloatJs(typed(text)), whenNotNumber);
}

bool NumberReader::isStorable(double value)
{
    return js::withinBooksLimit(value);
}

QString NumberReader::notANumberMessage()
{
    return QStringLiteral("القيمة المدخلة ليست رقمًا صالحًا");
}

} // namespace vamlor::models
