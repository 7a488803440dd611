#include "core/auth/pharmacy.h"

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

Pharmacy Pharmacy::fromJson(const js::Value &json)
{
    if (!json.isMap())
        throw std::invalid_argument("the pharmacy profile is not an object");
    const js::Record map = json.toMap();
    const std::optional<QString> id = textOf(map, QLatin1StringView("id"));
    if (!id)
        throw std::invalid_argument("the pharmacy profile has no id");
    Pharmacy out;
    out.id = *id;
    out.username = textOf(map, QLatin1StringView("username")).value_or(QString());
    out.name = textOf(map, QLatin1StringView("name")).value_or(QString());
    out.city = textOf(map, QLatin1StringView("city"));
    out.address = textOf(map, QLatin1StringView("address"));
    out.phone = textOf(map, QLatin1StringView("phone"));
    out.email = textOf(map, QLatin1StringView("email"));
    out.licenseNumber = textOf(map, QLatin1StringView("license_number"));
    return out;
}

} // namespace vamlor::auth
