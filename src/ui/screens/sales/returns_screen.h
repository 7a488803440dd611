#pragma once

#include "models/returns/sales_returns_model.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace vamlor::models {
class KvListToolbarController;
}

namespace vamlor::ui {

class KvButton;
class KvDateInput;
class KvGrid;
class KvInput;
class KvListToolbar;
class KvSelect;
class StaffScopeWatcher;

// "/app/returns": goods a customer brings back against one of the pharmacy's
// sales, and the numbered log of the returns recorded so far with their
// edit. A view of SalesReturnsModel.
class ReturnsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ReturnsScreen(QWidget *parent = nullptr);

    models::SalesReturnsModel &model() { return model_; }
    KvInput *itemSearch() const { return itemSearch_; }
    KvGrid *suggestions() const { return suggestions_; }
    KvInput *saleNumber() const { return saleNumber_; }
    KvDateInput *returnDate() const { return day_; }
    KvGrid *table() const { return table_; }
    KvButton *saveButton() const { return save_; }
    KvListToolbar *log() const { return log_; }
    QLabel *totalLabel() const { return total_; }

    void runSearch();
    void pickSuggestion(int index);
    void lookup();
    void saveReturn();
    void openEdit(const js::Record &ret);
    // The quantity input of a table row while it is shown.
    KvInput *qtyInput(int row) const;
    // Enter in a row's quantity.
    void qtyEntered(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildChooser();
    QWidget *buildLog();
    void refreshChooser();
    void refreshPanel();
    void refreshTable();
    void focusRow(int row);

    models::SalesReturnsModel model_;
    QList<models::SalesReturnsModel::Group> groups_;
    QTimer hideTimer_;

    KvInput *itemSearch_ = nullptr;
    KvSelect *customer_ = nullptr;
    KvSelect *period_ = nullptr;
    QWidget *suggestBox_ = nullptr;
    KvGrid *suggestions_ = nullptr;
    QWidget *panel_ = nullptr;
    QLabel *panelTitle_ = nullptr;
    KvGrid *candidates_ = nullptr;
    KvButton *more_ = nullptr;
    QLabel *count_ = nullptr;
    KvInput *saleNumber_ = nullptr;
    KvInput *customerField_ = nullptr;
    KvDateInput *day_ = nullptr;
    KvGrid *table_ = nullptr;
    QLabel *total_ = nullptr;
    KvButton *save_ = nullptr;

    models::KvListToolbarController *logController_ = nullptr;
    KvListToolbar *log_ = nullptr;
    StaffScopeWatcher *watcher_ = nullptr;
    bool canEdit_ = true;
};

} // namespace vamlor::ui
