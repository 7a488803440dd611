#pragma once

#include "models/router/route_match.h"
#include "models/router/route_entry.h"

#include <QList>
#include <QString>

#include <optional>

namespace vamlor::models {

// The router's table of locations: which page a path opens, with which
// argument, and whether inside the application frame. Paths match exactly;
// the query never takes part in matching. There are no redirects.
class RouteTable
{
public:
    static constexpr auto kInitialLocation = "/splash";

    RouteTable() = default;
    explicit RouteTable(QList<RouteEntry> routes) : routes_(std::move(routes)) {}

    // The program's table: five top-level pages and the 36 frame pages.
    static RouteTable app();

    const QList<RouteEntry> &routes() const { return routes_; }
    std::optional<RouteEntry> find(const QString &path) const;
    // Adds a route, or replaces the one with the same path in place.
    void add(const RouteEntry &route);

    // The route of the location's path with its argument and page key; none
    // when no route has the path.
    std::optional<RouteMatch> match(const QString &location) const;
    static RouteMatch matchRoute(const RouteLocation &location, const RouteEntry &route);

    // The first location: the platform's default route when it names one
    // other than "/" (an empty path read as "/"), else "/splash".
    static QString initialLocation(const QString &platformDefault = {});

private:
    QList<RouteEntry> routes_;
};

} // namespace vamlor::models
