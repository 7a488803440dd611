#include "ui/screens/dashboard/dashboard_routes.h"

#include "models/access/current_session.h"
#include "models/router/route_match.h"
#include "ui/router/router.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/forecast/forecast_screen.h"

namespace vamlor::ui {

using namespace Qt::StringLiterals;

void registerDashboardRoutes(Router &router)
{
    using models::CurrentSession;
    router.registerRoute(u"/app/dashboard"_s, [](const models::RouteMatch &) -> QWidget * {
        return new DashboardScreen(CurrentSession::currentAccPid());
    });
    router.registerRoute(u"/app/forecast"_s, [](const models::RouteMatch &) -> QWidget * {
        return new ForecastScreen(CurrentSession::currentAccPid());
    });
}

} // namespace vamlor::ui
