#include "ui/screens/dashboard/dashboard_routes.h"

#include "models/access/current_session.h"
#include "models/router/route_match.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/text_warmup.h"
#include "ui/router/router.h"
#include "ui/screens/dashboard/dashboard_cards.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/forecast/forecast_screen.h"

namespace vamlor::ui {

using namespace Qt::StringLiterals;

namespace {

// The dashboard is the first page after start-up, and its cards, tiles and
// panel titles show a picture each: drawn once while the books load, a few a
// turn, they are not unpacked from the emoji font in its first step.
void warmDashboardCards()
{
    for (const models::LauncherCard &card : models::DashboardModel::launcherCards())
        TextWarmup::add([card] { DashLauncherCard(card).grab(); });
    for (const models::ModuleCard &card : models::DashboardModel::moduleCards())
        TextWarmup::add([card] { DashModuleCard(card).grab(); });
    // The tiles' and the panels' pictures, too.
    TextWarmup::add([] {
        for (const models::DashboardTile &t : models::DashboardModel::tilesOf({}, true, true))
            KvStat(QColor::fromRgba(t.colour), t.emoji, t.label, t.value).grab();
    });
    TextWarmup::add([] {
        using M = models::DashboardModel;
        for (const QString &title : {M::quickActionsTitle(), M::modulesTitle(), M::alertsTitle(), M::activityTitle(),
                                     M::bestSellersTitle()})
            KvSection(new QWidget, title).grab();
    });
}

} // namespace

void registerDashboardRoutes(Router &router)
{
    warmDashboardCards();
    using models::CurrentSession;
    router.registerRoute(u"/app/dashboard"_s, [](const models::RouteMatch &) -> QWidget * {
        return new DashboardScreen(CurrentSession::currentAccPid());
    });
    router.registerRoute(u"/app/forecast"_s, [](const models::RouteMatch &) -> QWidget * {
        return new ForecastScreen(CurrentSession::currentAccPid());
    });
}

} // namespace vamlor::ui
