#pragma once

#include "core/js/value.h"
#include "models/customers/loyalty_model.h"
#include "models/kit/kv_list_toolbar_controller.h"

#include <QWidget>

#include <QCoro/QCoroTask>

namespace vamlor::ui {

class KvDialogOverlay;
class KvInput;
class KvListToolbar;
class KvSelect;
class StatTilesView;

// "/app/loyalty": the programme's settings, the points outstanding, the
// customers' balances with their redemption and the points log.
class LoyaltyScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LoyaltyScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    void render();
    models::LoyaltyModel &model() { return model_; }
    StatTilesView *tiles() const { return tiles_; }
    KvListToolbar *balances() const { return balances_; }
    KvListToolbar *log() const { return log_; }

private:
    js::Value pid_;
    models::LoyaltyModel model_;
    models::KvListToolbarController balancesController_;
    models::KvListToolbarController logController_;
    StatTilesView *tiles_;
    KvListToolbar *balances_;
    KvListToolbar *log_;
};

// The redemption dialog's body.
class RedeemPointsDialog : public QWidget
{
    Q_OBJECT

public:
    RedeemPointsDialog(KvDialogOverlay *dialog, models::LoyaltyModel model, models::LoyaltyModel::Redeem redeem);
    // Opens the dialog for the customer; onDone after a redemption. A
    // customer without points gets the refusal and no dialog.
    static QCoro::Task<> open(QWidget *context, models::LoyaltyModel model, js::Value customerId,
                              std::function<void()> onDone);
    KvInput *entry() const { return entry_; }
    void save();

private:
    KvDialogOverlay *dialog_;
    models::LoyaltyModel model_;
    models::LoyaltyModel::Redeem redeem_;
    KvInput *entry_;
};

} // namespace vamlor::ui
