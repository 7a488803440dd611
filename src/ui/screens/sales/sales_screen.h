#pragma once

#include "models/sales/sales_list_model.h"

#include <QWidget>

class QLineEdit;

namespace vamlor::models {
class KvListToolbarController;
}

namespace vamlor::ui {

class KvDateInput;
class KvListToolbar;
class KvSelect;
class StaffScopeWatcher;

// "/app/sales": every sale of the pharmacy, a page at a time, narrowed by
// search, days and method; each row opens the sale's view and, for a member
// who may, its edit and deletion. A view of SalesListModel.
class SalesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SalesScreen(QWidget *parent = nullptr);

    models::SalesListModel &model() { return model_; }
    KvListToolbar *list() const { return list_; }
    QLineEdit *searchField() const { return search_; }
    KvSelect *methodSelect() const { return method_; }
    KvDateInput *fromInput() const { return from_; }
    KvDateInput *toInput() const { return to_; }
    bool showsEditDelete() const { return canEdit_; }

    // Reloads the current page (after an edit, a deletion, a filter).
    void render();
    // The actions of a row, as its buttons run them.
    void openView(const js::Value &saleId);
    void openEdit(const js::Value &saleId);
    void openDelete(const js::Value &saleId);

private:
    QWidget *buildFilters();
    void followAccess();

    models::SalesListModel model_;
    models::KvListToolbarController *controller_ = nullptr;
    KvListToolbar *list_ = nullptr;
    QLineEdit *search_ = nullptr;
    KvSelect *method_ = nullptr;
    KvDateInput *from_ = nullptr;
    KvDateInput *to_ = nullptr;
    StaffScopeWatcher *watcher_ = nullptr;
    bool canEdit_ = true;
};

} // namespace vamlor::ui
