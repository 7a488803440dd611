#pragma once

namespace vamlor::ui {

class Router;

// The purchasing and supplier pages: the purchase invoice, the purchases
// register, returns to suppliers, the suppliers list and the supplier card.
void registerPurchasingRoutes(Router &router);

} // namespace vamlor::ui
