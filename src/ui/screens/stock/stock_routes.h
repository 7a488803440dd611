#pragma once

namespace vamlor::ui {

class Router;

// The stock list, the item ledger and the stock count pages.
void registerStockRoutes(Router &router);

} // namespace vamlor::ui
