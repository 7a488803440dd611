/*
 * Connects four paths under /app to functions that each build a new screen. The value of
 * currentAccPid() is read when such a function runs, not at registration, so a screen gets the one
 * that is current when it is opened.
 */
#include "ui/screens/journal/journal_routes.h"

#include "models/access/current_session.h"
#include "models/router/route_match.h"
#include "ui/router/router.h"
#include "ui/screens/journal/expenses_screen.h"
#include "ui/screens/journal/journal_screen.h"
#include "ui/screens/journal/trial_balance_screen.h"
#include "ui/screens/journal/vouchers_screen.h"

namespace vamlor::ui {

using namespace Qt::StringLiterals;

// The functions ignore the route match, and each returns a widget made without a parent, so
// whoever calls them has to take it over.
void registerJournalRoutes(Router &router)
{
    using models::CurrentSession;
    router.registerRoute(u"/app/journal"_s, [](const models::RouteMatch &) -> QWidget * {
        return new JournalScreen(CurrentSession::currentAccPid());
    });
    router.registerRoute(u"/app/vouchers"_s, [](const models::RouteMatch &) -> QWidget * {
        return new VouchersScreen(CurrentSession::currentAccPid());
    });
    router.registerRoute(u"/app/trial-balance"_s, [](const models::RouteMatch &) -> QWidget * {
        return new TrialBalanceScreen(CurrentSession::currentAccPid());
    });
    router.registerRoute(u"/app/expenses"_s, [](const models::RouteMatch &) -> QWidget * {
        return new ExpensesScreen(CurrentSession::currentAccPid());
    });
}

} // namespace vamlor::ui
