/*
 * Shows the logo and a spinner while a detached coroutine waits for the model's decision, then
 * passes the resulting location to the navigate callback.
 */
#include "ui/screens/auth/splash_screen.h"

#include "core/async/detach.h"
#include "models/auth/splash_model.h"
#include "ui/kit/vamlor_logo.h"
#include "ui/screens/auth/auth_shell.h"
#include "ui/screens/auth/busy_spinner.h"
#include "ui/theme/ui_scale.h"

#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

SplashScreen::SplashScreen(AuthNavigate navigate, QWidget *parent)
    : QWidget(parent), navigate_(std::move(navigate))
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, px(8), 0, px(8));
    layout->setSpacing(px(24));
    layout->addWidget(new VamlorLogo(26), 0, Qt::AlignHCenter);
    layout->addWidget(new BusySpinner(36), 0, Qt::AlignHCenter);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AuthShell(column, 420));

    const QPointer<SplashScreen> self(this);
    // With the page as context, the timer's call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [self] { async::detach(decide(self)); });
}

QCoro::Task<> SplashScreen::decide(QPointer<SplashScreen> self)
{
    const QString location = co_await models::SplashModel::decide();
    // A decision that ends after the page was removed does nothing more.
    if (!self)
        co_return;
    // Navigating may delete this page, so the callback is copied out of it first and no member is
    // touched after the call.
    const AuthNavigate navigate = self->navigate_;
    if (navigate)
        navigate(location);
}

} // namespace vamlor::ui
