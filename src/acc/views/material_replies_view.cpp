/*
 * Takes materials out of catalogue replies, giving nullopt when the value is not a map, and
 * recognises an ATC match.
 */
#include "acc/views/material_replies_view.h"

namespace vamlor::acc {

std::optional<js::Record> MaterialReplyView::material() const
{
    const js::Value v = raw(kMaterial);
    if (!v.isMap())
        return std::nullopt;
    return v.toMap();
}

bool AlternativesReplyView::byAtc() const
{
    // The type check comes first, so a value that is not a string does not match.
    const js::Value type = raw(kMatchType);
    return type.isString() && type.toString() == QLatin1StringView("atc");
}

} // namespace vamlor::acc

namespace vamlor::acc {

std::optional<js::Record> BarcodeConflictView::conflictingMaterial() const
{
    const js::Value v = raw(kConflictingMaterial);
    if (!v.isMap())
        return std::nullopt;
    return v.toMap();
}

} // namespace vamlor::acc
