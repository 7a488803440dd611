#pragma once

#include "core/api/materials_api.h"
#include "core/js/value.h"
#include "models/catalogue/alternatives_view.h"
#include "models/catalogue/atc_search.h"
#include "models/catalogue/category_tree_model.h"
#include "models/catalogue/material_request_form.h"
#include "models/catalogue/new_material_form.h"
#include "models/kit/list_page.h"
#include "models/kit/toast_timeline.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::models {

// The calls the catalogue page makes to the cloud catalogue. live() goes to
// MaterialsApi; tests give their own. The functions return the request's
// task directly (they are no coroutines themselves).
struct CatalogueBackend
{
    std::function<QCoro::Task<js::Record>(QString q, int perPage, api::MaterialsApi::MaterialSearch)> searchMaterials;
    std::function<QCoro::Task<js::Record>(QString id)> getAlternatives;
    std::function<QCoro::Task<js::Record>()> loadTree;
    std::function<QCoro::Task<js::Record>(QString q)> searchAtc;
    std::function<QCoro::Task<js::Record>(QString level4)> atcChildren;
    std::function<QCoro::Task<js::Record>(QString code, QString name)> monograph;
    std::function<QCoro::Task<js::Record>(js::Record body, QString token)> createMaterial;
    std::function<QCoro::Task<js::Record>(js::Record body, QString token)> createCategory;
    std::function<QCoro::Task<js::Record>(js::Record body, QString token)> submitRequest;
    std::function<QCoro::Task<js::Record>(QString token)> myRequests;
    std::function<QString()> token;

    static CatalogueBackend live();
};

// The whole state and behaviour of the catalogue page: the selection of the
// tree, the list's loader, the information panel with its monograph and
// alternatives, the tree, the request form, my requests and the new material
// form. The widget shows it and forwards input; toasts go out through toast().
//
// Every step that awaits the network checks afterwards that the model (and
// so its page) still exists, and loads for "the material shown" carry a
// request number so that a late answer for an earlier material is dropped.
// An action that writes to the catalogue is refused while the same action
// is still under way (busy flags), so a double press sends one write.
class CatalogueBrowser : public QObject
{
    Q_OBJECT

public:
    explicit CatalogueBrowser(CatalogueBackend backend = CatalogueBackend::live(), QObject *parent = nullptr);
    ~CatalogueBrowser() override;

    // --- selection and list ------------------------------------------------
    struct Category
    {
        js::Value id;
        QString name;
        QString type;
    };
    struct SubstanceSel
    {
        QString code;
        QString label;
    };
    void selectCategory(const js::Value &id, const QString &name, const QString &type);
    void selectSubstance(const QString &code, const QString &label);
    const std::optional<Category> &category() const { return category_; }
    const std::optional<SubstanceSel> &substance() const { return substance_; }
    CategoryTreeModel::Selection treeSelection() const;
    QString listTitle() const;
    bool showsAddMaterial() const;

    // What a page request asks for, from the list's loader parameters.
    struct Request
    {
        QString q;
        int perPage = 20;
        api::MaterialsApi::MaterialSearch search;
    };
    Request requestFor(const js::Record &params) const;
    // The loader of the list.
    QCoro::Task<ListPage> fetchPage(js::Record params);

    // --- information panel ----------------------------------------------
    void showItem(const js::Record &material);
    const std::optional<js::Record> &selectedMaterial() const { return selected_; }
    const std::optional<js::Record> &monograph() const { return monograph_; }
    const QString &medicalStatus() const { return medicalStatus_; }
    bool medicalError() const { return medicalError_; }
    const QString &tabKey() const { return tabKey_; }
    void selectTab(const QString &key);
    // The alternatives block: none before the first material; else a note
    // (grey or red) or the entries.
    struct AltState
    {
        bool shown = false;
        bool failed = false;
        QList<AlternativeEntry> entries; // a single note entry for a text
    };
    const AltState &alternatives() const { return alternatives_; }
    // The reply of a row's alternatives button (no effect on the panel).
    QCoro::Task<std::optional<js::Record>> alternativesFor(QString id);

