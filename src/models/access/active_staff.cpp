#include "models/access/active_staff.h"

#include "core/js/js_values.h"
#include "core/js/json.h"

namespace vamlor::models {

std::optional<ActiveStaff> ActiveStaff::fromJsonString(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const js::JsonParseResult parsed = js::parseJson(text.toUtf8());
    if (!parsed.ok() || !parsed.value.isMap())
        return std::nullopt;
    const js::Record map = parsed.value.toMap();
    const js::Value id = map.value(QLatin1StringView("id"));
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    const js::Value name = map.value(QLatin1StringView("name"));
    return ActiveStaff{js::jsStr(id), name.isUndefined() || name.isNull() ? QString() : js::jsStr(name)};
}

QString ActiveStaff::toJsonString() const
{
    js::Record map;
    map.insert(QLatin1StringView("id"), id);
    map.insert(QLatin1StringView("name"), name);
    return QString::fromUtf8(js::toJson(map));
}

} // namespace vamlor::models
