/*
 * Lists refill reminders under a filter bar, lets the user send, dismiss, reactivate or delete
 * each one, and adds reminders by hand in a dialog. The chosen filters live in filters_, while
 * status and customer are also held by the list controller, whose parameters decide those two when
 * a page is loaded. Row buttons reach the screen through a guarded pointer, and each action
 * changes the model and then calls render(). The manual dialog saves through its own model and
 * reports back through a callback that renders the page.
 */
#include "ui/screens/customers/refill_reminders_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/views/reminder_view.h"
#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/invoice_line.h"
#include "models/kit/list_page.h"
#include "ui/kit/kv_alert.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/line_autocomplete_field.h"
#include "ui/platform/url_launcher.h"
#include "ui/screens/customers/customers_routes.h"
#include "ui/screens/customers/customers_widgets.h"
#include "ui/screens/customers/stat_tiles_view.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::KvColumn;
using models::ListPage;
using models::RefillRemindersModel;
using models::ToastKind;
using customers::smallButton;

namespace {

// The first of each pair becomes the option's value and the second its visible label.
QList<KvOption> optionsOf(const QList<QPair<QString, QString>> &pairs)
{
    QList<KvOption> out;
    for (const auto &[value, label] : pairs)
        out.append({value, label});
    return out;
}

// Gray leaves the switch and shares the final return, which also covers a value outside the enum.
// Without a default branch, compilers that check switches can warn when a new badge is added.
KvBadgeKind badgeKind(RefillRemindersModel::Badge b)
{
    switch (b) {
    case RefillRemindersModel::Badge::orange:
        return KvBadgeKind::orange;
    case RefillRemindersModel::Badge::green:
        return KvBadgeKind::green;
    case RefillRemindersModel::Badge::gray:
        break;
    }
    return KvBadgeKind::gray;
}

// Both parameters are by value so that they outlive the wait for the answer. The page may be
// destroyed while the question is open, so it is tested again before the removal.
QCoro::Task<> confirmDelete(QPointer<RefillRemindersScreen> page, js::Value id)
{
    const bool yes = co_await kvConfirm(page, RefillRemindersModel::deleteQuestion());
    if (yes && page)
        page->remove(id);
}

} // namespace

