#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;

namespace vamlor::models {
class CatalogueBrowser;
class KvListToolbarController;
struct CatalogueBackend;
}

namespace vamlor::ui {

class CategoryTreePanel;
class KvButton;
class KvCollapsibleSection;
class KvFlowLayout;
class KvGrid;
class KvInput;
class KvListToolbar;
class KvSection;
class KvSuggestAnchor;
class MaterialInfoPanel;

// The catalogue browser at "/app/materials": the information panel, the
// server-paged material list narrowed by the tree's category or substance,
// the request form, my requests and, beside them, the category tree. A view
// of CatalogueBrowser.
class MaterialsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit MaterialsScreen(QWidget *parent = nullptr);
    MaterialsScreen(models::CatalogueBackend backend, QWidget *parent = nullptr);
    ~MaterialsScreen() override;

    // Opens a stock item's card (the stock area sets it); unset: nothing
    // more happens after the item is found or created.
    static std::function<QCoro::Task<>(QWidget *context, js::Value pharmacyId, js::Value stockId)> openStockCard;

    models::CatalogueBrowser *model() const { return model_; }
    models::KvListToolbarController *listController() const { return list_; }
    KvListToolbar *materialList() const { return listView_; }
    KvSection *listSection() const { return listSection_; }
    KvInput *listSearch() const { return listSearch_; }
    KvButton *addMaterialButton() const { return addMaterial_; }
    CategoryTreePanel *treePanel() const { return tree_; }
    MaterialInfoPanel *infoPanel() const { return info_; }
    KvCollapsibleSection *requestSection() const { return requestSection_; }
    KvCollapsibleSection *myRequestsSection() const { return myRequestsSection_; }
    KvInput *requestName() const { return reqName_; }
    KvInput *requestAtc() const { return reqAtc_; }
    KvSuggestAnchor *requestAtcAnchor() const { return reqAnchor_; }
    KvButton *sendRequestButton() const { return reqSend_; }
    KvGrid *myRequestsGrid() const { return myRequests_; }

    // The new material dialog (also reached by the list's button).
    QCoro::Task<> openMaterialForm();
    // Finds or creates the pharmacy's stock item of a catalogue material.
    QCoro::Task<> editInMyItems(js::Record material);
    QCoro::Task<> showAlternativesModal(QString id, QString name);
    // The report of wrong data in a drug to the administration, with the
    // material's current data (the issue-report flow of the stock pages).
    QCoro::Task<> reportIssue(js::Record material);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    QWidget *buildListSection();
    QWidget *buildRequestSection();
    QWidget *buildMyRequestsSection();
    void refreshSelection();
    void refreshRequest();

    models::CatalogueBrowser *model_ = nullptr;
    models::KvListToolbarController *list_ = nullptr;
    KvListToolbar *listView_ = nullptr;
    KvSection *listSection_ = nullptr;
    KvInput *listSearch_ = nullptr;
    KvButton *addMaterial_ = nullptr;
    CategoryTreePanel *tree_ = nullptr;
    MaterialInfoPanel *info_ = nullptr;
    KvCollapsibleSection *requestSection_ = nullptr;
    KvCollapsibleSection *myRequestsSection_ = nullptr;
    KvInput *reqName_ = nullptr;
    KvInput *reqGeneric_ = nullptr;
    KvInput *reqBarcode_ = nullptr;
    KvInput *reqImage_ = nullptr;
    KvInput *reqAtc_ = nullptr;
    KvSuggestAnchor *reqAnchor_ = nullptr;
    QWidget *chipsBox_ = nullptr;
    KvFlowLayout *chips_ = nullptr;
    KvButton *reqSend_ = nullptr;
    KvGrid *myRequests_ = nullptr;
};

} // namespace vamlor::ui
