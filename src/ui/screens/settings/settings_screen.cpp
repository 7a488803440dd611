/*
 * Builds the owner's settings page and ties its fields to three models of the same pharmacy:
 * settings, dollar rate and sync. The constructor asks for access; when refused, it shows a
 * message and builds nothing, and the widget pointers stay null. Otherwise build() creates the
 * widgets, loadGeneral() fills the inputs, and render() redraws the derived parts such as status
 * lines, badges and branch rows. Input goes to a model, and the outcome comes back as a toast.
 * Network and dialog work runs in static coroutines that hold the page by QPointer and test it
 * again after each wait.
 */
#include "ui/screens/settings/settings_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/books_change.h"
#include "core/async/detach.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/screens/settings/settings_backup.h"
#include "ui/screens/settings/settings_parts.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::RateModel;
using models::SettingsModel;
namespace pw = purchasing;
namespace sp = settings_parts;

// One instance shared by all pages and returned by reference, so writing to it changes later
// reads. The sync interval is read once, in the constructor, and must be set before the page is
// made; the reload delays are read when a reload is scheduled.
SettingsScreen::Timing &SettingsScreen::timing()
{
    static Timing t;
    return t;
}

SettingsScreen::SettingsScreen(js::Value pharmacyId, QWidget *parent)
    : SettingsScreen(std::move(pharmacyId), models::SyncSection::systemPorts(), parent)
{
}

// Each model gets its own function that tells who is at the controls. It captures a QPointer and
// not this, since a copy of a model can outlive the page, as the one in addBranchDialog() may. The
// id is passed to three members and is therefore not moved.
SettingsScreen::SettingsScreen(js::Value pharmacyId, models::SyncSection::Ports syncPorts, QWidget *parent)
    : QWidget(parent),
      model_(pharmacyId, [self = QPointer<QWidget>(this)] { return pw::staffAtControls(self); }),
      rateModel_(pharmacyId, [self = QPointer<QWidget>(this)] { return pw::staffAtControls(self); }),
      sync_(pharmacyId, std::move(syncPorts), [self = QPointer<QWidget>(this)] { return pw::staffAtControls(self); }),
      currencyState_(SettingsModel::defaultCurrency())
{
    // The refused page ends here: no widgets, no timer, no connection to the books. Methods that
    // can be reached without build() test a widget pointer for null.
    if (!model_.access()) {
        KvWorkspace::fill(this, new KvSection(kvWrappedLabel(SettingsModel::ownerOnlyMessage(), nullptr, 14,
                                                             QColor::fromRgba(sp::kGrey)),
                                              u"⚙ الإعدادات"_s));
        return;
    }
    // The order matters: loadGeneral() writes to widgets that build() creates, without testing
    // them, and render() draws the rate from the model that loadGeneral() has refreshed.
    build();
    loadGeneral();
    render();
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            &SettingsScreen::onBooksChanged);
    // render() has drawn the sync section from the state held so far; this reads the state and
    // draws it again.
    refreshSync();
    syncTimer_ = new QTimer(this);
    connect(syncTimer_, &QTimer::timeout, this, &SettingsScreen::refreshSync);
    syncTimer_->start(timing().syncRefreshMs);
    // This port may be absent. The timer then keeps the section current by itself, up to 5 seconds
    // late with the default interval.
    if (sync_.ports().followStatus)
        sync_.ports().followStatus(this, [self = QPointer<SettingsScreen>(this)] {
            if (self)
                self->refreshSync();
        });
    focusOnShow(general_.value(0));
}

// Stacks the sections from top to bottom. The stretch at the end takes up spare height, so that
// the sections stay together at the top.
void SettingsScreen::build()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(6));
    layout->addWidget(buildGeneral());
    layout->addWidget(buildRate());
    layout->addWidget(buildCategories());
    layout->addWidget(buildTill());
    layout->addWidget(buildBranches());
    // The backup section is set in here (setBackupSection); until then the
    // place takes no room.
    auto *backup = new QWidget;
    backupSlot_ = new QVBoxLayout(backup);
    backupSlot_->setContentsMargins(0, 0, 0, 0);
    backup->hide();
    layout->addWidget(backup);
    layout->addWidget(buildSync());
    layout->addWidget(buildData());
    layout->addStretch(1);
    KvWorkspace::fill(this, page);
}

