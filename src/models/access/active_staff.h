#pragma once

#include <QString>

#include <optional>

namespace vamlor::models {

// The staff member at the controls; none anywhere means the owner.
struct ActiveStaff
{
    QString id;
    QString name;

    // None for empty text, text that is no JSON object, an object without
    // an id or with a null id. A number id becomes its text ("5"); a missing
    // or null name becomes "".
    static std::optional<ActiveStaff> fromJsonString(const QString &text);
    // {"id":…,"name":…}, both texts, in that order.
    QString toJsonString() const;

    friend bool operator==(const ActiveStaff &, const ActiveStaff &) = default;
};

} // namespace vamlor::models
