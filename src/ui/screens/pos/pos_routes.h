#pragma once

namespace vamlor::ui {

class Router;

// The point of sale's page: "/app/pos".
void registerPosRoutes(Router &router);

} // namespace vamlor::ui
