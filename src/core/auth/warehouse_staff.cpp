/*
 * Builds a staff member from a parsed JSON value, refusing with an exception a value that is not
 * an object or lacks an id, while a missing name or role is simply left unset.
 */
#include "core/auth/warehouse_staff.h"

#include "core/js/js_values.h"

#include <stdexcept>

namespace vamlor::auth {

using js::textOrNone;

WarehouseStaff WarehouseStaff::fromJson(const js::Value &json)
{
    if (!json.isMap())
        throw std::invalid_argument("the staff member is not an object");
    const js::Record map = json.toMap();
    const std::optional<QString> id = textOrNone(map, QLatin1StringView("id"));
    if (!id)
        throw std::invalid_argument("the staff member has no id");
    return WarehouseStaff{*id, textOrNone(map, QLatin1StringView("name")),
                          textOrNone(map, QLatin1StringView("role"))};
}

} // namespace vamlor::auth
