#pragma once

namespace vamlor::ui {

class Router;

// The customer pages: customers, debtors, the profile, loyalty and refill
// reminders.
void registerCustomersRoutes(Router &router);

} // namespace vamlor::ui
