/*
 * Assembles the sign-in page inside a shell and swaps the form below two tab buttons. A tab button
 * only tells the model; its tabChanged signal then makes showTab() replace the form, the card
 * width and the button borders. Locations requested by the model and by the back link both leave
 * through the navigate callback.
 */
#include "ui/screens/auth/pharmacy_login_screen.h"

#include "models/auth/auth_locations.h"
#include "models/auth/pharmacy_login_model.h"
#include "ui/kit/vamlor_logo.h"
#include "ui/screens/auth/auth_shell.h"
#include "ui/screens/auth/auth_subtitle.h"
#include "ui/screens/auth/back_link.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_register_form.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::PharmacyLoginModel;

PharmacyLoginScreen::PharmacyLoginScreen(const std::optional<QString> &requestedTab, AuthNavigate navigate,
                                         QWidget *bar, QWidget *parent)
    : QWidget(parent), navigate_(std::move(navigate)), model_(new PharmacyLoginModel(requestedTab, this))
{
    // No parent yet: the shell takes ownership of the column below.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(16));
    layout->addWidget(new VamlorLogo(26), 0, Qt::AlignHCenter);

    layout->addWidget(makeAuthSubtitle(PharmacyLoginModel::subtitle()));

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(px(10));
    loginTab_ = new LoginButton(PharmacyLoginModel::loginTabLabel(), [this] { model_->showLoginTab(); }, 15);
    registerTab_ =
        new LoginButton(PharmacyLoginModel::registerTabLabel(), [this] { model_->showRegisterTab(); }, 15);
    tabs->addWidget(loginTab_, 1);
    tabs->addWidget(registerTab_, 1);
    layout->addLayout(tabs);

    formHost_ = new QVBoxLayout;
    formHost_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(formHost_);

    layout->addWidget(new BackLink([this] { openLocation(navigate_, models::AuthLocations::roleSelect()); }),
                      0, Qt::AlignHCenter);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    shell_ = new AuthShell(column, kLoginCardWidth, bar);
    outer->addWidget(shell_);

    connect(model_, &PharmacyLoginModel::tabChanged, this, &PharmacyLoginScreen::showTab);
    connect(model_, &PharmacyLoginModel::navigateTo, this,
            [this](const QString &location) { openLocation(navigate_, location); });
    // Builds the first form, as the model chose its tab in its constructor, before the connection.
    // It has to come last, because showTab() uses the form host, the shell and both tab buttons.
    showTab();
}

// Discards the current form and builds the one for the model's tab. On the first call both
// pointers are null and there is nothing to discard.
void PharmacyLoginScreen::showTab()
{
    // The old form may be the one whose callback switched the tab: it goes
    // after the current event, not under its own feet.
    for (QWidget *old : {static_cast<QWidget *>(loginForm_.data()), static_cast<QWidget *>(registerForm_.data())}) {
        if (old) {
            // Hidden and taken out of the layout now, since the old form exists until the event
            // loop deletes it and would otherwise share the card with the new one.
            old->hide();
            formHost_->removeWidget(old);
            old->deleteLater();
        }
    }
    // Deferred deletion leaves these pointers set for a while; clearing them keeps loginForm() and
    // registerForm() from returning the outgoing form.
    loginForm_.clear();
    registerForm_.clear();

    const bool login = model_->isLoginTab();
    if (login) {
        // The model is made without a parent because the form adopts it, so form and model are
        // deleted together.
        loginForm_ = new PharmacyLoginForm(model_->makeLoginForm(nullptr));
        formHost_->addWidget(loginForm_);
    } else {
        registerForm_ = new PharmacyRegisterForm(model_->makeRegisterForm(nullptr));
        formHost_->addWidget(registerForm_);
    }
    // The registration form sets its fields in two columns and gets the wider card: 760 units
    // against 460.
    shell_->setMaxCardWidth(login ? kLoginCardWidth : kRegisterCardWidth);
    const QColor active = QColor::fromRgba(AppTheme::kPrimary);
    const QColor idle = QColor::fromRgba(AppTheme::kLine);
    // On the registration tab, for example, that button gets the primary border and the login
    // button the line colour.
    loginTab_->setBorder(login ? active : idle);
    registerTab_->setBorder(login ? idle : active);
}

} // namespace vamlor::ui
