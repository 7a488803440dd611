#pragma once

namespace vamlor::ui {

class Router;

// Puts the catalogue browser at "/app/materials" into the route table.
void registerCatalogueRoutes(Router &router);

} // namespace vamlor::ui
