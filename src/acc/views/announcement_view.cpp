/*
 * Picks a notice out of a server reply, none unless both levels are maps, and reads its active
 * flag and id.
 */
#include "acc/views/announcement_view.h"

#include "core/js/js_values.h"

namespace vamlor::acc {

std::optional<AnnouncementView> AnnouncementView::of(const js::Value &reply, QLatin1StringView key)
{
    if (!reply.isMap())
        return std::nullopt;
    const js::Value v = reply.toMap().value(key);
    if (!v.isMap())
        return std::nullopt;
    return AnnouncementView(v.toMap());
}

bool AnnouncementView::isActive() const
{
    // The text "1" or "true" leaves the notice inactive; 1 and 1.0 both activate it.
    const js::Value v = raw(kIsActive);
    return (v.isBool() && v.toBool()) || (v.isInteger() && v.toInteger() == 1) || (v.isDouble() && v.toDouble() == 1);
}

QString AnnouncementView::idText() const
{
    const js::Value id = raw(kId);
    return id.isUndefined() ? QStringLiteral("null") : js::jsStr(id);
}

} // namespace vamlor::acc
