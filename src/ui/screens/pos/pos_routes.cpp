#include "ui/screens/pos/pos_routes.h"

#include "ui/router/router.h"
#include "ui/screens/pos/pos_screen.h"

namespace vamlor::ui {

void registerPosRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/pos"),
                         [](const models::RouteMatch &) -> QWidget * { return new PosScreen; });
}

} // namespace vamlor::ui
