#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace vamlor::models {
class PosController;
class PosSearchModel;
}

namespace vamlor::ui {

class CellInput;
class KvInput;
class KvMiniTabs;
class KvSelect;
class KvTextArea;
class PosCustomerListing;
class PosDosagePane;
class PosInfoPanel;
class PosItemsPane;
class PosSearchField;
class PosTicketStrip;

// The sale screen ("/app/pos"): the open tickets, the sales operations
// (customer, item box, actions, sale type, prescription), the safety
// alerts, the cart as items or dosage, the bottom bar with notes, payment,
// totals and the invoice discount, and the item information panel. It keeps
// no sale data of its own: everything is the controller's active ticket.
// Everything can be done from the keyboard: Tab walks the controls, Enter
// in the item box picks, Enter in an editor commits.
class PosScreen : public QWidget
{
    Q_OBJECT
public:
    // The pharmacy of the session, or the local demo books without one.
    explicit PosScreen(QWidget *parent = nullptr);
    PosScreen(js::Value pharmacyId, std::unique_ptr<models::PosController> controller, QWidget *parent = nullptr);
    ~PosScreen() override;

    models::PosController *controller() const { return pos_.get(); }
    PosSearchField *searchField() const { return search_; }
    PosItemsPane *itemsPane() const { return items_; }
    PosDosagePane *dosagePane() const { return dosage_; }
    PosInfoPanel *infoPanel() const { return info_; }

    // The save button's action.
    QCoro::Task<> saveSale();
    void closeTicketAsked(int index);

private:
    void build();
    void refresh();
    void refreshItems();
    void syncFieldsFromTicket(bool force);
    void refreshAlerts();
    void refreshBottom();
    void showPane(bool items);
    QCoro::Task<> addFromTree(js::Value materialId);
    QCoro::Task<> confirmClose(int index);
    QCoro::Task<> confirmClear();
    QCoro::Task<> addCustomer();
    void print(const QString &title);
    static QCoro::Task<> printAndScan(QPointer<PosScreen> self, QCoro::Task<> printing);

    js::Value pharmacyId_;
    std::unique_ptr<models::PosController> pos_;
    PosTicketStrip *strip_ = nullptr;
    KvSelect *customer_ = nullptr;
    PosSearchField *search_ = nullptr;
    KvSelect *saleType_ = nullptr;
    QWidget *rxRow_ = nullptr;
    KvInput *doctor_ = nullptr;
    KvSelect *rxType_ = nullptr;
    KvInput *rxNumber_ = nullptr;
    QVBoxLayout *alerts_ = nullptr;
    QString alertsKey_;
    PosCustomerListing *customers_ = nullptr;
    KvMiniTabs *miniTabs_ = nullptr;
    QStackedWidget *panes_ = nullptr;
    PosItemsPane *items_ = nullptr;
    PosDosagePane *dosage_ = nullptr;
    KvTextArea *notes_ = nullptr;
    QButtonGroup *pay_ = nullptr;
    QLabel *total_ = nullptr;
    QLabel *due_ = nullptr;
    QWidget *discountHost_ = nullptr;
    QPointer<CellInput> discount_;
    int discountTicket_ = -1;
    PosInfoPanel *info_ = nullptr;
    QString syncedKey_;
};

} // namespace vamlor::ui
