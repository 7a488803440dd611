/*
 * Ties the /app/on-duty path to a factory that builds a new OnDutyScreen with the pharmacy
 * PharmacyAuth holds at that moment.
 */
#include "ui/screens/on_duty/on_duty_routes.h"

#include "core/auth/pharmacy_auth.h"
#include "ui/router/router.h"
#include "ui/screens/on_duty/on_duty_screen.h"

namespace vamlor::ui {

void registerOnDutyRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/on-duty"), [](const models::RouteMatch &) -> QWidget * {
        return new OnDutyScreen(auth::PharmacyAuth::instance().pharmacy());
    });
}

} // namespace vamlor::ui
