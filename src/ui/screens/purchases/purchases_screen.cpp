/*
 * Lists the registered purchase invoices with search, filters and actions for each row. The filter
 * controls write into the model, and the list controller fetches pages through that model, so a
 * reload is enough to apply them. Each record becomes a grid row whose buttons start the view,
 * edit and delete dialogs as detached tasks. Those tasks get a copy of the model and a guarded
 * pointer to the page, so they do not depend on it staying open.
 */
#include "ui/screens/purchases/purchases_screen.h"

#include "acc/acc_notifiers.h"
#include "models/purchases/supplier_choices.h"
#include "acc/views/purchase_view.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/purchases/purchasing_access.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_workspace.h"
#include "ui/router/router.h"
#include "ui/screens/purchases/purchase_dialogs.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::PurchasesListModel;
namespace pw = purchasing;

PurchasesScreen::PurchasesScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), model_(std::move(pharmacyId)), controller_(new models::KvListToolbarController(this))
{
    search_ = new KvInput;
    search_->setHint(u"🔍 بحث برقم أو مورّد..."_s);
    // Wide enough for its hint: the row around it would squeeze it to a stub.
    search_->setMinimumWidth(px(240));
    search_->setMaximumWidth(px(280));
    supplier_ = new KvSelect;
    supplier_->setMaximumWidth(px(180));
    from_ = new KvDateInput;
    from_->setMaximumWidth(px(150));
    to_ = new KvDateInput;
    to_->setMaximumWidth(px(150));
    auto *filter = pw::button(u"تصفية"_s, KvBtnColor::blue, [this] { render(); }, true);
    // The order matters: the model's filters are cleared first, because refreshSuppliers() picks
    // the shown entry from them. The date inputs are emptied by hand, as they do not follow the
    // model.
    auto *all = pw::button(u"↺ الكل"_s, KvBtnColor::ghost, [this] {
        model_.clearFilters();
        from_->setValue({});
        to_->setValue({});
        refreshSuppliers();
        controller_->reset();
    }, true);
    all->setTooltipText(u"إلغاء التصفية وإظهار كل الفواتير"_s);
    auto *add = pw::button(u"➕ فاتورة شراء جديدة"_s, KvBtnColor::green,
                           [] { Router::instance().go(u"/app/purchase-invoice"_s); }, true);
    auto *toolbar = pw::row({search_, supplier_, pw::text(u"من:"_s), from_, pw::text(u"إلى:"_s), to_, filter, all},
                            true, 8);
    // Added to the finished row's layout, so the button stands after all the filter controls.
    toolbar->layout()->addWidget(add);

    connect(supplier_, &KvComboBox::picked, this, [this](const QVariant &v) {
        model_.supplierFilter = v.toString();
        refreshSuppliers();
        render();
    });
    connect(from_, &KvDateInput::changed, this, [this](const QString &d) {
        model_.fromDate = d;
        from_->setValue(d);
        render();
    });
    connect(to_, &KvDateInput::changed, this, [this](const QString &d) {
        model_.toDate = d;
        to_->setValue(d);
        render();
    });

    // The model reads its filters when a page is fetched, so handlers must store the new value
    // before they call render().
    controller_->setPageSource([this](const js::Record &params) { return model_.fetch(params); });
    controller_->setEmptyText(u"لا توجد فواتير"_s);
    controller_->followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    // Local changes of the register (another page saved a purchase) show too.
    controller_->followBooks(model_.booksRows());

    list_ = new KvListToolbar(controller_);
    // rowOf() must return its eight cells in this order.
    list_->setColumns({{u"رقم"_s, 1, true, false, 80},
                       {u"التاريخ"_s, 1, true, false, 100},
                       {u"المورّد"_s, 1, false, false, std::nullopt},
                       {u"فاتورة المورّد"_s, 1, true, false, 120},
                       {u"الأصناف"_s, 1, true, false, 80},
                       {u"الإجمالي"_s, 1, true, false, 160},
                       {u"الحالة"_s, 1, false, false, 100},
                       {u"إجراءات"_s, 1, false, false, 150}});
    list_->setRowBuilder([this](const js::Value &item) { return rowOf(item); });
    list_->setToolbar(toolbar);
    list_->setSearchController(search_);
    list_->setPerPageOptions({10, 20, 50, 100});
    list_->setHeightMode(KvGrid::HeightMode::Unbounded);

    auto *section = new KvSection(list_, u"سجل فواتير الشراء"_s);
    KvWorkspace::fill(this, section);

    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                if (models::supplierChoicesChangedBy(change))
                    refreshSuppliers();
            });
    refreshSuppliers();
}