RefillRemindersScreen::RefillRemindersScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), pid_(std::move(pharmacyId)), model_(pid_)
{
    QVBoxLayout *column = customers::pageColumn(this);
    QWidget *body = column->parentWidget();
    tiles_ = new StatTilesView(body);
    column->addWidget(tiles_);

    // The filter bar.
    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    auto *controls = new QWidget(bar);
    auto *flow = new KvFlowLayout(controls);
    search_ = new KvInput;
    search_->setHint(u"🔍 اسم العميل أو الدواء..."_s);
    search_->setFixedWidth(px(220));
    flow->addWidget(new KvField(u"بحث:"_s, search_));
    status_ = new KvSelect;
    status_->setOptions(optionsOf(RefillRemindersModel::statusOptions()));
    status_->setWidth(120);
    flow->addWidget(new KvField(u"الحالة:"_s, status_));
    customer_ = new KvSelect;
    customer_->setWidth(170);
    flow->addWidget(new KvField(u"العميل:"_s, customer_));
    dateField_ = new KvSelect;
    dateField_->setOptions(optionsOf(RefillRemindersModel::dateFieldOptions()));
    // The width is measured from a fixed label and not given as a number like the other selects,
    // so that this text fits.
    dateField_->setWidth(KvSelect::naturalWidth({u"تاريخ الانتهاء المتوقع"_s}));
    flow->addWidget(new KvField(u"التاريخ حسب:"_s, dateField_));
    from_ = new KvDateInput;
    flow->addWidget(new KvField(u"من تاريخ:"_s, from_));
    to_ = new KvDateInput;
    flow->addWidget(new KvField(u"إلى تاريخ:"_s, to_));
    flow->addWidget(smallButton(u"🔍 بحث"_s, KvBtnColor::blue, [this] { controller_.search(); }, controls));
    flow->addWidget(smallButton(u"↺ الكل"_s, KvBtnColor::ghost, [this] { resetFilters(); }, controls));
    barRow->addWidget(controls, 1);
    auto *manual = smallButton(u"+ تذكير يدوي"_s, KvBtnColor::green, [this] { openManual(); }, bar);
    manual->setObjectName(u"manualReminder"_s);
    barRow->addWidget(manual, 0, Qt::AlignBottom);

    connect(search_, &KvInput::submitted, this, [this] { controller_.search(); });
    // An invalid or empty pick means "all". The choice is written to filters_ first, shown on the
    // controls, and then given to the controller, so the three stay in step.
    connect(status_, &KvSelect::picked, this, [this](const QVariant &v) {
        filters_.status = v.isValid() && !v.toString().isEmpty() ? v.toString() : u"all"_s;
        showFilters();
        controller_.setFilter(u"status"_s, filters_.status);
    });
    // An empty id stands for all customers, matching the empty default registered for this filter
    // below.
    connect(customer_, &KvSelect::picked, this, [this](const QVariant &v) {
        filters_.customerId = v.isValid() ? v.toString() : QString();
        showFilters();
        controller_.setFilter(u"custId"_s, filters_.customerId);
    });
    // The controller has no filter for the date field, so the choice is kept in filters_ alone and
    // search() is called to have the page source read it. An empty pick falls back to "any".
    connect(dateField_, &KvSelect::picked, this, [this](const QVariant &v) {
        filters_.dateField = v.isValid() && !v.toString().isEmpty() ? v.toString() : u"any"_s;
        showFilters();
        controller_.search();
    });
    // Like the date field, both date limits reach the list only through filters_, so they must be
    // stored before the search starts.
    connect(from_, &KvDateInput::changed, this, [this](const QString &d) {
        filters_.from = d;
        controller_.search();
    });
    connect(to_, &KvDateInput::changed, this, [this](const QString &d) {
        filters_.to = d;
        controller_.search();
    });

    controller_.setEmptyText(u"لا توجد تذكيرات مطابقة"_s);
    // The toolbar's two filters, by the names the loader reads them back.
    static constexpr QLatin1StringView kStatusFilter{"status"};
    // These names must match the ones the pick handlers above pass to setFilter. If they differed,
    // the loader would not find the chosen value and would use the default.
    static constexpr QLatin1StringView kCustomerFilter{"custId"};
    controller_.setFilters({{QString(kStatusFilter), u"الكل"_s, {}, u"all"_s},
                            {QString(kCustomerFilter), u"كل العملاء"_s, {}, QString()}});
    // Starts from filters_ for the date field and its two limits, then replaces status, customer
    // and query with the controller's parameters. With filters_ holding a start date and the
    // parameters holding status "all", the page shows every status from that date on.
    controller_.setPageSource([this](const js::Record &params) {
        RefillRemindersModel::Filters f = filters_;
        const js::Value status = params.value(kStatusFilter);
        // A missing parameter is turned into the filter's default explicitly, so an undefined
        // value is never converted to text and used as a status.
        f.status = status.isUndefined() ? u"all"_s : js::jsStr(status);
        const js::Value cust = params.value(kCustomerFilter);
        f.customerId = cust.isUndefined() ? QString() : js::jsStr(cust);
        f.query = js::jsStr(params.value(ListPage::kQuery));
        return ListPage::local(model_.reminders(f), params);
    });
    controller_.followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    // The list refreshes for the same set of books rows that the booksChanged handler below tests,
    // so the list, the tiles and the customer options react to the same changes.
    controller_.followBooks(RefillRemindersModel::booksRows());

    list_ = new KvListToolbar(&controller_);
    list_->setToolbar(bar);
    // The search field sits inside the custom bar, so the list has to be told which input supplies
    // the query.
    list_->setSearchController(search_);
    list_->setColumns({KvColumn{u"العميل"_s, 1, false, false, {}}, KvColumn{u"الجوال"_s, 1, true, false, 120},
                       KvColumn{u"الدواء/الصنف"_s, 1, false, false, {}}, KvColumn{u"تاريخ البيع"_s, 1, true, false, 100},
                       KvColumn{u"مدة العلاج"_s, 1, true, false, 90},
                       KvColumn{u"تاريخ الانتهاء المتوقع"_s, 1, true, false, 120},
                       KvColumn{u"تاريخ التذكير"_s, 1, true, false, 100}, KvColumn{u"الحالة"_s, 1, false, false, 80},
                       KvColumn{u"إجراءات"_s, 1, false, false, 230}});
    // The row's buttons can outlive the screen, and each tests this pointer before calling it.
    const QPointer<RefillRemindersScreen> self = this;
    const RefillRemindersModel *model = &model_;
    list_->setRowBuilder([self, model](const js::Value &item) {
        const acc::ReminderView r(item.toMap());
        // A field not given shows a dash.
        auto orDash = [](const QString &text) { return text.isEmpty() ? u"—"_s : text; };
        KvGridRow row;
        row.append(KvGridCell(orDash(r.customerName())));
        row.append(KvGridCell(orDash(r.customerPhone())));
        // Details, when there are any, go into the same cell as a second run that starts with a
        // line break and is drawn in grey. Without them the cell holds only the name or a dash.
        const QString details = model->itemDetails(r.record());
        QList<KvGridCell::Run> itemRuns{{orDash(r.itemName()), QColor(), false}};
        if (!details.isEmpty())
            itemRuns.append({u"\n"_s + details, QColor(0xFF999999), false});
        row.append(KvGridCell::runs(itemRuns));
        row.append(KvGridCell(RefillRemindersModel::dayText(r.saleDate())));
        row.append(KvGridCell(RefillRemindersModel::durationText(r.durationDays())));
        row.append(KvGridCell(RefillRemindersModel::dayText(r.endDate())));
        KvGridCell::TextStyle bold;
        bold.bold = true;
        row.append(KvGridCell::text(RefillRemindersModel::dayText(r.reminderDate()), bold));
        const auto [label, badge] = RefillRemindersModel::statusBadge(r.status());
        const KvBadgeKind kind = badgeKind(badge);
        row.append(KvGridCell::widget(u"status:"_s + label, [label, kind](QWidget *parent) -> QWidget * {
            return KvBadge::of(label, kind, parent);
        }));
        const js::Value id = r.idValue();
        const bool pending = r.isPending();
        // The suffix records which buttons the cell holds: reminder 7 gives "actions:7p" while
        // pending and "actions:7o" otherwise. The text therefore changes with the state, as the
        // second button does.
        row.append(KvGridCell::widget(u"actions:"_s + js::jsStr(id) + (pending ? u"p"_s : u"o"_s),
                                      [self, id, pending](QWidget *parent) -> QWidget * {
            auto *box = new QWidget(parent);
            auto *h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(px(4));
            auto *wa = smallButton(u"واتساب"_s, KvBtnColor::green, [self, id] {
                if (self)
                    self->send(id);
            }, box);
            wa->setObjectName(u"sendWhatsapp"_s);
            h->addWidget(wa);
            // A pending reminder can be dismissed, and any other can be reactivated. Sending and
            // deleting are offered in both states.
            if (pending)
                h->addWidget(smallButton(u"تجاهل"_s, KvBtnColor::ghost, [self, id] {
                    if (self)
                        self->dismiss(id);
                }, box));
            else
                h->addWidget(smallButton(u"إعادة تفعيل"_s, KvBtnColor::ghost, [self, id] {
                    if (self)
                        self->reactivate(id);
                }, box));
            // Deletion goes through confirmDelete, since remove() itself asks nothing.
            auto *del = smallButton(u"🗑"_s, KvBtnColor::red, [self, id] {
                if (self)
                    async::detach(confirmDelete(self, id));
            }, box);
            del->setBackground(QColor(0xFFE53935));
            h->addWidget(del);
            return box;
        }));
        return row;
    });
    column->addWidget(new KvSection(new KvTableWrap(list_), u"💬 تذكيرات إعادة الشراء (واتساب)"_s));
    column->addWidget(new KvAlert(KvAlertKind::info, RefillRemindersModel::infoText()));
    column->addStretch(1);

    // Only the tiles and the filter controls are refreshed here, because the controller already
    // follows the same rows for the list. Changes that do not concern reminders are skipped.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                if (RefillRemindersModel::booksRows().concerns(change)) {
                    tiles_->setFigures(model_.tiles());
                    showFilters();
                }
            });
    showFilters();
    tiles_->setFigures(model_.tiles());
}

