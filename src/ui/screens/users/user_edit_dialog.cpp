/*
 * Shows the modal form for one staff member: name, username, new password, role and the pages
 * hidden from that member. One shared UserEdit holds the draft. The checkboxes and the role picker
 * write to it at once, while the three text fields are copied into it only on save. A save runs
 * asynchronously: a failure is shown over the open dialog, a success closes it. The caller's
 * callback runs after the dialog has closed.
 */
#include "models/users/user_edit.h"
#include "core/async/detach.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/screens/users/users_screen.h"
#include "ui/theme/ui_scale.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::HideChoices;
using models::UserEdit;

namespace {

// The first byte is alpha: FF keeps a colour opaque. fromRgba honours that byte, so 0x00777777
// would paint nothing.
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kGrey = 0xFF777777;
constexpr QRgb kDark = 0xFF333333;

// Builds one titled block of checkboxes per group. Each handler holds its own share of the draft,
// which therefore lives at least as long as the boxes.
QWidget *hideChoiceGroups(const std::shared_ptr<UserEdit> &edit, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(6));
    if (HideChoices::groups().isEmpty())
        column->addWidget(kvWrappedLabel(u"لا توجد صفحات لعرضها"_s, box, 13, QColor::fromRgba(kGrey)));
    for (const models::HideGroup &group : HideChoices::groups()) {
        column->addWidget(kvWrappedLabel(group.label, box, 13, QColor::fromRgba(kDark), true));
        auto *choices = new QWidget(box);
        auto *flow = new KvFlowLayout(choices);
        flow->setItemSpacing(px(12));
        flow->setLineSpacing(px(6));
        for (const models::HideChoice &choice : group.choices) {
            auto *check = new KvCheckLabel(choice.label, choices);
            check->setObjectName(u"hide:"_s + choice.value);
            check->setFontSize(12);
            check->setTextColor(QColor::fromRgba(choice.section ? kGrey : kDark));
            check->setValue(edit->isHidden(choice));
            // The box is set from the draft again after the change, so it shows what setHidden
            // left there and not just what was clicked.
            QObject::connect(check, &KvCheckLabel::changed, check, [edit, choice, check](bool hidden) {
                edit->setHidden(choice, hidden);
                check->setValue(edit->isHidden(choice));
            });
            flow->addWidget(check);
        }
        column->addWidget(choices);
    }
    return box;
}

} // namespace

// The parameters are taken by value because the coroutine keeps them in its frame while the dialog
// is open. context is a guarded pointer and reads as null once its widget is deleted.
QCoro::Task<> editUserDialog(QPointer<QWidget> context, models::UsersModel model, js::Value id,
                             std::function<void()> onClosed)
{
    if (!context)
        co_return;
    // Without a value there is no member to edit: the page gets the message and no dialog appears.
    std::optional<UserEdit> opened = UserEdit::open(model, id);
    if (!opened) {
        kvToast(context, models::UsersModel::vanishedMessage(), ToastKind::error);
        co_return;
    }
    // Like the exits above, a refusal returns without running onClosed, since no dialog was
    // opened.
    if (const acc::OpResult<> allowed = model.access(); !allowed) {
        kvToast(context, allowed.msg(), ToastKind::error);
        co_return;
    }
    auto edit = std::make_shared<UserEdit>(std::move(*opened));
    KvModalBody body = [edit, model, context](KvDialogOverlay *dialog) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setSpacing(px(8));
        auto input = [w](const QString &value, bool obscure) {
            auto *in = new KvInput(w);
            in->setValue(value);
            in->setObscure(obscure);
            return in;
        };
        KvInput *name = input(edit->name, false);
        KvInput *username = input(edit->username, false);
        KvInput *password = input(QString(), true);
        name->setObjectName(u"userEditName"_s);
        username->setObjectName(u"userEditUsername"_s);
        password->setObjectName(u"userEditPassword"_s);
        auto *role = new KvSelect(w);
        role->setObjectName(u"userEditRole"_s);
        QList<KvOption> options;
        for (const models::UserRole &r : edit->roleOptions())
            options.append({r.key, r.label});
        role->setOptions(options);
        role->setCurrentValue(edit->role);
        QObject::connect(role, &KvSelect::picked, role, [edit, role](const QVariant &value) {
            // An invalid pick leaves the role as it was.
            if (!value.isValid())
                return;
            edit->role = value.toString();
            role->setCurrentValue(edit->role);
        });
        column->addWidget(new KvFormRow(u"الاسم:"_s, name, w));
        column->addWidget(new KvFormRow(u"اسم المستخدم:"_s, username, w));
        column->addWidget(new KvFormRow(u"كلمة مرور جديدة (اتركها فارغة إذا لم تُغيَّر):"_s, password, w));
        column->addWidget(new KvFormRow(u"الدور:"_s, role, w));
        column->addWidget(kvWrappedLabel(u"صلاحيات الدور الافتراضية: "_s + edit->permissionLine(), w, 12,
                                         QColor::fromRgba(kGrey)));
        auto *rule = new QFrame(w);
        rule->setFrameShape(QFrame::HLine);
        rule->setStyleSheet(u"color: #ddd;"_s);
        column->addWidget(rule);
        column->addWidget(kvWrappedLabel(u"🚫 أقسام محجوبة عن هذا الموظف تحديدًا (عند تفعيله كموظف نشط على الجهاز)"_s, w,
                                         13, QColor::fromRgba(kDark), true));
        column->addWidget(hideChoiceGroups(edit, w));
        QPointer<KvDialogOverlay> d(dialog);
        // While a new password is hashed: a second Enter saves nothing.
        auto saving = std::make_shared<bool>(false);
        // Enter in a text field and the modal's footer both come here. It does nothing when the
        // dialog is gone or a save is still running; otherwise the flag goes up before save()
        // starts.
        auto save = [edit, model, d, context, name, username, password, saving] {
            if (!d || *saving)
                return;
            edit->name = name->text();
            edit->username = username->text();
            edit->newPassword = password->text();
            *saving = true;
            // A coroutine lambda loses its captures when the temporary closure dies at the first
            // suspension. This one captures nothing and takes what it needs as parameters, which
            // live in the coroutine frame.
            async::detach([](QCoro::Task<acc::OpResult<>> saving_, QPointer<KvDialogOverlay> dialog,
                             QPointer<QWidget> page, std::shared_ptr<bool> busy) -> QCoro::Task<> {
                const acc::OpResult<> saved = co_await std::move(saving_);
                *busy = false;
                // The flag is already down, so a failed save can be tried again. Dialog and page
                // are tested separately, as either may be gone by now.
                if (!dialog)
                    co_return;
                if (!saved) {
                    kvToast(dialog.data(), saved.msg(), ToastKind::error);
                    co_return;
                }
                if (page)
                    kvToast(page.data(), u"تم التحديث"_s, ToastKind::ok);
                dialog->closeWith(true);
            }(edit->save(model), d, context, saving));
        };
        for (KvInput *in : {name, username, password})
            QObject::connect(in, &QLineEdit::returnPressed, in, save);
        column->addWidget(kvModalFooter(w, save));
        dialog->setInitialFocus(name);
        return w;
    };
    co_await kvModal<bool>(context, std::move(body), u"تعديل مستخدم"_s, QColor::fromRgba(kOrange), 620);
    // The page may have been deleted while the dialog was open, so it is tested again.
    if (context && onClosed)
        onClosed();
}

} // namespace vamlor::ui
