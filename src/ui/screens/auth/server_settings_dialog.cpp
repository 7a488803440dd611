/*
 * Lets the user edit the server address in a modal dialog and returns the answer to the awaiting
 * caller. ask() builds this widget as the dialog's body, and save(), reached from Enter or the
 * footer button, decides how the dialog ends. Nothing is stored here; the caller does that with
 * the returned address.
 */
#include "ui/screens/auth/server_settings_dialog.h"

#include "core/settings/app_settings.h"
#include "models/auth/role_select_model.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/screens/auth/login_error.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::RoleSelectModel;

ServerSettingsDialog::ServerSettingsDialog(KvDialogOverlay *dialog, const QString &url)
    : QWidget(dialog), dialog_(dialog)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(px(16), px(16), px(16), px(12));
    column->setSpacing(px(8));

    auto *label = new QLabel(RoleSelectModel::fieldLabel(), this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(13, QFont::DemiBold));
    column->addWidget(label);

    field_ = new QLineEdit(url, this);
    AppTheme::setRole(field_, AppTheme::Role::filled);
    field_->setFont(appFont(14));
    field_->setPlaceholderText(settings::AppSettings::defaultApiBaseUrl());
    field_->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    // An address reads left to right.
    field_->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(field_);

    auto *note = new QLabel(RoleSelectModel::officialServerNote(), this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(appFont(12));
    note->setStyleSheet(QStringLiteral("color: #666666;"));
    column->addWidget(note);

    error_ = new LoginError(this);
    column->addWidget(error_);
    column->addWidget(kvModalFooter(this, [this] { save(); }, QStringLiteral("حفظ")));

    connect(field_, &QLineEdit::returnPressed, this, &ServerSettingsDialog::save);
    // textEdited follows the user's typing only, so a refusal stays until the address is changed
    // by hand.
    connect(field_, &QLineEdit::textEdited, this, [this] { error_->setMessage(std::nullopt); });
    dialog_->setInitialFocus(field_);
}

// Three outcomes, tested in this order: no answer dismisses the dialog, a problem is shown and the
// dialog stays open, and anything else closes it with the address.
void ServerSettingsDialog::save()
{
    const std::optional<QString> answer = RoleSelectModel::answerFor(field_->text());
    if (!answer) {
        dialog_->dismiss();
        return;
    }
    if (const std::optional<QString> problem = RoleSelectModel::addressProblem(*answer)) {
        error_->setMessage(problem);
        return;
    }
    // The value is a QString, the type that ask() names in kvModal<QString>.
    dialog_->closeWith(*answer);
}

// The address is taken by value and copied into the body's closure, so neither depends on the
// caller's string while the dialog is open.
QCoro::Task<std::optional<QString>> ServerSettingsDialog::ask(QWidget *context, QString url)
{
    KvModalBody body = [url](KvDialogOverlay *dialog) -> QWidget * { return new ServerSettingsDialog(dialog, url); };
    const std::optional<QString> answer = co_await kvModal<QString>(context, body, RoleSelectModel::dialogTitle());
    co_return answer;
}

} // namespace vamlor::ui
