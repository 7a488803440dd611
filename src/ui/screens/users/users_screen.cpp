/*
 * Builds the staff page in three sections: a form for a new member, the team table and the
 * activity log. render() draws the table, reading the model's rows afresh after a successful
 * action, after the edit dialog closes and on a books change that concerns users. Adding and
 * deleting run as detached coroutines that hold the page through a guarded pointer, since it can
 * be closed while they wait. Without access none of this is built and the page holds a single
 * message.
 */
#include "ui/screens/users/users_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/books_change.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/users/user_roles.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::KvColumn;
using models::UserRoles;
using models::UsersModel;
namespace pw = purchasing;

namespace {

constexpr QRgb kListGrey = 0xFF777777;

QList<KvOption> roleOptions(const QList<models::UserRole> &roles)
{
    QList<KvOption> options;
    for (const models::UserRole &role : roles)
        options.append({role.key, role.label});
    return options;
}

} // namespace

// The model asks who is at the controls through a guarded pointer, because copies of it go to the
// log's page source and the edit dialog and can be used after the screen is gone.
UsersScreen::UsersScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent),
      model_(std::move(pharmacyId), [self = QPointer<QWidget>(this)] { return pw::staffAtControls(self); }),
      chosenRole_(UserRoles::defaultKey())
{
    // Returning here leaves the inputs, the grid and the log null and books changes unconnected.
    // render() is public and checks for the missing grid.
    if (!model_.access()) {
        pw::showSections(this, {new KvSection(kvWrappedLabel(UsersModel::ownerOnlyMessage(), nullptr, 14,
                                                              QColor::fromRgba(kListGrey)),
                                              u"👥 المستخدمون"_s)});
        return;
    }
    // The sections come first: render() needs grid_ and the focus needs name_.
    pw::showSections(this, {buildAdd(), buildTeam(), buildActivity()});
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this, &UsersScreen::onBooksChanged);
    render();
    focusOnShow(name_);
}

QWidget *UsersScreen::buildAdd()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(10));
    column->addWidget(kvWrappedLabel(
        u"بعد إضافة الموظف، افتح \"✎ تعديل\" من الجدول أدناه لتحديد الأقسام المحجوبة عنه تحديدًا (تحكّم كامل من "
        u"حسابك كمالك). لتفعيل هذه القيود فعليًا على الجهاز الذي يستخدمه الموظف، اختره من زر \"🔑 المالك / 👤 "
        u"الموظف\" أعلى يمين الشاشة — هذا يبدّل \"الموظف النشط\" الذي تُطبَّق عليه أقسامه المحجوبة، دون أن يمسّ "
        u"حسابك أنت كمالك بأي قيد."_s,
        body, 13, QColor::fromRgba(kListGrey)));

    auto input = [this](const QString &hint) {
        auto *in = new KvInput;
        in->setHint(hint);
        // Enter in any of the three fields submits the form, as the add button does.
        connect(in, &QLineEdit::returnPressed, this, &UsersScreen::addUser);
        return in;
    };
    name_ = input(u"الاسم الكامل"_s);
    username_ = input(u"username"_s);
    password_ = input(u"••••••"_s);
    password_->setObscure(true);
    role_ = new KvSelect;
    role_->setOptions(roleOptions(UserRoles::all()));
    role_->setCurrentValue(chosenRole_);
    connect(role_, &KvSelect::picked, this, [this](const QVariant &value) {
        if (!value.isValid())
            return;
        chosenRole_ = value.toString();
        role_->setCurrentValue(chosenRole_);
    });
    add_ = pw::button(u"💾 إضافة"_s, KvBtnColor::green, [this] { addUser(); });

    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(10));
    const QList<std::pair<QString, QWidget *>> fields = {
        {u"الاسم:"_s, name_}, {u"اسم المستخدم:"_s, username_}, {u"كلمة المرور:"_s, password_}, {u"الدور:"_s, role_}};
    for (const auto &[label, field] : fields)
        layout->addWidget(new KvField(label, field), 1);
    layout->addWidget(add_, 0, Qt::AlignBottom);
    column->addWidget(row);
    return new KvSection(body, u"➕ إضافة موظف جديد"_s);
}

