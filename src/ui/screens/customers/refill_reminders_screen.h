/*
 * Declares the page for refill reminders and the body of the dialog that adds one by hand. The
 * page holds its model, its filter values and the toolbar controller as members and reaches its
 * widgets through pointers. The dialog body has a model object of its own, and whoever opens it
 * hands in a callback, onAdded, rather than the page itself.
 */
#pragma once

#include "core/js/value.h"
#include "models/customers/refill_reminders_model.h"
#include "models/kit/kv_list_toolbar_controller.h"

#include <QWidget>

#include <QCoro/QCoroTask>

namespace vamlor::models {
class InvoiceLine;
}

namespace vamlor::ui {

class KvDateInput;
class KvDialogOverlay;
class KvInput;
class KvListToolbar;
class KvSelect;
class StatTilesView;

// "/app/refill-reminders": the reminders with their filters, the WhatsApp
// action, dismiss, reactivate and delete, and the manual reminder.
class RefillRemindersScreen : public QWidget
{
    Q_OBJECT

public:
    explicit RefillRemindersScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    void render();
    void resetFilters();
    void openManual();
    // The row actions.
    void send(const js::Value &id);
    void dismiss(const js::Value &id);
    void reactivate(const js::Value &id);
    void remove(const js::Value &id);

    models::RefillRemindersModel &model() { return model_; }
    StatTilesView *tiles() const { return tiles_; }
    KvListToolbar *list() const { return list_; }

private:
    void showFilters();

    js::Value pid_;
    models::RefillRemindersModel model_;
    models::RefillRemindersModel::Filters filters_;
    // Declared after model_ and filters_, so it is constructed after them and destroyed before
    // them; keep that order if it is given references to either.
    models::KvListToolbarController controller_;
    StatTilesView *tiles_;
    KvInput *search_;
    KvSelect *status_;
    KvSelect *customer_;
    KvSelect *dateField_;
    KvDateInput *from_;
    KvDateInput *to_;
    KvListToolbar *list_;
};

// The manual reminder dialog's body.
class ManualReminderDialog : public QWidget
{
    Q_OBJECT

public:
    ManualReminderDialog(KvDialogOverlay *dialog, js::Value pharmacyId);
    // Taken by value, pharmacyId and onAdded do not depend on the caller's copies while the task
    // runs; context is only a pointer.
    static QCoro::Task<> open(QWidget *context, js::Value pharmacyId, std::function<void()> onAdded);
    void save();
    KvSelect *customerSelect() const { return customer_; }
    models::InvoiceLine *line() const { return line_; }

private:
    KvDialogOverlay *dialog_;
    models::RefillRemindersModel model_;
    QString customerId_;
    QString day_;
    models::InvoiceLine *line_;
    KvSelect *customer_;
};

} // namespace vamlor::ui
