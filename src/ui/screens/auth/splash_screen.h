#pragma once

#include "ui/screens/auth/auth_navigate.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace vamlor::ui {

// The first page: the logo and a progress indicator while the stored
// sessions are restored, then the page they lead to.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    // The decision starts on the next turn of the event loop, so the page is
    // in place before it may be replaced.
    explicit SplashScreen(AuthNavigate navigate, QWidget *parent = nullptr);

private:
    static QCoro::Task<> decide(QPointer<SplashScreen> self);

    AuthNavigate navigate_;
};

} // namespace vamlor::ui
