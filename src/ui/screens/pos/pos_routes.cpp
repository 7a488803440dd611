#include "ui/screens/pos/pos_routes.h"

#include "ui/router/router.h"
#include "ui/screens/customers/customer_dialog.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/pos_screen_hooks.h"
#include "ui/screens/stock/stock_card_dialog.h"

namespace vamlor::ui {

void registerPosRoutes(Router &router)
{
    // The sale screen's doors to the customer and stock pages: a new
    // customer (selected on the ticket once saved) and the full item card.
    PosScreenHooks &hooks = PosScreenHooks::instance();
    hooks.addCustomer = [](QWidget *context, js::Value pharmacyId) {
        return CustomerDialog::open(context, std::move(pharmacyId), std::nullopt);
    };
    hooks.openItemCard = [](QWidget *context, js::Value pharmacyId, js::Value stockId) {
        return editStock(context, std::move(pharmacyId), std::move(stockId), {});
    };
    router.registerRoute(QStringLiteral("/app/pos"),
                         [](const models::RouteMatch &) -> QWidget * { return new PosScreen; });
}

} // namespace vamlor::ui
