#pragma once

#include <QPointer>
#include <QString>

class QAbstractButton;

namespace vamlor::ui {

// A button at work on something long (a file read, a year of books
// written): while the guard lives, the button shows the busy text and takes
// no second start; once it ends, the button has its own text back and, if it
// had the keyboard focus, the focus too. A button gone meanwhile is left be.
class KvBusyButton
{
public:
    KvBusyButton(QAbstractButton *button, const QString &busyText);
    ~KvBusyButton();
    KvBusyButton(const KvBusyButton &) = delete;
    KvBusyButton &operator=(const KvBusyButton &) = delete;

private:
    QPointer<QAbstractButton> button_;
    QString idleText_;
    bool hadFocus_ = false;
};

} // namespace vamlor::ui