QWidget *UsersScreen::buildTeam()
{
    grid_ = new KvGrid;
    grid_->setHeightMode(KvGrid::HeightMode::Unbounded);
    grid_->setEmptyText(u"لا يوجد مستخدمون بعد"_s);
    // The order is shared with render(), which fills the cells by position, and with the header's
    // constants: counted from 0, role is column 3, status 5 and actions 6. Moving a column means
    // changing all of these.
    grid_->setColumns({{u"#"_s, 1, true, false, 40},
                       {u"الاسم"_s, 1, false, false, std::nullopt},
                       {u"اسم المستخدم"_s, 1, true, false, 140},
                       {u"الدور"_s, 1, false, false, 130},
                       {u"آخر دخول"_s, 1, true, false, 120},
                       {u"الحالة"_s, 1, false, false, 90},
                       {u"إجراءات"_s, 1, false, false, 185}});
    return new KvSection(grid_, u"فريق العمل"_s);
}

QWidget *UsersScreen::buildActivity()
{
    activity_ = new models::KvListToolbarController(this);
    const UsersModel model = model_;
    // The source holds its own copy of the model, so fetching a page does not touch the screen.
    activity_->setPageSource([model](const js::Record &params) { return model.activity(params); });
    activity_->setEmptyText(u"لا يوجد نشاط مسجّل بعد"_s);
    activity_->setLoadingText(u"جارٍ التحميل..."_s);
    activity_->setErrorPrefix(u"خطأ: "_s);
    activity_->setDefaultPerPage(20);
    activity_->followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    activity_->followBooks(UsersModel::activityRows());

    activityList_ = new KvListToolbar(activity_);
    activitySearch_ = new KvInput;
    activitySearch_->setHint(u"🔍 بحث بالمستخدم أو النشاط..."_s);
    activitySearch_->setMinimumWidth(px(220));
    activitySearch_->setMaximumWidth(px(280));
    auto *toolbar = new QWidget;
    auto *tl = new QHBoxLayout(toolbar);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(activitySearch_);
    tl->addStretch(1);
    activityList_->setToolbar(toolbar);
    activityList_->setSearchController(activitySearch_);
    activityList_->setPerPageOptions({10, 20, 50, 100});
    activityList_->setHeightMode(KvGrid::HeightMode::Unbounded);
    activityList_->setColumns({KvColumn{u"الوقت"_s, 1, true, false, 130}, KvColumn{u"المستخدم"_s, 1, false, false, 100},
                               KvColumn{u"النشاط"_s, 1, false, false, std::nullopt}});
    // Three cells for the three columns above, in the same order.
    activityList_->setRowBuilder([](const js::Value &item) {
        const UsersModel::ActivityRow row = UsersModel::activityRow(item);
        return KvGridRow{row.time, row.user, row.action};
    });
    return new KvSection(activityList_, u"📜 سجل الأنشطة والتدقيق"_s);
}

