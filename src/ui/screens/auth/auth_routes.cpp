/*
 * Registers four page factories with the router, each of which creates a new sign-in screen when
 * its location is opened. The screens share one navigation callback that leads back to the same
 * router, so they can change location without knowing it. Only the pharmacy sign-in takes more:
 * the argument of the matched location and an optional bar.
 */
#include "ui/screens/auth/auth_routes.h"

#include "models/auth/auth_locations.h"
#include "ui/router/router.h"
#include "ui/screens/auth/pharmacy_login_screen.h"
#include "ui/screens/auth/role_select_screen.h"
#include "ui/screens/auth/splash_screen.h"
#include "ui/screens/auth/warehouse_staff_login_screen.h"

namespace vamlor::ui {

using models::AuthLocations;

void registerAuthRoutes(Router &router, AnnouncementBarFactory announcementBar)
{
    // The factories run long after this function has returned, so the callback holds a copied
    // pointer to the router.
    Router *const target = &router;
    const AuthNavigate go = [target](const QString &location) { target->go(location); };

    router.registerRoute(AuthLocations::splash(),
                         [go](const models::RouteMatch &) -> QWidget * { return new SplashScreen(go); });
    router.registerRoute(AuthLocations::roleSelect(),
                         [go](const models::RouteMatch &) -> QWidget * { return new RoleSelectScreen(go); });
    router.registerRoute(AuthLocations::pharmacyLogin(),
                         [go, announcementBar](const models::RouteMatch &match) -> QWidget * {
                             // Called inside the page factory, so each page gets its own bar
                             // widget and never one that went away with an earlier page.
                             QWidget *bar = announcementBar ? announcementBar() : nullptr;
                             return new PharmacyLoginScreen(match.argument, go, bar);
                         });
    router.registerRoute(AuthLocations::warehouseStaffLogin(), [go](const models::RouteMatch &) -> QWidget * {
        return new WarehouseStaffLoginScreen(go);
    });
}

} // namespace vamlor::ui
