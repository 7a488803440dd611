/*
 * Declares a page widget that owns its SupplierProfileModel by value and keeps plain pointers to
 * the fields it fills. Accessors hand out some of those fields, the model and the statement's
 * controller. Paying is a coroutine, so a caller can await its end.
 */
#pragma once

#include "core/js/value.h"
#include "models/suppliers/supplier_profile_model.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace vamlor::models {
class KvListToolbarController;
}

namespace vamlor::ui {

class KvButton;
class KvDateInput;
class KvInput;
class KvListToolbar;
class KvReadOnlyInput;
class KvSelect;
class KvStat;

// "/app/supplier-profile?id=": the supplier's card, figures, payment form and
// account statement.
class SupplierProfileScreen : public QWidget
{
    Q_OBJECT

public:
    SupplierProfileScreen(js::Value pharmacyId, const QString &supplierId, QWidget *parent = nullptr);

    // A reference into the screen itself, valid only as long as the screen lives.
    models::SupplierProfileModel &model() { return model_; }
    KvInput *amountInput() const { return amount_; }
    KvInput *noteInput() const { return note_; }
    KvButton *payButton() const { return pay_; }
    KvReadOnlyInput *owedField() const { return owed_; }
    QList<KvStat *> tiles() const { return tiles_; }
    models::KvListToolbarController *statement() const { return statement_; }
    QCoro::Task<> payNow();

private:
    void render();

    models::SupplierProfileModel model_;
    KvSelect *select_;
    QWidget *avatar_;
    KvReadOnlyInput *name_;
    KvReadOnlyInput *contact_;
    KvReadOnlyInput *mobile_;
    KvReadOnlyInput *phone_;
    KvReadOnlyInput *address_;
    KvReadOnlyInput *owed_;
    QList<KvStat *> tiles_;
    KvDateInput *date_;
    KvInput *amount_;
    KvSelect *method_;
    KvInput *note_;
    KvButton *pay_;
    KvInput *search_;
    models::KvListToolbarController *statement_;
    // Starts as null, while the pointers above have no initialiser and hold nothing usable until
    // the constructor assigns them.
    KvListToolbar *list_ = nullptr;
};

} // namespace vamlor::ui