// Rebuilds the whole table from the model. The cell builders capture copies of the row's fields,
// so they can run after the loop and its Row objects are gone.
void UsersScreen::render()
{
    if (!grid_)
        return;
    QPointer<UsersScreen> self(this);
    auto rerender = [self] {
        if (self)
            self->render();
    };
    QList<KvGridRow> rows;
    for (const UsersModel::Row &r : model_.rows()) {
        const js::Value id = r.id;
        const QString status = r.status;
        const bool stopped = r.stopped;
        const QString roleLabel = r.roleLabel;
        KvGridCell role = KvGridCell::widget(u"role:"_s + roleLabel, [roleLabel](QWidget *parent) -> QWidget * {
            return KvBadge::of(roleLabel, KvBadgeKind::blue, parent);
        });
        KvGridCell badge = KvGridCell::widget(u"status:"_s + status, [status, stopped](QWidget *parent) -> QWidget * {
            return KvBadge::of(status, stopped ? KvBadgeKind::red : KvBadgeKind::green, parent);
        });
        // The key names both values the buttons depend on: member u7 gives "act:u7:active" and,
        // once stopped, "act:u7:stopped". The toggle's caption changes along with it.
        const QString key = u"act:"_s + js::jsStr(id) + (stopped ? u":stopped"_s : u":active"_s);
        KvGridCell actions = KvGridCell::widget(key, [self, id, stopped, rerender](QWidget *parent) -> QWidget * {
            auto *edit = pw::button(u"✎"_s, KvBtnColor::yellow, [self, id, rerender] {
                if (self)
                    async::detach(editUserDialog(self.data(), self->model_, id, rerender));
            }, true);
            edit->setTooltipText(u"تعديل"_s);
            auto *toggle = pw::button(stopped ? u"تفعيل"_s : u"إيقاف"_s, KvBtnColor::ghost, [self, id] {
                if (!self)
                    return;
                // toastOutcome tells whether the action went through; after a failure the table is
                // left as it stands.
                if (pw::toastOutcome(self.data(), self->model_.toggle(id), u"تم التبديل"_s))
                    self->render();
            }, true);
            auto *del = pw::button(u"🗑"_s, KvBtnColor::red, [self, id] {
                if (!self)
                    return;
                // The page can close while the question is open, so the pointer is tested again
                // after the wait. Page and id are parameters, not captures, because the closure is
                // gone by then.
                async::detach([](QPointer<UsersScreen> page, js::Value userId) -> QCoro::Task<> {
                    const bool yes = co_await kvConfirm(page.data(), u"حذف المستخدم؟"_s);
                    if (!yes || !page)
                        co_return;
                    if (pw::toastOutcome(page.data(), page->model_.remove(userId), u"تم الحذف"_s))
                        page->render();
                }(self, id));
            }, true);
            del->setTooltipText(u"حذف"_s);
            QWidget *w = pw::row({edit, toggle, del}, true, 4);
            w->setParent(parent);
            return w;
        });
        rows.append({r.number, r.name, r.username, role, r.lastLogin, badge, actions});
    }
    grid_->setRows(rows);
}

// adding_ goes up before the task starts and comes down when its answer arrives, so one submission
// is out at a time. The field texts are copied here, so later typing does not change what is being
// added.
void UsersScreen::addUser()
{
    if (adding_)
        return;
    adding_ = true;
    async::detach(addUserTask(this, {name_->text(), username_->text(), password_->text(), chosenRole_}));
}

// Static, with the page as a guarded pointer, so nothing relies on this after the wait. The first
// use of page needs no test: a QCoro task starts running at the call, while addUser() still has
// the page.
QCoro::Task<> UsersScreen::addUserTask(QPointer<UsersScreen> page, models::UsersModel::NewUser user)
{
    QCoro::Task<acc::OpResult<>> adding = page->model_.add(std::move(user));
    const acc::OpResult<> added = co_await adding;
    if (!page)
        co_return;
    // Lowered after a failure too, so the user can try again with the typed values still in the
    // fields.
    page->adding_ = false;
    if (!pw::toastOutcome(page.data(), added, u"أُضيف المستخدم"_s))
        co_return;
    page->name_->setValue(QString());
    page->username_->setValue(QString());
    page->password_->setValue(QString());
    page->render();
    async::detach(page->activity_->reload());
}

// Changes that do not concern users are skipped, so they do not rebuild the table.
void UsersScreen::onBooksChanged(const acc::BooksChange &change)
{
    if (UsersModel::concerns(change))
        render();
}

} // namespace vamlor::ui
