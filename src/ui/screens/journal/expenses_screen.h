/*
 * Declares the expenses page, which holds one model shared by its entry form, register, tiles and
 * total. The accessors hand out the page's own widgets without passing ownership. Saving runs at
 * once, while editing and deleting are coroutines that wait for a dialog.
 */
#pragma once

#include "core/js/value.h"
#include "models/journal/expenses_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

namespace vamlor::models {
class KvListToolbarController;
}

namespace vamlor::ui {

class KvButton;
class KvDateInput;
class KvInput;
class KvListToolbar;
class KvSelect;
class KvStat;
class KvTableTotal;

// "/app/expenses": the pharmacy's operating expenses, their entry, register,
// edit and deletion.
class ExpensesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ExpensesScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    models::ExpensesModel &model() { return model_; }
    models::KvListToolbarController *controller() const { return controller_; }
    KvListToolbar *list() const { return list_; }
    KvSelect *categorySelect() const { return category_; }
    KvDateInput *dateField() const { return date_; }
    KvInput *amountField() const { return amount_; }
    KvInput *noteField() const { return note_; }
    const QList<KvStat *> &tiles() const { return tiles_; }

    // "💾 حفظ" of the entry form.
    void save();
    // Opens the edit dialog for this expense and renders again only after a save.
    QCoro::Task<> edit(js::Value id);
    // Asks for confirmation first; declining changes nothing.
    QCoro::Task<> remove(js::Value id);

private:
    void render();

    models::ExpensesModel model_;
    // Made in the constructor with this page as its argument and used by list_, which is created
    // later.
    models::KvListToolbarController *controller_;
    KvListToolbar *list_ = nullptr;
    KvSelect *category_ = nullptr;
    KvDateInput *date_ = nullptr;
    KvInput *amount_ = nullptr;
    KvInput *note_ = nullptr;
    KvTableTotal *total_ = nullptr;
    // In the order of the model's tileTexts(), by which render() fills them.
    QList<KvStat *> tiles_;
};

} // namespace vamlor::ui
