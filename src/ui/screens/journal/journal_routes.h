#pragma once

namespace vamlor::ui {

class Router;

// The journal, vouchers, trial balance and expenses pages.
void registerJournalRoutes(Router &router);

} // namespace vamlor::ui
