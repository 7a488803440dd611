/*
 * Converts the active staff member to and from the JSON text kept in the preferences, using
 * StaffMemberView's key names when writing so the same view can read it back.
 */
#include "models/access/active_staff.h"

#include "acc/views/staff_member_view.h"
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
    const acc::StaffMemberView member(parsed.value.toMap());
    // The id is what later matches a member to a user record, so a map without one counts as no
    // member.
    if (!member.hasId())
        return std::nullopt;
    return ActiveStaff{member.idText(), member.name()};
}

QString ActiveStaff::toJsonString() const
{
    js::Record map;
    map.insert(acc::StaffMemberView::kId, id);
    map.insert(acc::StaffMemberView::kName, name);
    return QString::fromUtf8(js::toJson(map));
}

} // namespace vamlor::models
