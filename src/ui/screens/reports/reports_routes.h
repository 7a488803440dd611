#pragma once

namespace vamlor::ui {

class Router;

// "/app/reports".
void registerReportsRoutes(Router &router);

} // namespace vamlor::ui
