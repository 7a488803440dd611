/*
 * Maps a form's state onto its button and error line.
 */
#include "ui/screens/auth/login_submit.h"

#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_error.h"

namespace vamlor::ui {

void showSubmitState(LoginButton *button, LoginError *error, const QString &label, bool busy,
                     const std::optional<QString> &message, const std::function<void()> &submit)
{
    button->setLabel(label);
    // An empty action disables the button; the real one is installed only on a disabled button, so
    // an enabled one keeps its own.
    if (busy)
        button->setOnPressed({});
    else if (!button->isEnabled())
        button->setOnPressed(submit);
    error->setMessage(message);
}

} // namespace vamlor::ui
