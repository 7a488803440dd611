#pragma once

namespace vamlor::ui {

class Router;

// The sales documents' pages: the sales list, the manual sale invoice and
// the sales returns.
void registerSalesRoutes(Router &router);

} // namespace vamlor::ui
