#pragma once

namespace vamlor::ui {

class Router;

// "/app/warehouse" inside the frame and "/warehouse-staff/portal" outside it.
void registerWarehouseRoutes(Router &router);

} // namespace vamlor::ui
