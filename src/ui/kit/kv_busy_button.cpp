#include "ui/kit/kv_busy_button.h"

#include <QAbstractButton>

namespace vamlor::ui {

KvBusyButton::KvBusyButton(QAbstractButton *button, const QString &busyText)
    : button_(button), idleText_(button->text()), hadFocus_(button->hasFocus())
{
    button->setEnabled(false);
    button->setText(busyText);
}

KvBusyButton::~KvBusyButton()
{
    if (!button_)
        return;
    button_->setText(idleText_);
    button_->setEnabled(true);
    // Disabled, it had to give the focus away: a keyboard user carries on
    // from where they were.
    if (hadFocus_)
        button_->setFocus(Qt::OtherFocusReason);
}

} // namespace vamlor::ui
