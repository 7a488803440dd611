/*
 * Turns the decoded profile object into a Pharmacy: the id is required, and every other member may
 * be missing.
 */
#include "core/auth/pharmacy.h"

#include "core/js/js_values.h"

#include <stdexcept>

namespace vamlor::auth {

using js::textOrNone;

Pharmacy Pharmacy::fromJson(const js::Value &json)
{
    if (!json.isMap())
        throw std::invalid_argument("the pharmacy profile is not an object");
    const js::Record map = json.toMap();
    const std::optional<QString> id = textOrNone(map, QLatin1StringView("id"));
    if (!id)
        throw std::invalid_argument("the pharmacy profile has no id");
    Pharmacy out;
    out.id = *id;
    // Username and name are not optional fields, so a missing one reads as empty text: {"id": 7}
    // gives id "7", an empty username and name, and no city, address, phone, email or licence
    // number.
    out.username = textOrNone(map, QLatin1StringView("username")).value_or(QString());
    out.name = textOrNone(map, QLatin1StringView("name")).value_or(QString());
    out.city = textOrNone(map, QLatin1StringView("city"));
    out.address = textOrNone(map, QLatin1StringView("address"));
    out.phone = textOrNone(map, QLatin1StringView("phone"));
    out.email = textOrNone(map, QLatin1StringView("email"));
    out.licenseNumber = textOrNone(map, QLatin1StringView("license_number"));
    return out;
}

} // namespace vamlor::auth
