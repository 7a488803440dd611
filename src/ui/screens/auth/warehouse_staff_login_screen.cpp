/*
 * Lays out the staff sign-in form and ties it to a model that holds the input and the submit
 * state. Edits flow from the fields into the model; Enter in either field or a press of the button
 * runs submit(). The model answers with changed, which redraws the button and error line through
 * refresh(), or with navigateTo, which leaves the page.
 */
#include "ui/screens/auth/warehouse_staff_login_screen.h"

#include "core/async/detach.h"
#include "models/auth/auth_locations.h"
#include "models/auth/warehouse_staff_login_model.h"
#include "ui/kit/kv_alert.h"
#include "ui/kit/vamlor_logo.h"
#include "ui/screens/auth/auth_shell.h"
#include "ui/screens/auth/auth_subtitle.h"
#include "ui/screens/auth/back_link.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_error.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/login_submit.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::WarehouseStaffLoginModel;

// The model is a child of the page and ends with it. It is created in the initialiser list because
// the button below already asks it for its label.
WarehouseStaffLoginScreen::WarehouseStaffLoginScreen(AuthNavigate navigate, QWidget *parent)
    : QWidget(parent), navigate_(std::move(navigate)), model_(new WarehouseStaffLoginModel(this))
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(14));
    layout->addWidget(new VamlorLogo(26), 0, Qt::AlignHCenter);

    layout->addWidget(makeAuthSubtitle(WarehouseStaffLoginModel::subtitle()));

    LoginField::Options name;
    name.hint = QStringLiteral("employee_username");
    name.submits = true;
    name.autofocus = true;
    username_ = new LoginField(QStringLiteral("اسم المستخدم"), name);
    layout->addWidget(username_);

    LoginField::Options secret;
    secret.obscured = true;
    secret.hint = QStringLiteral("••••••••");
    secret.submits = true;
    password_ = new LoginField(QStringLiteral("كلمة المرور"), secret);
    layout->addWidget(password_);

    button_ = new LoginButton(model_->buttonLabel(), [this] { submit(); });
    layout->addWidget(button_);
    error_ = new LoginError;
    layout->addWidget(error_);

    auto *info = new KvAlert(KvAlertKind::info, WarehouseStaffLoginModel::info(), 0);
    info->textLabel()->setAlignment(Qt::AlignCenter);
    layout->addWidget(info);

    layout->addWidget(new BackLink([this] { openLocation(navigate_, models::AuthLocations::roleSelect()); }),
                      0, Qt::AlignHCenter);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AuthShell(column, 460));

    // The model hears of edits only, so it takes over what is typed and nothing is read from the
    // fields at submit time.
    connect(username_, &LoginField::edited, model_, &WarehouseStaffLoginModel::setUsername);
    connect(password_, &LoginField::edited, model_, &WarehouseStaffLoginModel::setPassword);
    connect(username_, &LoginField::submitted, this, &WarehouseStaffLoginScreen::submit);
    connect(password_, &LoginField::submitted, this, &WarehouseStaffLoginScreen::submit);
    connect(model_, &WarehouseStaffLoginModel::changed, this, &WarehouseStaffLoginScreen::refresh);
    connect(model_, &WarehouseStaffLoginModel::navigateTo, this,
            [this](const QString &location) { openLocation(navigate_, location); });
}

void WarehouseStaffLoginScreen::submit()
{
    // The guarded pointer turns null when the page deletes its model, so the detached work can
    // tell that the model is gone.
    async::detach(submitIfAlive(QPointer(model_)));
}

void WarehouseStaffLoginScreen::refresh()
{
    // Label, busy flag and error are all read from the model on each change, so the page keeps no
    // copy of that state.
    showSubmitState(button_, error_, model_->buttonLabel(), model_->busy(), model_->error(),
                    [this] { submit(); });
}

} // namespace vamlor::ui
