/*
 * Turns two notices from acc::AccNotifiers and clicks on the sync badge into dialogs over the
 * frame. Each one starts a detached coroutine: tell() shows a message, ask() puts a held
 * download's question to the user and passes the reply to SetAsideBooks::answer(), and openList()
 * offers the set-aside records. The texts come from SetAsideBooks or the notice itself, and
 * asking_ stops a second question from opening over the first.
 */
#include "ui/shell/set_aside_prompt.h"

#include "acc/acc_notifiers.h"
#include "core/async/detach.h"
#include "models/shell/set_aside_books.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_toast.h"
#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::SetAsideBooks;

SetAsidePrompt::SetAsidePrompt(QWidget *frame, QLabel *badge) : QObject(frame), frame_(frame)
{
    acc::AccNotifiers &notifiers = acc::AccNotifiers::instance();
    connect(&notifiers, &acc::AccNotifiers::recordsSetAside, this,
            [this](const QString &message) { async::detach(tell(message)); });
    connect(&notifiers, &acc::AccNotifiers::downloadHeld, this, [this] { async::detach(ask()); });
    if (badge) {
        badge->setCursor(Qt::PointingHandCursor);
        badge->installEventFilter(this);
    }
}

bool SetAsidePrompt::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the list opens in a detached coroutine, and the badge still
    // receives the release.
    if (event->type() == QEvent::MouseButtonRelease)
        async::detach(openList());
    return QObject::eventFilter(watched, event);
}

// The message is taken by value so that the coroutine has its own copy after the signal handler
// returns.
QCoro::Task<> SetAsidePrompt::tell(QString message)
{
    // Stays until read: records left the books.
    co_await kvAlert(frame_, message);
}

QCoro::Task<> SetAsidePrompt::ask()
{
    if (asking_)
        co_return; // the open question already covers what a later download held
    const std::optional<QString> question = SetAsideBooks::question();
    if (!question)
        co_return;
    // Set before the wait, because the event loop keeps running while the dialog is open and
    // another downloadHeld can arrive.
    asking_ = true;
    const bool take = co_await kvConfirm(frame_, *question);
    asking_ = false;
    SetAsideBooks::answer(take);
}

QCoro::Task<> SetAsidePrompt::openList()
{
    if (!frame_)
        co_return;
    const QList<SetAsideBooks::Row> rows = SetAsideBooks::rows();
    if (rows.isEmpty()) {
        kvToast(frame_, SetAsideBooks::emptyText());
        co_return;
    }
    const KvModalBody body = [rows](KvDialogOverlay *dialog) -> QWidget * {
        auto *page = new QWidget(dialog);
        auto *column = new QVBoxLayout(page);
        column->setSpacing(px(8));
        for (const SetAsideBooks::Row &row : rows) {
            auto *line = new QHBoxLayout();
            line->addWidget(new KvPlainLabel(row.text, {}, page), 1);
            const QString key = row.key;
            auto *button = new KvButton(SetAsideBooks::putBackLabel(), [dialog, key] {
                // One press puts back one record and closes the list; the text from putBack()
                // becomes the dialog's result and is shown by the alert below.
                dialog->closeWith(SetAsideBooks::putBack(key));
            }, page);
            button->setColor(KvBtnColor::green);
            line->addWidget(button);
            column->addLayout(line);
        }
        return page;
    };
    const std::optional<QString> done = co_await kvModal<QString>(frame_, body, SetAsideBooks::title());
    if (done && frame_)
        co_await kvAlert(frame_, *done);
}

} // namespace vamlor::ui
