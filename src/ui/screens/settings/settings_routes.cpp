#include "ui/screens/settings/settings_routes.h"

#include "models/access/current_session.h"
#include "ui/router/router.h"
#include "ui/screens/settings/settings_screen.h"

namespace vamlor::ui {

void registerSettingsRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/settings"), [](const models::RouteMatch &) -> QWidget * {
        return new SettingsScreen(models::CurrentSession::currentAccPid());
    });
}

} // namespace vamlor::ui
