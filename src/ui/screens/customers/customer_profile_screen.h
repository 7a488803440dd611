#pragma once

#include "core/js/value.h"
#include "models/customers/customer_profile_model.h"
#include "models/kit/kv_list_toolbar_controller.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

namespace vamlor::ui {

class KvDateInput;
class KvInput;
class KvListToolbar;
class KvReadOnlyInput;
class KvSelect;
class StatTilesView;

// "/app/customer-profile?id=": one customer's card, figures, payment form
// and statement.
class CustomerProfileScreen : public QWidget
{
    Q_OBJECT

public:
    CustomerProfileScreen(js::Value pharmacyId, const QString &idText, QWidget *parent = nullptr);

    // Card and tiles from the books, then the statement's current page: read
    // at once on small books, else away from the interface thread (the page
    // shows its loading state until then).
    void render();
    void recordPayment();

    models::CustomerProfileModel &model() { return model_; }
    StatTilesView *tiles() const { return tiles_; }
    KvListToolbar *statement() const { return list_; }
    KvInput *amountField() const { return amount_; }
    KvReadOnlyInput *balanceField() const { return balance_; }
    KvSelect *picker() const { return picker_; }

private:
    QCoro::Task<> readAway();
    // The picker's entries and width from the kept ones, when they changed.
    void syncPicker();
    // Card, tiles and statement from the kept reading.
    void showReading();

    js::Value pid_;
    int reading_ = 0; // the latest reading asked: an older one is dropped
    models::CustomerProfileModel model_;
    models::KvListToolbarController controller_;
    StatTilesView *tiles_;
    KvReadOnlyInput *name_;
    KvReadOnlyInput *phone_;
    KvReadOnlyInput *email_;
    KvReadOnlyInput *address_;
    KvReadOnlyInput *registered_;
    KvReadOnlyInput *balance_;
    KvSelect *picker_;
    QWidget *avatarBox_;
    QList<QPair<QString, QString>> pickerEntries_; // as last laid out
    KvDateInput *payDate_;
    KvInput *amount_;
    QString method_;
    KvInput *payNote_;
    KvListToolbar *list_;
};

} // namespace vamlor::ui
