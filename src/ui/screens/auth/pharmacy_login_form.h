#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;

namespace vamlor::models {
class PharmacyLoginFormModel;
}

namespace vamlor::ui {

class LoginButton;
class LoginError;
class LoginField;

// The owner's sign-in tab over its model. Its fields show the process-wide
// username and password.
class PharmacyLoginForm : public QWidget
{
    Q_OBJECT

public:
    // model: owned from now on.
    explicit PharmacyLoginForm(models::PharmacyLoginFormModel *model, QWidget *parent = nullptr);

    models::PharmacyLoginFormModel *model() const { return model_; }
    LoginField *usernameField() const { return username_; }
    LoginField *passwordField() const { return password_; }
    LoginButton *button() const { return button_; }
    LoginError *errorLine() const { return error_; }
    QLabel *successLine() const { return success_; }

    void submit();

private:
    void refresh();
    void showCredentials();

    models::PharmacyLoginFormModel *model_;
    LoginField *username_;
    LoginField *password_;
    LoginButton *button_;
    LoginError *error_;
    QLabel *success_;
};

} // namespace vamlor::ui
