/*
 * Declares the function that adds the settings page to a router.
 */
#pragma once

namespace vamlor::ui {

class Router;

void registerSettingsRoutes(Router &router);

} // namespace vamlor::ui
