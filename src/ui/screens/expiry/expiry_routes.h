#pragma once

namespace vamlor::ui {

class Router;

// The expiry page.
void registerExpiryRoutes(Router &router);

} // namespace vamlor::ui