// Suppliers are filtered by name, so the name serves as both value and label. If the filtered name
// is no longer in the list, the box shows its first entry; the filter in the model is not changed
// here.
void PurchasesScreen::refreshSuppliers()
{
    QList<KvOption> options{{QString(), u"كل الموردين"_s}};
    bool found = false;
    for (const QString &name : model_.supplierNames()) {
        options.append({name, name});
        found = found || name == model_.supplierFilter;
    }
    supplier_->setOptions(options);
    supplier_->setCurrentValue(found ? model_.supplierFilter : QString());
}

// Does nothing while the controller is not attached. The filters are already in the model by then,
// so a later fetch picks them up.
void PurchasesScreen::render()
{
    if (controller_->isAttached())
        async::detach(controller_->reload());
}

KvGridRow PurchasesScreen::rowOf(const js::Value &item)
{
    const js::Record p = item.toMap();
    const acc::PurchaseView view(p);
    const js::Value id = view.idValue();
    QPointer<PurchasesScreen> self(this);
    // A copy, because the button handlers run later and may not rely on the page's own model still
    // being there.
    const PurchasesListModel model = model_;
    // Passed on to the dialogs, which can finish after the page has closed; the reload is then
    // skipped.
    auto onChanged = [self] {
        if (self)
            self->render();
    };
    const bool paid = PurchasesListModel::isPaid(p);
    // The badge's colour goes with its key: a change of status makes a new one.
    KvGridCell status = KvGridCell::widget(paid ? u"paid"_s : u"credit"_s, [paid](QWidget *parent) -> QWidget * {
        return KvBadge::of(paid ? u"مدفوعة"_s : u"آجلة"_s, paid ? KvBadgeKind::green : KvBadgeKind::orange, parent);
    });
    // The record's id makes the key, so the buttons, which captured that id, stay tied to their
    // own invoice.
    KvGridCell actions = KvGridCell::widget(u"act:"_s + js::jsStr(id), [self, model, id, onChanged](QWidget *parent) -> QWidget * {
        QPointer<QWidget> ctx(self.data());
        auto *view = pw::button(u"عرض"_s, KvBtnColor::ghost,
                                [ctx, model, id, onChanged] { async::detach(viewPurchase(ctx, model, id, onChanged)); },
                                true);
        auto *edit = pw::button(u"✎"_s, KvBtnColor::yellow,
                                [ctx, model, id, onChanged] { async::detach(editPurchase(ctx, model, id, onChanged)); },
                                true);
        edit->setTooltipText(u"تعديل"_s);
        auto *del = pw::button(u"🗑"_s, KvBtnColor::red,
                               [ctx, model, id, onChanged] { async::detach(deletePurchase(ctx, model, id, onChanged)); },
                               true);
        del->setTooltipText(u"حذف"_s);
        // Who may not rewrite posted purchases does not get the buttons; the
        // model refuses them anyway.
        const bool mayRewrite =
            !self || !models::PurchasingAccess::refusal(pw::accessOf(self), QString::fromLatin1(PurchasesListModel::kLocation));
        // The right is worked out once, when the buttons are built. A page that is gone counts as
        // allowed, which keeps accessOf() from being called with a null pointer. The view button
        // stays visible for everyone.
        edit->setVisible(mayRewrite);
        del->setVisible(mayRewrite);
        QWidget *r = pw::row({view, edit, del}, true, 4);
        r->setParent(parent);
        return r;
    });
    // A purchase without a supplier name gets a dash instead of an empty cell. The items column
    // counts entries, not pieces: two entries of 10 and 5 show 2.
    const QString supplier = view.supplierName();
    return {QString(u"#"_s + view.shortNo()), js::shortDate(view.date()), supplier.isEmpty() ? u"—"_s : supplier,
            PurchasesListModel::supplierInvoiceText(p), QString::number(view.items().size()),
            format::money(view.totalAmount()), status, actions};
}

} // namespace vamlor::ui
