/*
 * Input changes the state at once and signals it; what needs the backend runs in coroutines that
 * signal again once the answer is stored. The category and substance selections exclude each
 * other, and they steer the list query, the list title, the tree's marked row and the parent of a
 * new category. Showing a material starts two independent loads, monograph and alternatives, each
 * with its own counter. The three writes follow one path: busy flag, form check, token, request,
 * flag released, then toast.
 */
#include "models/catalogue/catalogue_browser.h"

#include "acc/op_result.h"
#include "acc/views/catalogue_material_view.h"
#include "acc/views/category_tree_view.h"
#include "acc/views/search_reply_view.h"
#include "core/api/api_exception.h"
#include "core/api/category_tree.h"
#include "core/async/detach.h"
#include "core/catalogue/drug_monographs.h"
#include "core/js/js_values.h"
#include "models/catalogue/catalogue_material.h"

#include <QPointer>

namespace vamlor::models {

namespace {

// Rethrowing is the way to learn the type behind an exception_ptr. The pointer must not be null,
// so callers test their failure first.
bool isQueued(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const api::QueuedException &) {
        return true;
    } catch (...) {
        return false;
    }
}

AlternativeEntry altNote(const QString &text)
{
    AlternativeEntry e;
    e.text = text;
    return e;
}

} // namespace

// Each lambda asks for MaterialsApi::instance() when it is called and captures nothing, so the
// backend can be copied and moved freely.
CatalogueBackend CatalogueBackend::live()
{
    using api::MaterialsApi;
    CatalogueBackend b;
    b.searchMaterials = [](QString q, int perPage, MaterialsApi::MaterialSearch s) {
        return MaterialsApi::instance().searchMaterials(std::move(q), perPage, std::move(s));
    };
    b.getAlternatives = [](QString id) { return MaterialsApi::instance().getAlternatives(std::move(id)); };
    b.loadTree = [] { return api::CategoryTree::loadTreeData(true); };
    b.searchAtc = [](QString q) { return MaterialsApi::instance().searchAtc(std::move(q)); };
    b.atcChildren = [](QString code) { return MaterialsApi::instance().getAtcSubstanceChildren(std::move(code)); };
    b.monograph = [](QString code, QString name) {
        return catalogue::loadSubstanceMonograph(std::move(code), std::move(name));
    };
    b.createMaterial = [](js::Record body, QString token) {
        return MaterialsApi::instance().createMaterial(std::move(body), std::move(token));
    };
    b.createCategory = [](js::Record body, QString token) {
        return MaterialsApi::instance().createCategory(std::move(body), std::move(token));
    };
    b.submitRequest = [](js::Record body, QString token) {
        return MaterialsApi::instance().submitMaterialRequest(std::move(body), std::move(token));
    };
    b.myRequests = [](QString token) { return MaterialsApi::instance().myMaterialRequests(std::move(token)); };
    b.token = [] { return MaterialsApi::instance().pharmacyToken(); };
    return b;
}

// Both searches are built from the member backend_, since the parameter has been moved from by
// then. This relies on backend_ being declared before them in the class: members are initialised
// in declaration order, not in the order written here.
CatalogueBrowser::CatalogueBrowser(CatalogueBackend backend, QObject *parent)
    : QObject(parent), backend_(std::move(backend)), treeSearch_(backend_.searchAtc),
      requestAtc_(backend_.searchAtc)
{
    // Tree and request form have a search each, so typing in one leaves the results of the other
    // alone; each is passed on as the signal of its own part of the page.
    connect(&treeSearch_, &AtcSearch::changed, this, &CatalogueBrowser::treeChanged);
    connect(&requestAtc_, &AtcSearch::changed, this, &CatalogueBrowser::requestChanged);
}

CatalogueBrowser::~CatalogueBrowser() = default;

// --- selection and list ----------------------------------------------------

void CatalogueBrowser::selectCategory(const js::Value &id, const QString &name, const QString &type)
{
    // Setting one selection drops the other, here and in selectSubstance, so at most one of the
    // two is set. Both signals are needed: one for what depends on the selection, one for the
    // rows, which are computed from it.
    category_ = Category{id, name, type};
    substance_.reset();
    emit selectionChanged();
    emit treeChanged();
}

void CatalogueBrowser::selectSubstance(const QString &code, const QString &label)
{
    substance_ = SubstanceSel{code, label};
    category_.reset();
    emit selectionChanged();
    emit treeChanged();
}

