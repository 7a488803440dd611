#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QLabel;

namespace vamlor::models {
class KvListToolbarController;
class VouchersModel;
}

namespace vamlor::ui {

class KvButton;
class KvDateInput;
class KvField;
class KvInput;
class KvListToolbar;
class KvSelect;

// "/app/vouchers": receipt and payment vouchers, their entry forms and
// registers.
class VouchersScreen : public QWidget
{
    Q_OBJECT

public:
    // model: made by the page when none is given (tests give one with their
    // own number reservation); the page takes it.
    explicit VouchersScreen(js::Value pharmacyId, models::VouchersModel *model = nullptr, QWidget *parent = nullptr);

    struct Form
    {
        KvDateInput *date = nullptr;
        KvSelect *currency = nullptr;
        KvInput *amount = nullptr;
        KvSelect *account = nullptr;
        KvField *partyField = nullptr;
        KvSelect *party = nullptr;
        KvInput *partyName = nullptr;
        KvSelect *method = nullptr;
        KvInput *note = nullptr;
        QLabel *preview = nullptr;
        KvButton *save = nullptr;
    };
    const Form &form(bool receipt) const { return receipt ? receipt_ : payment_; }
    models::VouchersModel &model() { return *model_; }
    models::KvListToolbarController *controller(bool receipt) const { return receipt ? receiptList_ : paymentList_; }
    KvListToolbar *list(bool receipt) const { return receipt ? receiptView_ : paymentView_; }

    // The save button of a form; completes when the save has ended.
    QCoro::Task<> save(bool receipt);
    QCoro::Task<> remove(bool receipt, js::Value id);

private:
    QWidget *buildForm(bool receipt);
    QWidget *buildList(bool receipt);
    // The form's widgets from the model (the party choices, the hint, the
    // party field's presence).
    void renderForm(bool receipt);
    // The party field: shown or not, and its choices with their balances.
    void renderParties(bool receipt);
    void readForm(bool receipt);

    js::Value pid_;
    models::VouchersModel *model_;
    Form receipt_;
    Form payment_;
    // The choices each party select holds.
    QList<QPair<QString, QString>> receiptParties_;
    QList<QPair<QString, QString>> paymentParties_;
    models::KvListToolbarController *receiptList_ = nullptr;
    models::KvListToolbarController *paymentList_ = nullptr;
    KvListToolbar *receiptView_ = nullptr;
    KvListToolbar *paymentView_ = nullptr;
};

} // namespace vamlor::ui
