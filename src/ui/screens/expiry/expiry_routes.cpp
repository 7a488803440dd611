/*
 * Registers the expiry route, whose match argument becomes the time window that the new screen
 * opens with.
 */
#include "ui/screens/expiry/expiry_routes.h"

#include "ui/router/router.h"
#include "ui/screens/expiry/expiry_screen.h"

namespace vamlor::ui {

void registerExpiryRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/expiry"), [](const models::RouteMatch &match) -> QWidget * {
        return new ExpiryScreen(match.argument);
    });
}

} // namespace vamlor::ui
