#pragma once

namespace vamlor::ui {

class Router;

// The dashboard and the forecast and reorder planning page.
void registerDashboardRoutes(Router &router);

} // namespace vamlor::ui
