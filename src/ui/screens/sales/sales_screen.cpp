/*
 * Shows the sales list with its filter bar and row actions. The filter widgets write into model_
 * and then call render(), which has controller_ load again through loadPage; the row builder turns
 * each record that comes back into grid cells. canEdit_ is shared state: the row builder and
 * openView read it, and followAccess updates it when the watcher signals. The loader, row and
 * dialog callbacks hold a QPointer to the page, since they may run after it is gone.
 */
#include "ui/screens/sales/sales_screen.h"

#include "acc/views/sale_view.h"

#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_workspace.h"
#include "ui/kit/staff_scope_watcher.h"
#include "ui/router/router.h"
#include "acc/acc_notifiers.h"
#include "ui/screens/sales/sale_dialogs.h"
#include "ui/screens/sales/sales_page_access.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vamlor::ui {

using models::SalesListModel;

namespace {

// Builds the last cell of a row: the view button is there in each case, edit and delete only with
// canEdit. The flag is fixed when the cell is built, so a change of access shows only once the
// rows are built again, which followAccess asks for.
QWidget *rowActions(SalesScreen *page, const js::Value &id, bool canEdit, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(4));
    const QPointer<SalesScreen> p(page);
    auto *view = new KvButton(u"عرض"_s, box);
    view->setColor(KvBtnColor::ghost);
    view->setSmall(true);
    // The press comes long after this function has returned, so id is captured by copy; the
    // reference parameter would no longer be good. The handlers below do the same.
    view->setOnPressed([p, id] {
        if (p)
            p->openView(id);
    });
    row->addWidget(view);
    if (canEdit) {
        auto *edit = new KvButton(u"✎"_s, box);
        edit->setSmall(true);
        edit->setBackground(QColor(0xFF, 0x98, 0x00));
        edit->setTooltipText(u"تعديل"_s);
        edit->setOnPressed([p, id] {
            if (p)
                p->openEdit(id);
        });
        row->addWidget(edit);
        auto *del = new KvButton(u"🗑"_s, box);
        del->setSmall(true);
        del->setColor(KvBtnColor::red);
        del->setTooltipText(u"حذف"_s);
        del->setOnPressed([p, id] {
            if (p)
                p->openDelete(id);
        });
        row->addWidget(del);
    }
    // The stretch takes the spare width, which keeps the buttons together at the leading edge.
    row->addStretch(1);
    return box;
}

// A day's sales come through the books' lookup by day: at a year of books
// building it would hold the interface, so it is built on the thread pool
// first, the list saying it is loading meanwhile.
QCoro::Task<models::ListPage> loadPage(QPointer<SalesScreen> self, js::Record params)
{
    if (self && SalesListModel::dayLookupWouldWait()) {
        QCoro::Task<> ready = SalesListModel::dayLookupReady();
        co_await ready;
    }
    // The page may have been closed during the wait above, so self is tested again here; a closed
    // page yields an empty ListPage instead of touching its model.
    co_return self ? self->model().fetchPage(params) : models::ListPage{};
}

} // namespace

