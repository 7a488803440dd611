#pragma once

#include "ui/screens/auth/auth_navigate.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_register_form.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vamlor::models {
class PharmacyLoginModel;
}

namespace vamlor::ui {

class AuthShell;
class LoginButton;

// The pharmacy's sign-in page: a login tab and a registration tab. Switching
// tabs builds a new form; the login fields keep their text (they are
// process-wide), the registration fields start empty.
class PharmacyLoginScreen : public QWidget
{
    Q_OBJECT

public:
    // requestedTab: the location's "tab" argument. bar: the announcement bar
    // above the frame, if any; owned.
    PharmacyLoginScreen(const std::optional<QString> &requestedTab, AuthNavigate navigate,
                        QWidget *bar = nullptr, QWidget *parent = nullptr);

    models::PharmacyLoginModel *model() const { return model_; }
    LoginButton *loginTabButton() const { return loginTab_; }
    LoginButton *registerTabButton() const { return registerTab_; }
    // The form of the current tab; the other is null.
    PharmacyLoginForm *loginForm() const { return loginForm_; }
    PharmacyRegisterForm *registerForm() const { return registerForm_; }
    AuthShell *shell() const { return shell_; }

    static constexpr double kLoginCardWidth = 460;
    static constexpr double kRegisterCardWidth = 760;

private:
    void showTab();

    AuthNavigate navigate_;
    models::PharmacyLoginModel *model_;
    AuthShell *shell_;
    LoginButton *loginTab_;
    LoginButton *registerTab_;
    QVBoxLayout *formHost_;
    QPointer<PharmacyLoginForm> loginForm_;
    QPointer<PharmacyRegisterForm> registerForm_;
};

} // namespace vamlor::ui
