/*
 * Reduces a text to its comparison key; blank text gives an empty key.
 */
#include "acc/stock_keys.h"

#include "core/js/js_values.h"

namespace vamlor::acc::stock {

QString nameKey(QStringView text)
{
    return js::jsTrim(text).toLower();
}

} // namespace vamlor::acc::stock
