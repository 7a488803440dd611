#pragma once

#include "core/js/value.h"
#include "models/customers/customers_list_model.h"
#include "ui/kit/kv_grid_cell.h"

#include <QWidget>

class QLabel;

namespace vamlor::ui {

class KvGrid;
class KvGridFeed;
class KvInput;
class KvSelect;
class StatTilesView;

// "/app/customers": the customers with what they bought and owe.
class CustomersScreen : public QWidget
{
    Q_OBJECT

public:
    CustomersScreen(js::Value pharmacyId, const QString &requestedFilter, QWidget *parent = nullptr);

    // Shows the model's view; reload() reads the books again first.
    void render();
    void reload();
    KvGrid *grid() const { return grid_; }
    KvInput *searchField() const { return search_; }
    StatTilesView *tiles() const { return tiles_; }
    models::CustomersListModel &model() { return model_; }
    // Opens the add dialog (the "+ عميل جديد" button).
    void addCustomer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KvGridRow rowOf(const models::CustomerRow &r, int position, bool loading);

    js::Value pid_;
    models::CustomersListModel model_;
    StatTilesView *tiles_;
    KvInput *search_;
    KvSelect *filter_;
    QLabel *remaining_;
    KvGrid *grid_;
    KvGridFeed *feed_;
    bool loading_ = false;
    // The page has been drawn once: until then it shows its first rows only.
    bool drawn_ = false;
};

} // namespace vamlor::ui