// Copies filters_ onto the controls and rebuilds the customer options from the model, as customers
// may have changed since the last call.
void RefillRemindersScreen::showFilters()
{
    status_->setCurrentValue(filters_.status);
    const QList<QPair<QString, QString>> customers = model_.customerOptions();
    customer_->setOptions(optionsOf(customers));
    // The select shows the chosen customer only if the fresh options still contain that id. If "7"
    // was chosen and is no longer listed, the select shows the empty value.
    bool known = false;
    for (const auto &c : customers)
        known = known || (!c.first.isEmpty() && c.first == filters_.customerId);
    customer_->setCurrentValue(known ? filters_.customerId : QString());
    dateField_->setCurrentValue(filters_.dateField);
    from_->setValue(filters_.from);
    to_->setValue(filters_.to);
}

void RefillRemindersScreen::render()
{
    tiles_->setFigures(model_.tiles());
    showFilters();
    async::detach(controller_.reload());
}

// filters_ is cleared before the controller is reset, because the page source takes the date field
// and limits from it. In the opposite order a reload started by the reset could still read the old
// dates.
void RefillRemindersScreen::resetFilters()
{
    filters_ = RefillRemindersModel::Filters();
    showFilters();
    controller_.reset();
}

// The model is given the way to open a link as a function and calls it itself, so this screen only
// passes on the outcome. A failure without a message shows no toast. The page is rendered after
// success and failure alike.
void RefillRemindersScreen::send(const js::Value &id)
{
    const acc::OpResult<> sent = model_.send(id, [](const QUrl &url) { return UrlLauncher::instance().openUrl(url); });
    if (!sent && !sent.msg().isEmpty())
        kvToast(this, sent.msg(), ToastKind::error);
    render();
}