// Collected from the layout on each call, because render() deletes the badges and makes new ones;
// the pointers are good only until the next render(). An unbuilt page gives an empty list.
QList<QWidget *> SettingsScreen::categoryBadges() const
{
    QList<QWidget *> out;
    for (int i = 0; badgesLayout_ && i < badgesLayout_->count(); ++i)
        if (QWidget *w = badgesLayout_->itemAt(i)->widget())
            out.append(w);
    return out;
}

void SettingsScreen::setBackupSection(QWidget *section)
{
    if (!backupSlot_ || !section)
        return;
    backupSlot_->addWidget(section);
    // The layout's parent is the holder that build() left hidden, so the section becomes visible
    // together with its place.
    backupSlot_->parentWidget()->show();
    // Any widget can be placed here, but only a SettingsBackupSection has the signal that leads to
    // a reload; another one is merely shown.
    if (auto *backup = qobject_cast<SettingsBackupSection *>(section))
        connect(backup, &SettingsBackupSection::restored, this, [this] { reloadAfter(timing().reloadAfterRestoreMs); });
}

QWidget *SettingsScreen::buildGeneral()
{
    auto *body = new QWidget;
    auto *column = sp::column(body, 10);
    // Each call appends to general_, so the order of creation fixes the positions: name 0, tax
    // number 1, address 2, license 3, phone 4, email 5, tax rate 6. The null inserted at 6 further
    // down then moves the tax rate to 7. loadGeneral() and saveGeneral() count on these positions.
    auto input = [this](const QString &hint = {}) {
        auto *in = new KvInput;
        if (!hint.isEmpty())
            in->setHint(hint);
        general_.append(in);
        return in;
    };
    KvInput *name = input();
    KvInput *taxNo = input();
    KvInput *address = input(u"الحي، الشارع، المدينة"_s);
    KvInput *license = input();
    KvInput *phone = input(u"09xxxxxxxx"_s);
    KvInput *email = input();
    currency_ = new KvSelect;
    QList<KvOption> options;
    for (const SettingsModel::Currency &c : SettingsModel::currencies())
        options.append({c.value, c.label});
    currency_->setOptions(options);
    // The chosen value is kept in currencyState_, which is what saveGeneral() writes; the select
    // only shows the option that shownCurrency() gives for it. A pick without a valid value
    // changes neither.
    connect(currency_, &KvSelect::picked, this, [this](const QVariant &value) {
        if (!value.isValid())
            return;
        currencyState_ = value.toString();
        currency_->setCurrentValue(SettingsModel::shownCurrency(currencyState_));
    });
    taxRate_ = input();
    const QList<std::pair<QString, QWidget *>> fields = {
        {u"اسم الصيدلية:"_s, name},       {u"الرقم الضريبي:"_s, taxNo},
        {u"العنوان:"_s, address},         {u"رقم الترخيص:"_s, license},
        {u"الجوال:"_s, phone},            {u"البريد الإلكتروني:"_s, email},
        {u"العملة:"_s, currency_},        {u"نسبة الض. المضافة:"_s, taxRate_}};
    // Takes the fields two at a time, so their number must be even: the eight here make four rows
    // of two equally wide fields.
    for (int i = 0; i < fields.size(); i += 2) {
        auto *row = new QWidget;
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(px(10));
        rl->addWidget(new KvField(fields.at(i).first, fields.at(i).second), 1);
        rl->addWidget(new KvField(fields.at(i + 1).first, fields.at(i + 1).second), 1);
        column->addWidget(row);
    }
    saveGeneral_ = pw::button(u"💾 حفظ التغييرات"_s, KvBtnColor::green, [this] { saveGeneral(); });
    column->addWidget(pw::row({saveGeneral_}, true));
    // The general inputs by position, with no field at the currency's.
    general_.insert(6, nullptr);
    return sp::section(body, u"⚙ الإعدادات العامة"_s);
}

