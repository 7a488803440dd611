#include "ui/screens/neighbours/neighbours_routes.h"

#include "core/api/materials_api.h"
#include "models/access/current_session.h"
#include "models/router/route_match.h"
#include "ui/router/router.h"
#include "ui/screens/current_account/current_account_screen.h"
#include "ui/screens/dose/dose_calculator_screen.h"
#include "ui/screens/neighbours/takas_profile_screen.h"

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::CurrentSession;
using models::RouteMatch;

void registerNeighbourRoutes(Router &router)
{
    // Each card location builds its own page, with the pharmacy taken once.
    router.registerRoute(u"/app/takas-profile"_s, [](const RouteMatch &match) -> QWidget * {
        return new TakasProfileScreen(CurrentSession::currentAccPid(), match.argument.value_or(QString()));
    });
    // The token is read once per page: a sign-in meanwhile shows on reopening.
    router.registerRoute(u"/app/current-account"_s, [](const RouteMatch &) -> QWidget * {
        return new CurrentAccountScreen(api::MaterialsApi::instance().pharmacyToken());
    });
    router.registerRoute(u"/app/dose-calculator"_s,
                         [](const RouteMatch &) -> QWidget * { return new DoseCalculatorScreen; });
}

} // namespace vamlor::ui
