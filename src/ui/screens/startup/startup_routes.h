#pragma once

namespace vamlor::ui {

class Router;

// Puts the page for books that cannot be opened into the router's table. It
// shows what start-up found (Startup::booksProblem) and hands its buttons to
// Startup::resumeLocalStore. The router must outlive the page.
void registerStartupRoutes(Router &router);

} // namespace vamlor::ui