QWidget *SettingsScreen::buildRate()
{
    auto *body = new QWidget;
    auto *column = sp::column(body, 8);
    column->addWidget(sp::note(
        u"يُستخدم هذا السعر لتحويل كل فاتورة بيع وشراء وسند ومصروف إلى معادله بالدولار وقت حدوثه، ولحساب ربح/خسارة "
        u"فروقات القطع تلقائيًا عند تحصيل عملاء أو سداد موردين بالآجل بعد تغيّر السعر."_s));
    column->addWidget(sp::note(
        u"السعر التلقائي هو سعر مبيع الدولار في دمشق بالليرة الجديدة، ويتجدّد وحده كل 30 دقيقة؛ وتُحوَّل أسعار الأدوية "
        u"المسعّرة بالدولار بسعر المصدر نفسه."_s));
    rate_ = new KvInput;
    rate_->setNumberFilter(true);
    // Enter is one way to hand over a typed rate; the event filter below adds the other, the field
    // losing the focus. Both end in rateTyped().
    connect(rate_, &KvInput::submitted, this, [this] { rateTyped(); });
    rate_->installEventFilter(this);
    auto *field = new KvField(u"1 دولار = كم ليرة سورية:"_s, rate_);
    field->setWidth(160);
    fetchRate_ = pw::button(u"🔄 تحديث السعر الآن من الإنترنت"_s, KvBtnColor::blue,
                            [this] { async::detach(fetchRate(this)); }, true);
    autoRate_ = new KvCheckLabel(u"تحديث تلقائي دوري"_s);
    // The box has already changed when this runs, while the model may refuse. It is therefore set
    // again from the model whatever the result, which turns it back after a refusal.
    connect(autoRate_, &KvCheckLabel::changed, this, [this](bool on) {
        const acc::OpResult<QString> saved = rateModel_.setAutoFetch(on);
        sp::toastResult(this, saved);
        autoRate_->setValue(rateModel_.autoFetch());
    });
    column->addWidget(sp::flow({field, fetchRate_, autoRate_}, 12));
    rateStatus_ = sp::note(QString());
    column->addWidget(rateStatus_);
    return sp::section(body, u"💵 سعر صرف الدولار (يربط كل الفواتير والحسابات والتقارير)"_s);
}

QWidget *SettingsScreen::buildCategories()
{
    auto *body = new QWidget;
    auto *column = sp::column(body, 10);
    badges_ = new QWidget;
    // Filled by render(), which empties this layout and builds the badges anew each time.
    badgesLayout_ = new KvFlowLayout(badges_);
    badgesLayout_->setItemSpacing(px(6));
    badgesLayout_->setLineSpacing(px(6));
    column->addWidget(badges_);
    category_ = new KvInput;
    category_->setHint(u"اسم تصنيف جديد"_s);
    category_->setFixedWidth(px(220));
    connect(category_, &KvInput::submitted, this, [this] { addCategory(); });
    addCategory_ = pw::button(u"+ إضافة"_s, KvBtnColor::blue, [this] { addCategory(); }, true);
    column->addWidget(pw::row({category_, addCategory_}, true, 8));
    return sp::section(body, u"🏷 تصنيفات المخزون"_s);
}

// The field shows what is typed and never the stored password; whether one is set is told by the
// line below it, which render() writes. An empty entry is passed on to the model like any other.
QWidget *SettingsScreen::buildTill()
{
    auto *body = new QWidget;
    auto *column = sp::column(body, 8);
    column->addWidget(sp::note(
        u"عند ضبط كلمة مرور هنا، ستُطلَب عند فتح أو إغلاق جلسة الكاشير في صفحة \"الكاشير والخزينة\" — اتركها فارغة "
        u"واحفظ لتعطيل هذا القيد."_s));
    tillPassword_ = new KvInput;
    tillPassword_->setObscure(true);
    tillPassword_->setHint(u"اتركها فارغة للتعطيل"_s);
    connect(tillPassword_, &KvInput::submitted, this, [this] { saveTillPassword(); });
    auto *field = new KvField(u"كلمة مرور الجلسة:"_s, tillPassword_);
    field->setWidth(160);
    saveTill_ = pw::button(u"💾 حفظ"_s, KvBtnColor::green, [this] { saveTillPassword(); }, true);
    column->addWidget(sp::flow({field, saveTill_}, 10));
    tillLine_ = sp::note(QString());
    column->addWidget(tillLine_);
    return sp::section(body, u"🔒 أمان جلسة الكاشير"_s);
}

QWidget *SettingsScreen::buildBranches()
{
    auto *body = new QWidget;
    auto *column = sp::column(body, 8);
    // render() takes this pointer as the sign that the page was built.
    branches_ = new KvGrid;
    branches_->setHeightMode(KvGrid::HeightMode::Unbounded);
    branches_->setEmptyText(u"لا توجد فروع بعد — الفرع الرئيسي ضمني"_s);
    // Four columns, in the order of the cells that render() puts in a row: number, name, address,
    // state.
    branches_->setColumns({{u"#"_s, 1, true, false, 40},
                           {u"اسم الفرع"_s, 1, false, false, std::nullopt},
                           {u"العنوان"_s, 1, false, false, std::nullopt},
                           {u"الحالة"_s, 1, false, false, 80}});
    column->addWidget(new KvTableWrap(branches_));
    addBranch_ = pw::button(u"+ فرع جديد"_s, KvBtnColor::green, [this] { async::detach(addBranchDialog(this)); }, true);
    column->addWidget(pw::row({addBranch_}, true));
    return sp::section(body, u"🏬 الفروع"_s);
}

