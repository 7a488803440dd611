#pragma once

namespace vamlor::ui {

class Router;

// The neighbour exchange card, the current account with the administration
// and the dose calculator.
void registerNeighbourRoutes(Router &router);

} // namespace vamlor::ui
