/*
 * Ties the market path to a factory that reads the session's account id on each opening, so no id
 * is fixed at registration.
 */
#include "ui/screens/market/market_routes.h"

#include "models/access/current_session.h"
#include "ui/router/router.h"
#include "ui/screens/market/market_screen.h"

namespace vamlor::ui {

void registerMarketRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/market"), [](const models::RouteMatch &) -> QWidget * {
        return new MarketScreen(models::CurrentSession::currentAccPid());
    });
}

} // namespace vamlor::ui
