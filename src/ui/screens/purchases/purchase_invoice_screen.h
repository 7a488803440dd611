/*
 * Declares a page widget that shows and edits one purchase invoice kept in a form object it points
 * to. The getters hand out the live form and controls, so outside code can drive the same fields a
 * user does, while the refresh methods that redraw the page stay private. The item field is the
 * one pointer given a starting value here.
 */
#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace vamlor::models {
class InvoiceLine;
class PurchaseInvoiceForm;
}

namespace vamlor::ui {

class KvDateInput;
class KvGrid;
class KvInput;
class KvSelect;
class LineAutocompleteField;

// "/app/purchase-invoice": a view of PurchaseInvoiceForm. The header, the
// entry bar, the editable line table, the totals and the save; the unsaved
// invoice comes back from its draft when the page opens.
class PurchaseInvoiceScreen : public QWidget
{
    Q_OBJECT

public:
    explicit PurchaseInvoiceScreen(js::Value pharmacyId, QWidget *parent = nullptr);
    ~PurchaseInvoiceScreen() override;

    models::PurchaseInvoiceForm *form() const { return form_; }
    // Starts out as null, so a caller can rely on it only once the field has been made.
    LineAutocompleteField *itemField() const { return itemField_; }
    KvSelect *supplierSelect() const { return supplier_; }
    KvSelect *methodSelect() const { return method_; }
    KvInput *invoiceNoInput() const { return invoiceNo_; }
    KvInput *qtyInput() const { return qty_; }
    KvInput *giftInput() const { return gift_; }
    KvInput *priceInput() const { return price_; }
    KvInput *batchInput() const { return batch_; }
    KvGrid *table() const { return table_; }
    QString totalsText() const;

    void addEntry();
    QCoro::Task<> cancelInvoice();
    void save();

private:
    void buildItemField();
    void bindEntry();
    void refreshSuppliers();
    void refreshHeader();
    void refreshTable();
    void refreshTotals();
    void focusLater(QWidget *widget, bool selectAll = false);
    // Static and given a QPointer instead of using this: after a suspension the page may be gone,
    // and the pointer then reads as null.
    static QCoro::Task<> restoreDraft(QPointer<PurchaseInvoiceScreen> self);

    js::Value pid_;
    models::PurchaseInvoiceForm *form_;
    KvSelect *supplier_;
    KvInput *invoiceNo_;
    KvDateInput *date_;
    KvSelect *method_;
    QHBoxLayout *entryLayout_;
    LineAutocompleteField *itemField_ = nullptr;
    QWidget *itemHolder_;
    KvInput *qty_;
    KvInput *gift_;
    KvInput *price_;
    KvDateInput *expiry_;
    KvInput *batch_;
    KvGrid *table_;
    QLabel *count_;
    QLabel *vat_;
    QLabel *total_;
};

} // namespace vamlor::ui
