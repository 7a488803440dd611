#pragma once

namespace vamlor::ui {

class Router;

// The till page of the frame: "/app/till".
void registerTillRoutes(Router &router);

} // namespace vamlor::ui
