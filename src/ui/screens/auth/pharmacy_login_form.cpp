/*
 * Connects two fields, a button and two message lines to a sign-in model. Edits go straight into
 * the model's static username and password, and its signals bring state back: changed leads to
 * refresh(), credentialsChanged to showCredentials(). Enter in either field and the button both
 * end in submit().
 */
#include "ui/screens/auth/pharmacy_login_form.h"

#include "core/async/detach.h"
#include "models/auth/pharmacy_login_form_model.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_error.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/login_submit.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::PharmacyLoginFormModel;

PharmacyLoginForm::PharmacyLoginForm(PharmacyLoginFormModel *model, QWidget *parent)
    : QWidget(parent), model_(model)
{
    // The form takes ownership, so the model lives as long as the form; it must not be null.
    model_->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(14));

    LoginField::Options name;
    name.hint = QStringLiteral("shifa");
    name.submits = true;
    name.autofocus = true;
    username_ = new LoginField(PharmacyLoginFormModel::usernameLabel(), name, this);
    column->addWidget(username_);

    LoginField::Options secret;
    secret.obscured = true;
    secret.hint = QStringLiteral("••••••••");
    secret.submits = true;
    password_ = new LoginField(PharmacyLoginFormModel::passwordLabel(), secret, this);
    column->addWidget(password_);

    button_ = new LoginButton(model_->buttonLabel(), [this] { submit(); }, 16, std::nullopt, this);
    column->addWidget(button_);

    error_ = new LoginError(this);
    column->addWidget(error_);

    success_ = new QLabel(this);
    success_->setTextFormat(Qt::PlainText);
    success_->setWordWrap(true);
    success_->setAlignment(Qt::AlignCenter);
    success_->setFont(appFont(14, QFont::Bold));
    success_->setStyleSheet(QStringLiteral("color: #388e3c;"));
    success_->hide();
    column->addWidget(success_);

    // A failed sign-in's message concerns both fields: editing either one
    // clears it.
    connect(username_, &LoginField::edited, this, [this](const QString &t) {
        // Stored before userEdited(), so whatever that sets off already sees the new text. If it
        // comes back through showCredentials() unchanged, the field is left alone and the caret
        // stays.
        PharmacyLoginFormModel::setUsername(t);
        model_->userEdited();
    });
    connect(password_, &LoginField::edited, this, [this](const QString &t) {
        PharmacyLoginFormModel::setPassword(t);
        model_->userEdited();
    });
    // An empty field gets the caret, so the user sees what is missing.
    connect(model_, &PharmacyLoginFormModel::missing, this, [this](PharmacyLoginFormModel::Field field) {
        // Anything other than the username leads to the password field.
        LoginField *target = field == PharmacyLoginFormModel::Field::username ? username_ : password_;
        target->input()->setFocus(Qt::OtherFocusReason);
    });
    connect(username_, &LoginField::submitted, this, &PharmacyLoginForm::submit);
    connect(password_, &LoginField::submitted, this, &PharmacyLoginForm::submit);
    connect(model_, &PharmacyLoginFormModel::changed, this, &PharmacyLoginForm::refresh);
    connect(model_, &PharmacyLoginFormModel::credentialsChanged, this, &PharmacyLoginForm::showCredentials);
    // Signals sent before the connections above were missed, so the first state is fetched by
    // hand.
    showCredentials();
    refresh();
}

void PharmacyLoginForm::submit()
{
    // Returns at once while the task runs on. The task holds a guarded pointer, so it does nothing
    // if the model is gone when it starts. The fields need no reading here, since each edit was
    // stored as it was typed.
    async::detach(submitIfAlive(QPointer(model_)));
}

// Setting the text this way emits no edited(), so it does not count as a user's edit and clears no
// message.
void PharmacyLoginForm::showCredentials()
{
    username_->setText(PharmacyLoginFormModel::username());
    password_->setText(PharmacyLoginFormModel::password());
}

void PharmacyLoginForm::refresh()
{
    showSubmitState(button_, error_, model_->buttonLabel(), model_->busy(), model_->error(),
                    [this] { submit(); });
    const std::optional<QString> success = model_->success();
    // A success of "Done" shows as "✅ Done"; without one the line is emptied and hidden.
    const QString text = success ? QStringLiteral("✅ ") + *success : QString();
    if (success_->text() != text)
        success_->setText(text);
    success_->setVisible(success.has_value());
}

} // namespace vamlor::ui