// Replaces the inputs with what the books hold. A value missing there leaves its input untouched,
// so text typed into it survives a reload.
void SettingsScreen::loadGeneral()
{
    const SettingsModel::General g = model_.general();
    // Runs parallel to general_, with the missing value at 6 facing the null input there. The two
    // lists must keep the same length and order, because one index reads both.
    const QList<std::optional<QString>> texts = {g.name, g.taxNo, g.address, g.license, g.phone, g.email,
                                                 std::nullopt, g.taxRate};
    for (int i = 0; i < general_.size(); ++i)
        if (general_.at(i) && texts.at(i))
            general_.at(i)->setValue(*texts.at(i));
    // Without a stored currency the state stays as it was, which on the first load is the default
    // set by the constructor.
    if (g.currency)
        currencyState_ = *g.currency;
    currency_->setCurrentValue(SettingsModel::shownCurrency(currencyState_));
    // Has to come first: the rate's text and the tick of the box are read from what this
    // refreshes.
    rateModel_.refresh();
    rate_->setValue(rateModel_.fieldText());
    autoRate_->setValue(rateModel_.autoFetch());
}

void SettingsScreen::render()
{
    if (!branches_)
        return;
    rateStatus_->setText(rateModel_.statusLine());
    // Text and state of the button follow from fetching_ alone, so a redraw for another reason
    // during a fetch does not enable it again.
    fetchRate_->setText(fetching_ ? u"⏳ جارٍ الاتصال..."_s : u"🔄 تحديث السعر الآن من الإنترنت"_s);
    fetchRate_->setEnabled(!fetching_);

    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here. The loop ends when takeAt() finds nothing at position 0.
    while (QLayoutItem *item = badgesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList names = model_.categories();
    // The colour belongs to the position and not to the name: a category that moves in the list
    // changes colour.
    for (int i = 0; i < names.size(); ++i)
        badgesLayout_->addWidget(KvBadge::of(names.at(i), sp::categoryBadgeKind(i), badges_));

    tillLine_->setText(SettingsModel::tillPasswordLine(model_.hasTillPassword()));

    QList<KvGridRow> rows;
    for (const SettingsModel::BranchRow &b : model_.branches()) {
        KvGridCell state = KvGridCell::widget(u"active"_s, [](QWidget *parent) -> QWidget * {
            return KvBadge::of(u"نشط"_s, KvBadgeKind::green, parent);
        });
        rows.append({b.number, b.name, b.address, state});
    }
    branches_->setRows(rows);
    renderSync();
}

// Reads the inputs by the positions set in buildGeneral(). Position 6 is null and must not be
// read; the currency comes from currencyState_, and the tax rate from its own pointer.
void SettingsScreen::saveGeneral()
{
    SettingsModel::GeneralInput in;
    in.name = general_.at(0)->text();
    in.taxNo = general_.at(1)->text();
    in.address = general_.at(2)->text();
    in.license = general_.at(3)->text();
    in.phone = general_.at(4)->text();
    in.email = general_.at(5)->text();
    in.currency = currencyState_;
    in.taxRate = taxRate_->text();
    pw::toastOutcome(this, model_.saveGeneral(in), u"تم حفظ الإعدادات"_s);
}

// Only listens: the event goes on to the base class, so the field still handles its own loss of
// focus.
bool SettingsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == rate_ && event->type() == QEvent::FocusOut)
        rateTyped();
    return QWidget::eventFilter(watched, event);
}

// Can run twice for one entry, on Enter and again when the field loses the focus. No outcome from
// the model means no toast and no redraw. After a success the field takes the model's form of the
// rate; after a refusal it keeps the typed text for correction.
void SettingsScreen::rateTyped()
{
    const std::optional<acc::OpResult<QString>> outcome = rateModel_.typed(rate_->text());
    if (!outcome)
        return;
    sp::toastResult(this, *outcome);
    if (*outcome)
        rate_->setValue(rateModel_.fieldText());
    render();
}

