#include "core/js/json.h"

#include "core/js/json_reader.h"
#include "core/js/json_writer.h"

#include <exception>

namespace vamlor::js {

JsonParseResult parseJson(QByteArrayView utf8)
{
    // Reading must not throw into the caller; the only exceptions possible
    // here come from running out of memory on a huge text.
    try {
        return JsonReader(utf8).read();
    } catch (const std::exception &e) {
        JsonParseResult result;
        result.value = jsUndefined();
        result.error = QStringLiteral("cannot read the text: ") + QString::fromLocal8Bit(e.what());
        return result;
    }
}

QByteArray toJson(const Value &value, JsonFormat format)
{
    return JsonWriter(format).write(value);
}

} // namespace vamlor::js
