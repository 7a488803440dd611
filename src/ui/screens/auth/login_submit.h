#pragma once

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::ui {

class LoginButton;
class LoginError;

// Shows a sign-in form's state: the button's label, the button pressable
// (with `submit`) only while nothing is being submitted, and the error line.
void showSubmitState(LoginButton *button, LoginError *error, const QString &label, bool busy,
                     const std::optional<QString> &message, const std::function<void()> &submit);

// Runs the model's submission, unless the model is gone by the time it starts.
template <class Model> QCoro::Task<> submitIfAlive(QPointer<Model> model)
{
    if (model)
        co_await model->submit();
}

} // namespace vamlor::ui
