#pragma once

#include "core/js/value.h"

#include <QString>

#include <optional>

namespace vamlor::auth {

// A drug-warehouse staff member (picker or courier) signed in to the portal.
struct WarehouseStaff
{
    QString id;
    std::optional<QString> name;
    std::optional<QString> role;

    // Every value is taken as its text; absent and null values are missing.
    // Throws std::invalid_argument when the value is not an object or has no id.
    static WarehouseStaff fromJson(const js::Value &json);

    bool operator==(const WarehouseStaff &other) const = default;
};

} // namespace vamlor::auth