CategoryTreeModel::Selection CatalogueBrowser::treeSelection() const
{
    CategoryTreeModel::Selection s;
    if (category_) {
        // The id is kept as it came and made text here and in requestFor in the same way, so the
        // marked row and the list filter name the same category.
        s.categoryId = js::jsStr(category_->id);
        s.categoryType = category_->type;
    }
    if (substance_)
        s.substanceCode = substance_->code;
    return s;
}

QString CatalogueBrowser::listTitle() const
{
    // With a substance the title ends in the label and the code in brackets. For a category only
    // the type "drug" gives the read-only wording; other types get the editable one.
    if (substance_)
        return QStringLiteral("💊 الأدوية المحتوية على المادة الفعالة: ") + substance_->label + QStringLiteral(" (")
               + substance_->code + u')';
    if (category_)
        return category_->name + QStringLiteral(" — ")
               + (category_->type == u"drug" ? QStringLiteral("أدوية (عرض فقط)")
                                              : QStringLiteral("غير أدوية (قابلة للتعديل)"));
    return QStringLiteral("🌳 كل المواد — اختر قسمًا أو مادة فعالة من الشجرة لتضييق القائمة");
}

bool CatalogueBrowser::showsAddMaterial() const
{
    // A new material is saved under the category's id, so with a substance or nothing selected
    // there is no place to add to.
    return category_ && category_->type == u"non_drug";
}

// Only a missing or null parameter gets its default. Parameters holding just page 3 give 20 per
// page, page 3 and an empty query; a given 0 is passed on as 0. With no selection neither filter
// is set, so the search is not narrowed.
CatalogueBrowser::Request CatalogueBrowser::requestFor(const js::Record &params) const
{
    Request r;
    const js::Value perPage = params.value(ListPage::kPerPage);
    const js::Value page = params.value(ListPage::kPage);
    r.perPage = perPage.isUndefined() || perPage.isNull() ? 20 : int(js::nb(perPage));
    r.search.page = page.isUndefined() || page.isNull() ? 1 : int(js::nb(page));
    const js::Value q = params.value(ListPage::kQuery);
    r.q = q.isUndefined() || q.isNull() ? QString() : js::jsStr(q);
    if (substance_)
        r.search.atcCode = substance_->code;
    else if (category_)
        r.search.categoryId = js::jsStr(category_->id);
    return r;
}

QCoro::Task<ListPage> CatalogueBrowser::fetchPage(js::Record params)
{
    // The selection is read before the first suspension, so picking another category meanwhile
    // does not alter this request. After the await only the reply and r are used, both held by the
    // coroutine, which is why no check of the model is needed. A failure is passed on to the
    // awaiting loader.
    const Request r = requestFor(params);
    const js::Record reply = co_await backend_.searchMaterials(r.q, r.perPage, r.search);
    co_return ListPage::fromJson(reply, QStringLiteral("results"), {}, r.perPage);
}

// --- information panel -------------------------------------------------------

void CatalogueBrowser::showItem(const js::Record &material)
{
    // The material is stored and signalled before the loads start, so the panel can show it
    // without waiting for the network. The loads are detached and neither waits for the other;
    // both take their own copy of what they need.
    selected_ = material;
    emit changed();
    async::detach(loadAlternatives(material));
    async::detach(loadMedInfo(CatalogueMaterial::primaryIngredient(material)));
}

void CatalogueBrowser::selectTab(const QString &key)
{
    if (tabKey_ == key)
        return;
    tabKey_ = key;
    emit changed();
}