// model_ receives the session's currentAccPid once, at construction; nothing in this class hands
// it a new one later.
SalesScreen::SalesScreen(QWidget *parent) : QWidget(parent), model_(models::CurrentSession::currentAccPid())
{
    setObjectName(u"SalesScreen"_s);
    controller_ = new models::KvListToolbarController(this);
    controller_->setEmptyText(u"لا توجد فواتير"_s);
    const QPointer<SalesScreen> self(this);
    controller_->setLoader([self](js::Record params) { return loadPage(self, std::move(params)); });
    // A sale edited here or by a device task shows in its row; one recorded
    // or deleted, or the server's changes, reload the page silently.
    controller_->followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    controller_->followBooks(model_.booksRows());

    list_ = new KvListToolbar(controller_);
    QList<models::KvColumn> columns;
    const QStringList labels = SalesListModel::columnLabels();
    // numeric and flex run parallel to labels: index 5, the item count, is numeric with flex 1.
    // Both hold 11 entries, matching the 11 cells of the row builder below, so a new column needs
    // a label, an entry in each list and a cell, all at the same position. The actions must stay
    // last, because columns.last() gets the fixed width.
    const QList<bool> numeric{true, true, false, false, false, true, true, true, true, false, false};
    const QList<int> flex{3, 3, 2, 2, 2, 1, 2, 2, 2, 1, 1};
    for (int i = 0; i < labels.size(); ++i)
        columns.append(models::KvColumn{labels.at(i), flex.at(i), numeric.at(i)});
    // The actions need room for three small buttons.
    columns.last().width = 150;
    list_->setColumns(columns);
    list_->grid()->setFlexWidth(45);
    list_->setPerPageOptions({10, 20, 50, 100});
    list_->setRowBuilder([self](const js::Value &item) -> KvGridRow {
        const js::Record sale = item.toMap();
        const SalesListModel::Row r = SalesListModel::rowOf(sale);
        const js::Value id = acc::SaleView(sale).idValue();
        // Read for each row as it is built, not once for the list, so a reload after an access
        // change picks up the new value. With the page gone the row gets no edit or delete.
        const bool canEdit = self && self->canEdit_;
        // The key joins the id and the access flag: sale 12 gives "12|e" with editing and "12|v"
        // without, so the two button sets of one sale never share a key.
        const QString key = js::jsStr(id) + (canEdit ? u"|e"_s : u"|v"_s);
        return KvGridRow{
            r.number,
            KvGridCell::runs({{r.date + u' ', QColor()}, {r.time, QColor(0xFF888888)}}),
            r.user,
            r.customer,
            r.method,
            r.items,
            r.discount,
            r.total,
            r.paid,
            KvGridCell::widget(u"badge|"_s + r.badge,
                               [r](QWidget *parent) -> QWidget * {
                                   return KvBadge::of(r.badge,
                                                      r.paidInFull ? KvBadgeKind::green : KvBadgeKind::orange,
                                                      parent);
                               }),
            KvGridCell::widget(key,
                               [self, id, canEdit](QWidget *parent) -> QWidget * {
                                   return rowActions(self, id, canEdit, parent);
                               }),
        };
    });
    // buildFilters() has to run before the next line, because it creates the field behind search_
    // that the list is then given.
    list_->setToolbar(buildFilters());
    list_->setSearchController(search_);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(list_);
    auto *section = new KvSection(body, u"📄 جميع المبيعات"_s);

    KvWorkspace::fill(this, section);

    watcher_ = new StaffScopeWatcher(this);
    connect(watcher_, &StaffScopeWatcher::changed, this, &SalesScreen::followAccess);
    // Read after the watcher is connected, so that followAccess compares later signals with the
    // real answer and not with the member's default of true.
    canEdit_ = salesEditDeleteShown();
}

