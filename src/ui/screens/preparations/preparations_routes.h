#pragma once

namespace vamlor::ui {

class Router;

// Puts the preparations page at "/app/preparations" into the route table.
void registerPreparationsRoutes(Router &router);

} // namespace vamlor::ui
