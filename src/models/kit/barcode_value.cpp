/*
 * Blanks are cut before both tests, so blanks alone or a dash among blanks count as no barcode
 * too.
 */
#include "models/kit/barcode_value.h"

#include "core/js/js_values.h"

namespace vamlor::models {

std::optional<QString> BarcodeValue::normalize(const js::Value &value)
{
    const QString text = js::escStr(value).trimmed();
    if (text.isEmpty() || text == u"—")
        return std::nullopt;
    return text;
}

} // namespace vamlor::models
