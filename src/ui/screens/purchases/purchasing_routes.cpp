/*
 * Binds five purchasing and supplier addresses to factories, which the router keeps and runs to
 * get a page. Each factory reads the pharmacy from the current session when it runs, not at
 * registration, so registering early does not fix the pharmacy. The factories capture nothing and
 * return a newly made widget without passing it a parent.
 */
#include "ui/screens/purchases/purchasing_routes.h"

#include "models/access/current_session.h"
#include "models/router/route_match.h"
#include "ui/router/router.h"
#include "ui/screens/purchases/purchase_invoice_screen.h"
#include "ui/screens/purchases/purchase_returns_screen.h"
#include "ui/screens/purchases/purchases_screen.h"
#include "ui/screens/suppliers/supplier_profile_screen.h"
#include "ui/screens/suppliers/suppliers_screen.h"

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::CurrentSession;
using models::RouteMatch;

void registerPurchasingRoutes(Router &router)
{
    // Each page takes the pharmacy once, when it opens.
    router.registerRoute(u"/app/purchase-invoice"_s, [](const RouteMatch &) -> QWidget * {
        return new PurchaseInvoiceScreen(CurrentSession::currentAccPid());
    });
    router.registerRoute(u"/app/purchases"_s, [](const RouteMatch &) -> QWidget * {
        return new PurchasesScreen(CurrentSession::currentAccPid());
    });
    router.registerRoute(u"/app/purchase-returns"_s, [](const RouteMatch &match) -> QWidget * {
        // A route without an argument yields an empty string, so the screen is handed a QString
        // either way.
        return new PurchaseReturnsScreen(CurrentSession::currentAccPid(), match.argument.value_or(QString()));
    });
    router.registerRoute(u"/app/suppliers"_s, [](const RouteMatch &) -> QWidget * {
        return new SuppliersScreen(CurrentSession::currentAccPid());
    });
    router.registerRoute(u"/app/supplier-profile"_s, [](const RouteMatch &match) -> QWidget * {
        return new SupplierProfileScreen(CurrentSession::currentAccPid(), match.argument.value_or(QString()));
    });
}

} // namespace vamlor::ui
