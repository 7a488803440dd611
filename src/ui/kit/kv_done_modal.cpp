/*
 * Ties a form modal that closes with a QString to its page: that text is toasted there before
 * onDone runs.
 */
#include "ui/kit/kv_done_modal.h"

#include "ui/kit/kv_toast.h"

#include <QPointer>

namespace vamlor::ui {

QCoro::Task<> kvDoneModal(QWidget *context, KvModalBody body, QString title, std::function<void()> onDone,
                          QColor color, int width)
{
    // The page may be destroyed while the modal is open, so after the wait it is reached through
    // this guard.
    QPointer<QWidget> page(context);
    const std::optional<QString> toast =
        co_await kvModal<QString>(context, std::move(body), std::move(title), color, width);
    if (!toast)
        co_return;
    if (page)
        kvToast(page, *toast, ToastKind::ok);
    if (onDone)
        onDone();
}

void kvCloseWithDone(KvDialogOverlay *dialog, const acc::OpResult<QString> &done)
{
    if (!done) {
        kvToast(dialog, done.msg(), ToastKind::error);
        return;
    }
    dialog->closeWith(done.value());
}

} // namespace vamlor::ui
