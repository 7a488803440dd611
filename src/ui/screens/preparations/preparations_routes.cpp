/*
 * Binds the page's path to a factory that ignores the match and returns a new, parentless screen
 * on each call.
 */
#include "ui/screens/preparations/preparations_routes.h"

#include "ui/router/router.h"
#include "ui/screens/preparations/preparations_screen.h"

namespace vamlor::ui {

void registerPreparationsRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/preparations"),
                         [](const models::RouteMatch &) -> QWidget * { return new PreparationsScreen; });
}

} // namespace vamlor::ui
