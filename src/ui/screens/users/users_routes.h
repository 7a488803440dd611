/*
 * Declares the function that adds the users page to a router.
 */
#pragma once

namespace vamlor::ui {

class Router;

void registerUsersRoutes(Router &router);

} // namespace vamlor::ui
