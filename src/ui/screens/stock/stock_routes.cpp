/*
 * Binds three page paths to factories that build a new screen on each match and return it to the
 * router. The match's optional argument goes straight to the screen's constructor, so each page
 * reads it for itself.
 */
#include "ui/screens/stock/stock_routes.h"

#include "ui/router/router.h"
#include "ui/screens/stock/item_ledger_screen.h"
#include "ui/screens/stock/stock_count_screen.h"
#include "ui/screens/stock/stock_screen.h"

namespace vamlor::ui {

void registerStockRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/stock"), [](const models::RouteMatch &match) -> QWidget * {
        return new StockScreen(match.argument);
    });
    router.registerRoute(QStringLiteral("/app/item-ledger"), [](const models::RouteMatch &match) -> QWidget * {
        return new ItemLedgerScreen(match.argument);
    });
    router.registerRoute(QStringLiteral("/app/stock-count"), [](const models::RouteMatch &match) -> QWidget * {
        return new StockCountScreen(match.argument);
    });
}

} // namespace vamlor::ui
