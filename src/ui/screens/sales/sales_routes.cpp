/*
 * Ties the three sales paths to factories that build a new screen each time they run.
 */
#include "ui/screens/sales/sales_routes.h"

#include "ui/router/router.h"
#include "ui/screens/sales/returns_screen.h"
#include "ui/screens/sales/sale_invoice_screen.h"
#include "ui/screens/sales/sales_screen.h"

namespace vamlor::ui {

void registerSalesRoutes(Router &router)
{
    // This factory, like the two below, makes its screen without a parent, so whoever calls it has
    // to take ownership.
    router.registerRoute(QStringLiteral("/app/sales"),
                         [](const models::RouteMatch &) -> QWidget * { return new SalesScreen; });
    router.registerRoute(QStringLiteral("/app/sale-invoice"),
                         [](const models::RouteMatch &) -> QWidget * { return new SaleInvoiceScreen; });
    router.registerRoute(QStringLiteral("/app/returns"),
                         [](const models::RouteMatch &) -> QWidget * { return new ReturnsScreen; });
}

} // namespace vamlor::ui
