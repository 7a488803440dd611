/*
 * Ties one address to a factory for the reports page, which reads the session's pharmacy when it
 * runs, not at registration.
 */
#include "ui/screens/reports/reports_routes.h"

#include "models/access/current_session.h"
#include "ui/router/router.h"
#include "ui/screens/reports/reports_screen.h"

namespace vamlor::ui {

void registerReportsRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/reports"), [](const models::RouteMatch &) -> QWidget * {
        return new ReportsScreen(models::CurrentSession::currentAccPid());
    });
}

} // namespace vamlor::ui
