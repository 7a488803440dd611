/*
 * Ties the paths of the customer pages to the screens that show them. Each handler builds a new
 * screen when it is called and returns it without a parent, so its placing is left to the router.
 * The current account is asked inside the handler and not at registration, so a page opened after
 * a change of session gets the account of that moment.
 */
#include "ui/screens/customers/customers_routes.h"

#include "models/access/current_session.h"
#include "models/customers/customer_figures.h"
#include "models/router/route_match.h"
#include "ui/router/router.h"
#include "ui/screens/customers/customer_debts_screen.h"
#include "ui/screens/customers/customer_profile_screen.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/screens/customers/loyalty_screen.h"
#include "ui/screens/customers/refill_reminders_screen.h"

namespace vamlor::ui {

using namespace Qt::StringLiterals;

void registerCustomersRoutes(Router &router)
{
    // Listening from the start, the kept figures follow every change and
    // hear of it before any page.
    (void)models::CustomerFigures::instance();
    using models::CurrentSession;
    // The route's argument becomes the requested filter, an empty string when there is none.
    router.registerRoute(u"/app/customers"_s, [](const models::RouteMatch &m) -> QWidget * {
        return new CustomersScreen(CurrentSession::currentAccPid(), m.argument.value_or(QString()));
    });
    router.registerRoute(u"/app/customer-debts"_s, [](const models::RouteMatch &) -> QWidget * {
        return new CustomerDebtsScreen(CurrentSession::currentAccPid());
    });
    // Here the argument is the customer's id as text; without one the profile opens with no
    // customer chosen.
    router.registerRoute(u"/app/customer-profile"_s, [](const models::RouteMatch &m) -> QWidget * {
        return new CustomerProfileScreen(CurrentSession::currentAccPid(), m.argument.value_or(QString()));
    });
    router.registerRoute(u"/app/loyalty"_s, [](const models::RouteMatch &) -> QWidget * {
        return new LoyaltyScreen(CurrentSession::currentAccPid());
    });
    router.registerRoute(u"/app/refill-reminders"_s, [](const models::RouteMatch &) -> QWidget * {
        return new RefillRemindersScreen(CurrentSession::currentAccPid());
    });
}

} // namespace vamlor::ui
