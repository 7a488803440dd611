/*
 * Declares the call that adds the on-duty path to a router.
 */
#pragma once

namespace vamlor::ui {

class Router;

void registerOnDutyRoutes(Router &router);

} // namespace vamlor::ui