QCoro::Task<> SettingsScreen::fetchRate(QPointer<SettingsScreen> page)
{
    // fetching_ also stops a second start while one is running, whichever way it was called.
    if (!page || page->fetching_)
        co_return;
    if (const acc::OpResult<> allowed = page->rateModel_.access(); !allowed) {
        kvToast(page, allowed.msg(), ToastKind::error);
        co_return;
    }
    // Read before render() disables the button, since disabling takes the focus away and the
    // answer would then be no.
    const bool hadFocus = page->fetchRate_->hasFocus();
    page->fetching_ = true;
    page->render();
    // The disabled button hands the focus on; it takes it back at the end
    // unless the user has moved on meanwhile.
    const QPointer<QWidget> movedTo = hadFocus ? QApplication::focusWidget() : nullptr;
    QCoro::Task<acc::OpResult<QString>> fetching = RateModel::fetchAndRecord(page->model_.pharmacyId());
    const acc::OpResult<QString> fetched = co_await std::move(fetching);
    if (!page)
        co_return;
    // Cleared before the render() below, which enables the button again only when the flag is
    // down.
    page->fetching_ = false;
    sp::toastResult(page.data(), fetched);
    // The fetch works from the pharmacy id and not through this page's model, so the model has to
    // read the new rate before the field can show it. After a failure the field keeps its text.
    if (fetched) {
        page->rateModel_.refresh();
        page->rate_->setValue(page->rateModel_.fieldText());
    }
    page->render();
    // Comes after render(), because a disabled button cannot take the focus. If no widget had it
    // in the meantime, both sides are null and the button still gets it back.
    if (hadFocus && QApplication::focusWidget() == movedTo)
        page->fetchRate_->setFocus(Qt::OtherFocusReason);
}

// Shared by Enter and the button. A refused name stays in the field for correction; an accepted
// one is cleared, and the badges are drawn again.
void SettingsScreen::addCategory()
{
    if (!pw::toastOutcome(this, model_.addCategory(category_->text()), u"تم إضافة التصنيف"_s))
        return;
    category_->setValue(QString());
    render();
}

// The field is emptied only after a successful save, so that the password does not stay on the
// page; a refusal leaves it as typed.
void SettingsScreen::saveTillPassword()
{
    const acc::OpResult<QString> saved = model_.saveTillPassword(tillPassword_->text());
    sp::toastResult(this, saved);
    if (!saved)
        return;
    tillPassword_->setValue(QString());
    render();
}

QCoro::Task<> SettingsScreen::addBranchDialog(QPointer<SettingsScreen> page)
{
    if (!page)
        co_return;
    if (const acc::OpResult<> allowed = page->model_.access(); !allowed) {
        kvToast(page, allowed.msg(), ToastKind::error);
        co_return;
    }
    // A copy, so that the dialog's functions can save the branch without reaching through the
    // page.
    const SettingsModel model = page->model_;
    KvModalBody body = [page, model](KvDialogOverlay *dialog) -> QWidget * {
        auto *box = new QWidget(dialog);
        auto *layout = sp::column(box, 8);
        auto *name = new KvInput(box);
        auto *address = new KvInput(box);
        name->setObjectName(u"branchName"_s);
        address->setObjectName(u"branchAddress"_s);
        layout->addWidget(new KvFormRow(u"اسم الفرع:"_s, name, box));
        layout->addWidget(new KvFormRow(u"العنوان:"_s, address, box));
        // This one pointer guards the inputs as well: they are children of the box, which is a
        // child of the dialog, so they live as long as it does.
        QPointer<KvDialogOverlay> dlg(dialog);
        layout->addWidget(kvModalFooter(box, [dlg, name, address, model] {
            if (!dlg)
                return;
            const acc::OpResult<> added = model.addBranch(name->text(), address->text());
            // A refusal leaves the dialog open with both entries in place, ready for another try.
            if (!added) {
                kvToast(dlg, added.msg(), ToastKind::error);
                return;
            }
            // Shown before closing, while the dialog that the toast is given still stands.
            kvToast(dlg, u"تم إضافة الفرع"_s, ToastKind::ok);
            dlg->closeWith(true);
        }));
        dialog->setInitialFocus(name);
        return box;
    };
    auto dialog = kvModal<bool>(page, std::move(body), u"فرع جديد"_s, QColor::fromRgba(sp::kGreen), 420);
    co_await dialog;
    // The dialog's answer is not looked at: after a cancel the redraw shows the same branches.
    if (page)
        page->render();
}

// Only redraws and does not call loadGeneral(), so a change in the books does not wipe out what is
// being typed in the form.
void SettingsScreen::onBooksChanged(const acc::BooksChange &change)
{
    if (SettingsModel::concerns(change))
        render();
}

} // namespace vamlor::ui
