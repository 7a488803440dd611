#pragma once

#include "core/js/value.h"
#include "models/customers/customers_list_model.h"
#include "models/kit/kv_list_toolbar_controller.h"

#include <QWidget>

namespace vamlor::ui {

class KvInput;
class KvListToolbar;
class StatTilesView;

// "/app/customer-debts": who owes the pharmacy, largest debt first, with a
// call and a payment action per row.
class CustomerDebtsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit CustomerDebtsScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    void render();
    KvListToolbar *list() const { return list_; }
    StatTilesView *tiles() const { return tiles_; }

private:
    // The tiles' figures; none while the figures are being read.
    QList<models::StatTile> figures() const;

    js::Value pid_;
    models::CustomerDebtsModel model_;
    models::KvListToolbarController controller_;
    StatTilesView *tiles_;
    KvInput *search_;
    KvListToolbar *list_;
};

} // namespace vamlor::ui
