#include "ui/screens/catalogue/catalogue_routes.h"

#include "ui/router/router.h"
#include "ui/screens/catalogue/materials_screen.h"

namespace vamlor::ui {

void registerCatalogueRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/materials"),
                         [](const models::RouteMatch &) -> QWidget * { return new MaterialsScreen; });
}

} // namespace vamlor::ui