    // --- tree ---------------------------------------------------------
    QCoro::Task<> loadTree();
    const CategoryTreeModel &tree() const { return tree_; }
    const std::optional<QString> &treeError() const { return treeError_; }
    QList<CategoryTreeModel::Row> treeRows() const { return tree_.rows(treeSelection()); }
    void toggleCategory(const QString &id, const QString &code, bool atcCategory);
    // Substance search of the tree (250 ms after the last change).
    void editTreeSearch(const QString &text);
    const std::optional<js::List> &treeSearchResults() const { return treeSearch_.results(); }
    void clearTreeSearch();
    void pickTreeResult(const js::Record &result);
    QString newCategoryText;
    QCoro::Task<> addCategory();
    bool isAddingCategory() const { return addingCategory_; }

    // --- requests -----------------------------------------------------
    MaterialRequestForm request;
    void editRequestAtc(const QString &text);
    const std::optional<js::List> &requestAtcResults() const { return requestAtc_.results(); }
    void pickRequestAtc(const js::Record &result);
    void clearRequestAtc();
    QCoro::Task<> submitRequest();
    bool isSubmittingRequest() const { return submittingRequest_; }
    QCoro::Task<> loadMyRequests();
    bool myRequestsLoaded() const { return myRequestsLoaded_; }
    const std::optional<js::List> &myRequests() const { return myRequests_; }
    const QString &myRequestsEmptyText() const { return myRequestsEmpty_; }

    // --- new material -------------------------------------------------
    struct SaveOutcome
    {
        bool saved = false;
        bool keepOpen = true;
        // The catalogue material to open among the pharmacy's items.
        std::optional<js::Record> openExisting;
    };
    // Saves the form into the selected category. confirm answers the
    // barcode-conflict question.
    QCoro::Task<SaveOutcome> saveMaterial(NewMaterialForm form, std::function<QCoro::Task<bool>(QString)> confirm);
    bool isSavingMaterial() const { return savingMaterial_; }

    static QString tokenMissingText() { return QStringLiteral("تعذّر الاتصال بالفهرس المشترك"); }
    static QString noSelectionText() { return QStringLiteral("اختر صنفًا من القائمة أدناه لعرض تفاصيله"); }
    static QString chooseFirstText() { return QStringLiteral("اختر صنفًا أولاً"); }
    // The text of a failed write: the queued note, else "خطأ: " and the message.
    static QPair<QString, ToastKind> apiErrorToast(std::exception_ptr error);

signals:
    void changed();
    void selectionChanged();
    void treeChanged();
    void requestChanged();
    void toast(const QString &message, vamlor::models::ToastKind kind);

private:
    // The pharmacy's token for the shared catalogue; empty when signed out.
    QString pharmacyToken() const;
    // The token for a write: empty, after the error toast that says so, when
    // there is none.
    QString writeToken();
    QCoro::Task<> loadMedInfo(std::optional<js::Record> ingredient);
    QCoro::Task<> loadAlternatives(js::Record material);
    QCoro::Task<> loadSubstances(QString code);

    CatalogueBackend backend_;
    std::optional<Category> category_;
    std::optional<SubstanceSel> substance_;

    std::optional<js::Record> selected_;
    std::optional<js::Record> monograph_;
    QString medicalStatus_;
    bool medicalError_ = false;
    QString tabKey_ = QStringLiteral("indications");
    quint64 medicalCounter_ = 0;
    AltState alternatives_;
    quint64 altCounter_ = 0;

    CategoryTreeModel tree_;
    std::optional<QString> treeError_;
    AtcSearch treeSearch_;
    bool addingCategory_ = false;

    AtcSearch requestAtc_;
    bool submittingRequest_ = false;
    bool myRequestsLoaded_ = false;
    std::optional<js::List> myRequests_;
    QString myRequestsEmpty_ = MaterialRequestForm::noRequestsText();

    bool savingMaterial_ = false;
};

} // namespace vamlor::models
