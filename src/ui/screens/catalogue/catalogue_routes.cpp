#include "ui/screens/catalogue/catalogue_routes.h"

#include "ui/router/router.h"
#include "ui/screens/catalogue/materials_screen.h"
#include "ui/screens/stock/stock_card_dialog.h"

namespace vamlor::ui {

void registerCatalogueRoutes(Router &router)
{
    // "Edit in my items" ends in the pharmacy's own card of the item.
    MaterialsScreen::openStockCard = [](QWidget *context, js::Value pharmacyId, js::Value stockId) {
        return editStock(context, std::move(pharmacyId), std::move(stockId), {});
    };
    router.registerRoute(QStringLiteral("/app/materials"),
                         [](const models::RouteMatch &) -> QWidget * { return new MaterialsScreen; });
}

} // namespace vamlor::ui
