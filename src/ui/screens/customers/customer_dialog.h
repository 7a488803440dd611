#pragma once

#include "core/js/value.h"
#include "models/customers/customer_form.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vamlor::ui {

class KvButton;
class KvDialogOverlay;
class KvInput;
class KvTextArea;

// The body of the customer dialog (add or edit): the fields, the allergy
// substance search with its result box and chips, and the save.
class CustomerDialog : public QWidget
{
    Q_OBJECT

public:
    CustomerDialog(KvDialogOverlay *dialog, std::shared_ptr<models::CustomerForm> form);

    // Opens the dialog; the stored customer after a save, none otherwise
    // (also when the creation went to the outbox: the customer arrives
    // later with the server's changes).
    static QCoro::Task<std::optional<js::Record>> open(QWidget *context, js::Value pharmacyId,
                                                       std::optional<js::Value> id);

    KvInput *nameField() const { return name_; }
    KvInput *searchField() const { return search_; }
    KvButton *saveButton() const { return save_; }
    models::CustomerForm &form() const { return *form_; }

    void showResults();
    void showChips();
    void showSaving();
    void save();

private:
    void onSearch(const QString &text);

    KvDialogOverlay *dialog_;
    std::shared_ptr<models::CustomerForm> form_;
    KvInput *name_;
    KvInput *phone_;
    KvInput *address_;
    KvInput *email_;
    KvInput *search_;
    KvTextArea *allergyNote_;
    KvTextArea *note_;
    QWidget *results_;
    QVBoxLayout *resultsLayout_;
    QWidget *chips_;
    KvButton *save_ = nullptr;
};

// Deletes a customer after the debt check and a confirmation; onDeleted
// runs after a deletion.
QCoro::Task<> deleteCustomer(QWidget *context, js::Value pharmacyId, js::Value id, std::function<void()> onDeleted);

// The payment dialog of a debtor: proposes the whole debt; onDone runs after
// a payment was recorded.
class CustomerPaymentDialog : public QWidget
{
    Q_OBJECT

public:
    CustomerPaymentDialog(KvDialogOverlay *dialog, js::Value pharmacyId, js::Record customer, double debt);
    static QCoro::Task<> open(QWidget *context, js::Value pharmacyId, js::Value customerId,
                              std::function<void()> onDone);

    KvInput *amountField() const { return amount_; }
    void save();

private:
    KvDialogOverlay *dialog_;
    js::Value pharmacyId_;
    js::Record customer_;
    QString day_;
    QString method_;
    KvInput *amount_;
    KvInput *note_;
};

} // namespace vamlor::ui
