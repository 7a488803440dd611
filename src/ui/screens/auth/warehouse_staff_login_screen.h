/*
 * Declares the staff sign-in page, which joins two input fields, a button and an error line to one
 * model and leaves through the navigate callback.
 */
#pragma once

#include "ui/screens/auth/auth_navigate.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace vamlor::models {
class WarehouseStaffLoginModel;
}

namespace vamlor::ui {

class LoginButton;
class LoginError;
class LoginField;

// The warehouse staff sign-in page; its fields start empty on every visit.
class WarehouseStaffLoginScreen : public QWidget
{
    Q_OBJECT

public:
    explicit WarehouseStaffLoginScreen(AuthNavigate navigate, QWidget *parent = nullptr);

    models::WarehouseStaffLoginModel *model() const { return model_; }
    LoginField *usernameField() const { return username_; }
    LoginField *passwordField() const { return password_; }
    LoginButton *button() const { return button_; }
    LoginError *errorLine() const { return error_; }

    // Starts the same sign-in as the button and Enter in either field.
    void submit();

private:
    void refresh();

    AuthNavigate navigate_;
    // Child of the page; the accessor hands out a pointer that is valid only while the page lives.
    models::WarehouseStaffLoginModel *model_;
    LoginField *username_;
    LoginField *password_;
    LoginButton *button_;
    LoginError *error_;
};

} // namespace vamlor::ui