// The model changes first, so the render that follows shows the row in its new state.
void RefillRemindersScreen::dismiss(const js::Value &id)
{
    model_.dismiss(id);
    render();
}

void RefillRemindersScreen::reactivate(const js::Value &id)
{
    model_.reactivate(id);
    render();
}

// Removes at once, without a question. The row's button asks first through confirmDelete, and
// another caller would have to do the same.
void RefillRemindersScreen::remove(const js::Value &id)
{
    model_.remove(id);
    render();
}

// Whether adding is possible is asked before the dialog opens, so the user sees the refusal before
// filling anything in. The callback renders the page only if it still exists.
void RefillRemindersScreen::openManual()
{
    const acc::OpResult<> can = model_.canAddManual();
    if (!can) {
        kvToast(this, can.msg(), ToastKind::error);
        return;
    }
    const QPointer<RefillRemindersScreen> self = this;
    async::detach(ManualReminderDialog::open(this, pid_, [self] {
        if (self)
            self->render();
    }));
}

// ---- manual reminder ------------------------------------------------------------------

ManualReminderDialog::ManualReminderDialog(KvDialogOverlay *dialog, js::Value pharmacyId)
    : QWidget(dialog), dialog_(dialog), model_(pharmacyId), day_(js::dateISO()),
      line_(new models::InvoiceLine(this))
{
    // The form's state is held in customerId_, line_ and day_, which the handlers below fill and
    // save() reads. line_ is a child of the dialog and is deleted with it.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(px(16), px(16), px(16), px(12));
    column->setSpacing(px(8));
    customer_ = new KvSelect(this);
    customer_->setOptions(optionsOf(model_.manualCustomerOptions()));
    customer_->setCurrentValue(QString());
    // The pick is stored and then set on the select, so what it shows is what save() will use. An
    // invalid pick counts as no customer.
    connect(customer_, &KvSelect::picked, this, [this](const QVariant &v) {
        customerId_ = v.isValid() ? v.toString() : QString();
        customer_->setCurrentValue(customerId_);
    });
    column->addWidget(new KvFormRow(u"العميل:"_s, customer_, this));
    // The field and the dialog share line_: save() takes the item's name and data from it. After
    // free typing the data is empty, so the model receives the name alone.
    auto *item = new LineAutocompleteField(pharmacyId, models::LineAutocompleteModel::Mode::Reminder, line_, this);
    item->setHint(u"ابحث في المخزون أو شجرة المواد..."_s);
    // A typed name is no longer the item picked before.
    item->setOnTyped([this] { line_->setData(js::Record()); });
    column->addWidget(new KvFormRow(u"اسم الدواء/الصنف:"_s, item, this));
    auto *date = new KvDateInput(this);
    date->setValue(day_);
    // day_ starts with the value of js::dateISO() and is replaced on each change, so an untouched
    // field saves that starting date.
    connect(date, &KvDateInput::changed, this, [this](const QString &d) { day_ = d; });
    column->addWidget(new KvFormRow(u"تاريخ التذكير:"_s, date, this));
    column->addWidget(kvModalFooter(this, [this] { save(); }));
    dialog_->setInitialFocus(customer_);
}

// A refusal keeps the dialog open with its input. On success no toast is shown here, because
// open() shows it on the calling page once the dialog has closed.
void ManualReminderDialog::save()
{
    const acc::OpResult<js::Record> added = model_.addManual(customerId_, line_->name(), line_->data(), day_);
    if (!added) {
        kvToast(this, added.msg(), ToastKind::error);
        return;
    }
    dialog_->closeWith(true);
}

QCoro::Task<> ManualReminderDialog::open(QWidget *context, js::Value pharmacyId, std::function<void()> onAdded)
{
    // The calling widget may be destroyed while the dialog is open, so the later toast goes
    // through this guard and not through the raw pointer.
    const QPointer<QWidget> guard = context;
    KvModalBody body = [pharmacyId](KvDialogOverlay *dialog) -> QWidget * {
        return new ManualReminderDialog(dialog, pharmacyId);
    };
    const std::optional<bool> added =
        co_await kvModal<bool>(context, body, u"تذكير إعادة شراء يدوي"_s, QColor(0xFF00897B));
    // Nothing happens unless save() closed the dialog with true. onAdded is called even when the
    // guard is null, so the callback has to check its own target, as the one from openManual()
    // does.
    if (added && *added) {
        if (guard)
            kvToast(guard, u"تمت إضافة التذكير"_s, ToastKind::ok);
        if (onAdded)
            onAdded();
    }
}

} // namespace vamlor::ui