// Creates the bar and sets search_, method_, from_ and to_. The select and the day fields take
// their starting values from model_ before they are connected, so filling them does not run the
// handlers and start a reload. The search field has no handler here; its text reaches the loader
// through the list.
QWidget *SalesScreen::buildFilters()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(px(8), px(8), px(8), px(8));
    row->setSpacing(px(8));

    auto *search = new KvInput(bar);
    search->setHint(u"🔍 بحث برقم الفاتورة أو اسم العميل..."_s);
    search->setMaximumWidth(px(280));
    search_ = search;
    row->addWidget(search, 1);

    method_ = new KvSelect(bar);
    QList<KvOption> options;
    for (const QString &m : SalesListModel::methodOptions())
        options.append(KvOption{m, m});
    method_->setOptions(options);
    method_->setCurrentValue(model_.method());
    connect(method_, &KvSelect::picked, this, [this](const QVariant &v) {
        model_.setMethod(v.toString());
        render();
    });
    row->addWidget(method_);

    auto label = [bar](const QString &text) {
        auto *l = new QLabel(text, bar);
        l->setTextFormat(Qt::PlainText);
        l->setFont(appFont(13));
        return l;
    };
    row->addWidget(label(u"من:"_s));
    from_ = new KvDateInput(bar);
    from_->setValue(model_.from());
    connect(from_, &KvDateInput::changed, this, [this](const QString &day) {
        model_.setFrom(day);
        render();
    });
    row->addWidget(from_);
    row->addWidget(label(u"إلى:"_s));
    to_ = new KvDateInput(bar);
    to_->setValue(model_.to());
    connect(to_, &KvDateInput::changed, this, [this](const QString &day) {
        model_.setTo(day);
        render();
    });
    row->addWidget(to_);

    auto *filter = new KvButton(u"تصفية"_s, bar);
    filter->setColor(KvBtnColor::blue);
    filter->setSmall(true);
    // Nothing is handed over here: the fields have already written their values to the model as
    // they changed, so the button only loads again.
    filter->setOnPressed([this] { render(); });
    row->addWidget(filter);
    auto *all = new KvButton(u"↺ الكل"_s, bar);
    all->setColor(KvBtnColor::ghost);
    all->setSmall(true);
    all->setTooltipText(u"إلغاء تصفية التاريخ وإظهار كل الفواتير"_s);
    all->setOnPressed([this] {
        // The model is reset first and the widgets are then brought into line with it. The method
        // is read back from the model, so the select shows whatever showAll() left there. The
        // search text is not touched.
        model_.showAll();
        from_->setValue(QString());
        to_->setValue(QString());
        method_->setCurrentValue(model_.method());
        render();
    });
    row->addWidget(all);
    row->addStretch(1);

    auto *add = new KvButton(u"➕ فاتورة مبيع"_s, bar);
    add->setColor(KvBtnColor::green);
    add->setSmall(true);
    add->setOnPressed([] { Router::instance().go(u"/app/sale-invoice"_s); });
    row->addWidget(add);
    return bar;
}

// The reload runs detached, so a caller must not count on the new rows being there when this
// returns.
void SalesScreen::render()
{
    async::detach(controller_->reload());
}

void SalesScreen::followAccess()
{
    const bool now = salesEditDeleteShown();
    if (now == canEdit_)
        return;
    // Stored before render(), because the row builder reads canEdit_ to choose the buttons and
    // their key. A signal that leaves the answer as it was has already returned above, without a
    // reload.
    canEdit_ = now;
    render();
}

void SalesScreen::openView(const js::Value &saleId)
{
    const QPointer<SalesScreen> self(this);
    async::detach(viewSale(this, model_.pharmacyId(), saleId, canEdit_, [self] {
        if (self)
            self->render();
    }));
}

void SalesScreen::openEdit(const js::Value &saleId)
{
    const QPointer<SalesScreen> self(this);
    // The lambda captures nothing and takes the page, the pharmacy and the sale as parameters. A
    // coroutine keeps its parameters in its own frame, while captures would die with the temporary
    // lambda at the end of this statement, with the dialog still open.
    async::detach([](QPointer<SalesScreen> page, js::Value pid, js::Value id) -> QCoro::Task<> {
        // Named before it is awaited: g++ 12 destroys a temporary of a
        // co_await expression twice (here a guard of the page).
        auto asked = editSale(page, pid, id, [page] {
            if (page)
                page->render();
        });
        co_await std::move(asked);
    }(self, model_.pharmacyId(), saleId));
}

void SalesScreen::openDelete(const js::Value &saleId)
{
    const QPointer<SalesScreen> self(this);
    // Parameters instead of captures for the same reason as in openEdit; saleId is also copied
    // here, so the caller's reference need not outlast the call.
    async::detach([](QPointer<SalesScreen> page, js::Value pid, js::Value id) -> QCoro::Task<> {
        // Named before it is awaited: g++ 12 destroys a temporary of a
        // co_await expression twice (here a guard of the page).
        auto asked = deleteSale(page, pid, id, [page] {
            if (page)
                page->render();
        });
        co_await std::move(asked);
    }(self, model_.pharmacyId(), saleId));
}

} // namespace vamlor::ui
