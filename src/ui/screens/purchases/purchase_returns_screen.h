/*
 * Declares the page for returns to suppliers, with the form it edits, the controls that show it
 * and the log's controller. The public actions are the ones the controls themselves trigger, so
 * outside code can take the same steps: search, pick a group, add the entry, then save or cancel.
 */
#pragma once

#include "core/js/value.h"
#include "models/purchases/purchase_return_form.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace vamlor::models {
class KvListToolbarController;
}

namespace vamlor::ui {

class KvDateInput;
class KvGrid;
class KvInput;
class KvListToolbar;
class KvSelect;
class KvSuggestAnchor;

// "/app/purchase-returns?item=": a view of PurchaseReturnForm and the log of
// earlier returns.
class PurchaseReturnsScreen : public QWidget
{
    Q_OBJECT

public:
    PurchaseReturnsScreen(js::Value pharmacyId, const QString &item, QWidget *parent = nullptr);

    // A change made through this reference does not redraw the page, since the refresh methods are
    // private. The public actions do both.
    models::PurchaseReturnForm &form() { return form_; }
    KvInput *itemInput() const { return item_; }
    KvSuggestAnchor *suggestions() const { return anchor_; }
    KvSelect *supplierSelect() const { return supplier_; }
    KvSelect *optionSelect() const { return option_; }
    KvInput *qtyInput() const { return qty_; }
    KvInput *costInput() const { return cost_; }
    KvGrid *table() const { return table_; }
    models::KvListToolbarController *logController() const { return logController_; }
    QString totalText() const;

    void searchItem(const QString &text);
    void pickGroup(int index);
    void addEntry();
    void save();
    QCoro::Task<> cancelReturn();

private:
    void refreshSuppliers();
    void refreshEntry();
    void refreshSuggestions();
    void refreshTable();
    void refreshTotal();
    // Searches again for the text typed by then, once what the search
    // reads is made.
    QCoro::Task<> searchWhenReady();

    // Held by value, so the form lives exactly as long as the page and a coroutine must check that
    // the page exists before using it.
    models::PurchaseReturnForm form_;
    bool awaitingLookups_ = false; // searchWhenReady is under way
    KvSelect *supplier_;
    KvSelect *reason_;
    KvDateInput *date_;
    KvInput *item_;
    KvSuggestAnchor *anchor_;
    KvSelect *option_;
    KvInput *qty_;
    KvInput *cost_;
    QLabel *info_;
    KvGrid *table_;
    QLabel *total_;
    models::KvListToolbarController *logController_;
    KvListToolbar *log_;
    KvInput *logSearch_;
    // Delays hiding the suggestions after the item field loses the focus; a new search or a pick
    // stops it.
    QTimer blur_;
};

} // namespace vamlor::ui