QCoro::Task<> CatalogueBrowser::loadMedInfo(std::optional<js::Record> ingredient)
{
    // The number is taken before the early return, so a material without an ingredient also
    // outdates a running load. If A took 1 and B, without an ingredient, took 2, A's answer finds
    // 2 instead of 1 and is dropped.
    const quint64 number = ++medicalCounter_;
    if (!ingredient) {
        monograph_.reset();
        medicalError_ = false;
        medicalStatus_ = QStringLiteral("لا توجد مادة فعالة مسجَّلة لهذا الصنف");
        emit changed();
        co_return;
    }
    const acc::ActiveIngredientView substance(*ingredient);
    const QString name = substance.shownName();
    // The old monograph goes before the request is sent, otherwise the text of the previous
    // material would stand under the new one while loading.
    monograph_.reset();
    medicalError_ = false;
    medicalStatus_ = QStringLiteral("جارٍ تحميل نشرة \"") + name + QStringLiteral("\"…");
    emit changed();

    const QString code = js::jsStr(substance.atcCodeValue()).trimmed();
    QPointer<CatalogueBrowser> self(this);
    js::Record found;
    // Both stay empty when the code is not sent. The flow then passes the failure branch and
    // reaches the tab check with an empty record.
    std::exception_ptr failure;
    // The code goes into the request path: a value without the ATC shape is
    // never sent (it cannot name a monograph anyway).
    if (CategoryTreeModel::isAtcCode(code)) {
        try {
            auto task = backend_.monograph(code, name);
            found = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The pointer has to be tested first, because medicalCounter_ is itself a member of the object
    // that may be gone.
    if (!self || medicalCounter_ != number)
        co_return;
    if (failure) {
        // A 404 means there is no monograph, which is not shown as an error: the status is the
        // bare message and medicalError_ stays false. A 500, or an exception that is no
        // ApiException, sets the flag and puts the prefix before the message.
        bool notFound = false;
        QString message = acc::refusalMessageOf(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const api::ApiException &e) {
            notFound = e.statusCode() == 404;
        } catch (...) {
        }
        medicalError_ = !notFound;
        medicalStatus_ = medicalError_ ? QStringLiteral("تعذّر تحميل المعلومات الطبية: ") + message : message;
        emit changed();
        co_return;
    }
    // The tab shown before may not exist in the new monograph, so the key moves to the first tab
    // there is, or back to its starting value when there is none. The status text is not rewritten
    // on success; monograph() having a value is what marks it.
    const auto tabs = catalogue::monographTabs(found);
    if (tabs.isEmpty()) {
        monograph_.reset();
        tabKey_ = QStringLiteral("indications");
        medicalStatus_ = QStringLiteral("لا تتوفر معلومات طبية لهذه المادة حاليًا.");
    } else {
        monograph_ = found;
        tabKey_ = tabs.first().first;
    }
    emit changed();
}

QCoro::Task<> CatalogueBrowser::loadAlternatives(js::Record material)
{
    // Raised for non-drugs too, although they send no request: the answer for a drug shown just
    // before must not replace their note.
    const quint64 number = ++altCounter_;
    alternatives_.shown = true;
    alternatives_.failed = false;
    if (!CatalogueMaterial::isDrug(material)) {
        alternatives_.entries = {altNote(AlternativesView::notDrugText())};
        emit changed();
        co_return;
    }
    // A one-entry list stands in for the old alternatives while waiting, and the answer replaces
    // it whole.
    alternatives_.entries = {altNote(AlternativesView::loadingText())};
    emit changed();
    QPointer<CatalogueBrowser> self(this);
    js::Record reply;
    std::exception_ptr failure;
    try {
        auto task = backend_.getAlternatives(js::jsStr(acc::CatalogueMaterialView(material).idValue()));
        reply = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || altCounter_ != number)
        co_return;
    if (failure) {
        alternatives_.failed = true;
        alternatives_.entries = {altNote(AlternativesView::failedPrefix() + acc::refusalMessageOf(failure))};
    } else {
        alternatives_.entries = AlternativesView::build(reply);
    }
    emit changed();
}

// An empty result means the request failed and the toast has already been sent, so the caller has
// nothing more to report. No counter is involved: every call answers its own caller, and several
// may run side by side.
QCoro::Task<std::optional<js::Record>> CatalogueBrowser::alternativesFor(QString id)
{
    QPointer<CatalogueBrowser> self(this);
    try {
        auto task = backend_.getAlternatives(id);
        js::Record reply = co_await std::move(task);
        co_return reply;
    } catch (...) {
        const QString message = acc::refusalMessageOf(std::current_exception());
        if (self)
            emit toast(QStringLiteral("خطأ: ") + message, ToastKind::error);
    }
    co_return std::nullopt;
}

// --- tree ------------------------------------------------------------------

QCoro::Task<> CatalogueBrowser::loadTree()
{
    QPointer<CatalogueBrowser> self(this);
    js::Record data;
    std::exception_ptr failure;
    try {
        auto task = backend_.loadTree();
        data = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // A failed load sets only the error text. The branches of an earlier load stay in tree_,
        // and the next successful load removes the error.
        const QString message = acc::refusalMessageOf(failure);
        treeError_ = QStringLiteral("تعذّر تحميل شجرة المواد — ")
                     + (message.isEmpty() ? QStringLiteral("خطأ غير معروف") : message);
        emit treeChanged();
        emit toast(QStringLiteral("تعذّر تحميل شجرة المواد"), ToastKind::error);
        co_return;
    }
    const acc::CategoryTreeView tree(data);
    tree_.setTrees(tree.drug(), tree.nonDrug(), tree.nonDrugRootId());
    treeError_.reset();
    emit treeChanged();
}

void CatalogueBrowser::toggleCategory(const QString &id, const QString &code, bool atcCategory)
{
    // The signal goes out before the fetch, so the row shows its new state at once. A request
    // follows only when toggle() hands back a code.
    const std::optional<QString> load = tree_.toggle(id, code, atcCategory);
    emit treeChanged();
    if (load)
        async::detach(loadSubstances(*load));
}

QCoro::Task<> CatalogueBrowser::loadSubstances(QString code)
{
    QPointer<CatalogueBrowser> self(this);
    QList<CategoryTreeModel::Substance> list;
    try {
        auto task = backend_.atcChildren(code);
        const js::Record reply = co_await std::move(task);
        list = CategoryTreeModel::substancesOf(reply);
    } catch (...) {
        // A failed load counts as an empty list and gives no toast; the model is still told, so
        // the branch gets a result either way. Answers are filed by code, so they may arrive in
        // any order without a request number.
        list.clear();
    }
    if (!self)
        co_return;
    tree_.setSubstances(code, list);
    emit treeChanged();
}

void CatalogueBrowser::editTreeSearch(const QString &text)
{
    treeSearch_.edit(text);
}

void CatalogueBrowser::clearTreeSearch()
{
    treeSearch_.clear();
}

void CatalogueBrowser::pickTreeResult(const js::Record &result)
{
    treeSearch_.reset();
    const acc::AtcCodeHitView hit(result);
    selectSubstance(hit.code(), hit.name());
}

QCoro::Task<> CatalogueBrowser::addCategory()
{
    // The flag is raised only after the name and token checks, so a refusal cannot leave it set.
    // Nothing suspends between this test and the raising, so a second call on the same thread
    // cannot slip in between.
    if (addingCategory_)
        co_return;
    const QString name = newCategoryText.trimmed();
    if (name.isEmpty()) {
        emit toast(QStringLiteral("أدخل اسم القسم"), ToastKind::error);
        co_return;
    }
    const QString token = writeToken();
    if (token.isEmpty())
        co_return;
    QPointer<CatalogueBrowser> self(this);
    addingCategory_ = true;
    emit treeChanged();
    js::Record body;
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("type"), QStringLiteral("non_drug"));
    // The parent is worked out from the selection at the moment of the press; selecting something
    // else while the request runs does not move the new category.
    body.insert(QStringLiteral("parent_id"), tree_.parentForNewCategory(treeSelection()));
    std::exception_ptr failure;
    try {
        auto task = backend_.createCategory(body, token);
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have closed while the request was under way: nothing of
    // it is touched then.
    if (!self)
        co_return;
    addingCategory_ = false;
    if (failure) {
        const auto [text, kind] = apiErrorToast(failure);
        emit treeChanged();
        emit toast(text, kind);
        co_return;
    }
    newCategoryText.clear();
    emit treeChanged();
    emit toast(QStringLiteral("تم إضافة القسم"), ToastKind::ok);
    // The new category enters the tree only through this reload. Nothing may follow it that uses
    // the object, which can be destroyed during the wait.
    co_await loadTree();
}

// --- requests --------------------------------------------------------------

void CatalogueBrowser::editRequestAtc(const QString &text)
{
    requestAtc_.edit(text);
}

void CatalogueBrowser::clearRequestAtc()
{
    requestAtc_.clear();
}

void CatalogueBrowser::pickRequestAtc(const js::Record &result)
{
    request.addSubstance(result);
    requestAtc_.reset();
    emit requestChanged();
}

QCoro::Task<> CatalogueBrowser::submitRequest()
{
    if (submittingRequest_)
        co_return;
    if (const auto refusal = request.refusal()) {
        emit toast(*refusal, ToastKind::error);
        co_return;
    }
    const QString token = writeToken();
    if (token.isEmpty())
        co_return;
    QPointer<CatalogueBrowser> self(this);
    submittingRequest_ = true;
    emit requestChanged();
    std::exception_ptr failure;
    try {
        // The body is built before the coroutine suspends, so what is sent is the form as it
        // passed refusal() above.
        auto task = backend_.submitRequest(request.body(), token);
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    submittingRequest_ = false;
    if (failure) {
        const auto [text, kind] = apiErrorToast(failure);
        // A request queued in the outbox will be sent: the form is emptied as
        // after a sent one, so the same request cannot be queued twice.
        if (isQueued(failure))
            request.clear();
        emit requestChanged();
        emit toast(text, kind);
        co_return;
    }
    emit toast(MaterialRequestForm::sentText(), ToastKind::ok);
    request.clear();
    emit requestChanged();
    // Detached, unlike the reload in addCategory: the submit is finished for its caller while the
    // list of requests is still being fetched.
    async::detach(loadMyRequests());
}

QCoro::Task<> CatalogueBrowser::loadMyRequests()
{
    // Says that a load was started, not that it succeeded: it is set before the answer and stays
    // set after a failure.
    myRequestsLoaded_ = true;
    const QString token = pharmacyToken();
    if (token.isEmpty()) {
        // An empty list rather than no value, paired with the sign-in text as the reason for the
        // emptiness. A signed-in reply puts the ordinary text back.
        myRequests_ = js::List();
        myRequestsEmpty_ = MaterialRequestForm::signInText();
        emit requestChanged();
        co_return;
    }
    QPointer<CatalogueBrowser> self(this);
    try {
        auto task = backend_.myRequests(token);
        const js::Record reply = co_await std::move(task);
        if (!self)
            co_return;
        myRequests_ = MaterialRequestForm::requestsOf(reply);
        myRequestsEmpty_ = MaterialRequestForm::noRequestsText();
        emit requestChanged();
    } catch (...) {
        // The panel keeps what it showed.
    }
}

// --- new material ------------------------------------------------------------

QCoro::Task<CatalogueBrowser::SaveOutcome> CatalogueBrowser::saveMaterial(
    NewMaterialForm form, std::function<QCoro::Task<bool>(QString)> confirm)
{
    // By default nothing is saved and the form stays open, so each refusal below can return this
    // as it stands.
    SaveOutcome outcome;
    if (savingMaterial_)
        co_return outcome;
    // One copy of the id serves both the check and the body. Without a category it is a default
    // value, and form.refusal() decides about it.
    const js::Value categoryId = category_ ? category_->id : js::Value();
    if (const auto refusal = form.refusal(categoryId)) {
        emit toast(*refusal, ToastKind::error);
        co_return outcome;
    }
    const QString token = writeToken();
    if (token.isEmpty())
        co_return outcome;
    QPointer<CatalogueBrowser> self(this);
    savingMaterial_ = true;
    emit changed();
    std::exception_ptr failure;
    try {
        auto task = backend_.createMaterial(form.body(categoryId), token);
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return outcome;
    // Released before a conflict question is asked, so the form does not count as saving while the
    // user makes up their mind.
    savingMaterial_ = false;
    emit changed();
    if (!failure) {
        emit toast(NewMaterialForm::savedText(), ToastKind::ok);
        outcome.saved = true;
        outcome.keepOpen = false;
        co_return outcome;
    }
    // Only an ApiException can carry a conflict. When conflictOf() finds none, the failure goes on
    // to the ordinary toast below.
    std::optional<NewMaterialForm::Conflict> conflict;
    try {
        std::rethrow_exception(failure);
    } catch (const api::ApiException &e) {
        conflict = NewMaterialForm::conflictOf(e.message(), e.body());
    } catch (...) {
    }
    // Only a yes to a conflict that names a material closes the form and hands that material over,
    // with saved still false. A no, an empty confirm or a conflict without a material leaves the
    // form open, and no toast is sent.
    if (conflict) {
        bool yes = false;
        if (confirm) {
            auto asked = confirm(conflict->question);
            yes = co_await std::move(asked);
        }
        // Checked a second time because the question can stay open for long, and the page may
        // close under it.
        if (!self)
            co_return outcome;
        if (yes && conflict->material) {
            outcome.keepOpen = false;
            outcome.openExisting = conflict->material;
        }
        co_return outcome;
    }
    const auto [text, kind] = apiErrorToast(failure);
    // A material queued in the outbox will be added: the form closes (the
    // list is not reloaded, the material is not there yet), so the same
    // material cannot be queued twice.
    if (isQueued(failure))
        outcome.keepOpen = false;
    emit toast(text, kind);
    co_return outcome;
}

QString CatalogueBrowser::pharmacyToken() const
{
    // A backend built without a token function counts as signed out; calling an empty
    // std::function would throw.
    return backend_.token ? backend_.token() : QString();
}

QString CatalogueBrowser::writeToken()
{
    const QString token = pharmacyToken();
    if (token.isEmpty())
        emit toast(tokenMissingText(), ToastKind::error);
    return token;
}

// A queued write is reported as a success, with its own message and no error prefix. The error
// must not be null.
QPair<QString, ToastKind> CatalogueBrowser::apiErrorToast(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const api::QueuedException &e) {
        return {e.message(), ToastKind::ok};
    } catch (...) {
        return {QStringLiteral("خطأ: ") + acc::refusalMessageOf(error), ToastKind::error};
    }
}

} // namespace vamlor::models
