#pragma once

#include "models/router/route_location.h"
#include "models/router/route_entry.h"

#include <QString>

#include <optional>

namespace vamlor::models {

// What a page is built from: the opened location and the route it matched.
struct RouteMatch
{
    RouteLocation location;
    RouteEntry route;
    // The argument the route names, as its rule reads it from the query.
    std::optional<QString> argument;
    // Pages are reused while this stays the same: the whole location for
    // routes keyed by location, else the route's path.
    QString pageKey;
};

} // namespace vamlor::models
