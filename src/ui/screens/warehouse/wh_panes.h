#pragma once

#include <QString>

class QWidget;

namespace vamlor::models {
class WarehouseModel;
}

namespace vamlor::ui {

// The orders, returns, ledger and invoices panes of the warehouse page; each
// reloads when the page raises its tick.
QWidget *makeWarehousePane(const QString &key, models::WarehouseModel *page);

} // namespace vamlor::ui
