#include "core/auth/warehouse_staff.h"

#include "core/js/js_values.h"

#include <stdexcept>

namespace vamlor::auth {
namespace {

std::optional<QString> textOf(const js::Record &map, QLatin1StringView key)
{
    const js::Value v = js::jget(map, key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return js::jsStr(v);
}

} // namespace

WarehouseStaff WarehouseStaff::fromJson(const js::Value &json)
{
    if (!json.isMap())
        throw std::invalid_argument("the staff member is not an object");
    const js::Record map = json.toMap();
    const std::optional<QString> id = textOf(map, QLatin1StringView("id"));
    if (!id)
        throw std::invalid_argument("the staff member has no id");
    return WarehouseStaff{*id, textOf(map, QLatin1StringView("name")),
                          textOf(map, QLatin1StringView("role"))};
}

} // namespace vamlor::auth
