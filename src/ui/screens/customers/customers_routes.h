#pragma once

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::ui {

class Router;

// The customer pages: customers, debtors, the profile, loyalty and refill
// reminders.
void registerCustomersRoutes(Router &router);

// Whether a committed change touches what the customer pages show.
bool customerBooksTouched(const acc::BooksChange &change);

} // namespace vamlor::ui
