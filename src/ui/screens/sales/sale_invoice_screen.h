#pragma once

#include "models/sales/sale_invoice_model.h"

#include <QWidget>

namespace vamlor::ui {

class KvButton;
class KvDateInput;
class KvGrid;
class KvSelect;
class KvTableTotal;

// "/app/sale-invoice": a sale entered by hand, line by line (each bound to a
// stock item through its item field), for a customer, a day and a payment
// method. A view of SaleInvoiceModel.
class SaleInvoiceScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SaleInvoiceScreen(QWidget *parent = nullptr);

    models::SaleInvoiceModel &model() { return *model_; }
    KvGrid *grid() const { return grid_; }
    KvSelect *customerSelect() const { return customer_; }
    KvSelect *methodSelect() const { return method_; }
    KvDateInput *dayInput() const { return day_; }
    KvTableTotal *totals() const { return totals_; }
    KvButton *saveButton() const { return save_; }
    KvButton *addLineButton() const { return addLine_; }

    void save();
    void recalc();

private:
    QCoro::Task<> runSave();
    void rebuildRows();

    models::SaleInvoiceModel *model_;
    KvSelect *customer_ = nullptr;
    KvDateInput *day_ = nullptr;
    KvSelect *method_ = nullptr;
    KvGrid *grid_ = nullptr;
    KvTableTotal *totals_ = nullptr;
    KvButton *addLine_ = nullptr;
    KvButton *save_ = nullptr;
};

} // namespace vamlor::ui
