/*
 * Declares a page widget that holds its list model by value and keeps plain pointers to the
 * toolbar, its controller and the filter fields. The getters hand out those same objects, so a
 * caller shares them with the page.
 */
#pragma once

#include "models/purchases/purchases_list_model.h"

#include "ui/kit/kv_grid_cell.h"

#include <QWidget>

namespace vamlor::models {
class KvListToolbarController;
}

namespace vamlor::ui {

class KvDateInput;
class KvInput;
class KvListToolbar;
class KvSelect;

// "/app/purchases": the purchases register with its filters and the view,
// edit and delete dialogs.
class PurchasesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit PurchasesScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    models::KvListToolbarController *controller() const { return controller_; }
    KvListToolbar *list() const { return list_; }
    KvInput *searchInput() const { return search_; }
    KvSelect *supplierSelect() const { return supplier_; }
    // The reference points into the page and is valid only while the page lives.
    const models::PurchasesListModel &model() const { return model_; }

    void render();

private:
    void refreshSuppliers();
    KvGridRow rowOf(const js::Value &item);

    // As a member it is destroyed before the QWidget base deletes the child widgets, so a child's
    // destructor must not reach into it.
    models::PurchasesListModel model_;
    models::KvListToolbarController *controller_;
    KvListToolbar *list_;
    KvInput *search_;
    KvSelect *supplier_;
    KvDateInput *from_;
    KvDateInput *to_;
};

} // namespace vamlor::ui
