/*
 * Maps "/app/users" to a new users screen, made for the id the current session gives when the
 * handler runs.
 */
#include "ui/screens/users/users_routes.h"

#include "models/access/current_session.h"
#include "ui/router/router.h"
#include "ui/screens/users/users_screen.h"

namespace vamlor::ui {

void registerUsersRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/users"), [](const models::RouteMatch &) -> QWidget * {
        return new UsersScreen(models::CurrentSession::currentAccPid());
    });
}

} // namespace vamlor::ui
