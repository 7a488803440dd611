/*
 * Registers the till page's path; its factory reads currentAccPid() whenever it builds a
 * TillScreen, not once at registration.
 */
#include "ui/screens/till/till_routes.h"

#include "models/access/current_session.h"
#include "ui/router/router.h"
#include "ui/screens/till/till_screen.h"

namespace vamlor::ui {

void registerTillRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/till"), [](const models::RouteMatch &) -> QWidget * {
        return new TillScreen(models::CurrentSession::currentAccPid());
    });
}

} // namespace vamlor::ui
