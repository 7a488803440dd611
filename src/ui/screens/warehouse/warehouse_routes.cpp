/*
 * Registers the warehouse page and the staff portal. The warehouse handler reads the session and
 * the token when it runs, not at registration. The portal gets a callback that navigates through
 * the router, so the router must outlive the portal.
 */
#include "ui/screens/warehouse/warehouse_routes.h"

#include "core/api/materials_api.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "ui/router/router.h"
#include "ui/screens/warehouse/warehouse_screen.h"
#include "ui/screens/warehouse_staff/staff_portal_screen.h"

namespace vamlor::ui {

void registerWarehouseRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/warehouse"), [](const models::RouteMatch &) -> QWidget * {
        const js::Value pid = models::CurrentSession::currentAccPid();
        // A session without an id, null or undefined, opens the page as "p_demo".
        const QString pidText = pid.isNull() || pid.isUndefined() ? QStringLiteral("p_demo") : js::jsStr(pid);
        return new WarehouseScreen(pidText, api::MaterialsApi::instance().pharmacyToken());
    });
    Router *const target = &router;
    router.registerRoute(QStringLiteral("/warehouse-staff/portal"), [target](const models::RouteMatch &) -> QWidget * {
        return new StaffPortalScreen([target](const QString &path) { target->go(path); });
    });
}

} // namespace vamlor::ui
