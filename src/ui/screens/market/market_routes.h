#pragma once

namespace vamlor::ui {

class Router;

// The market page of the frame: "/app/market".
void registerMarketRoutes(Router &router);

} // namespace vamlor::ui
