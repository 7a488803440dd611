/*
 * Builds a modal that shows a sign-in address and copies it on request. The address is turned into
 * text once, and both the field and the copy button use that text. The dialog's task goes to a
 * detached wrapper, so the caller carries on while the modal is open.
 */
#include "ui/screens/settings/drive_address_dialog.h"

#include "core/async/detach.h"
#include "models/backup/backup_copies.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/theme/ui_scale.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::BackupCopies;

namespace {

// Awaits the dialog and drops its std::any, since nothing here uses the result.
QCoro::Task<> waitForClose(QCoro::Task<std::any> dialog)
{
    co_await std::move(dialog);
}

} // namespace

void showDriveSignInAddress(QWidget *context, const QUrl &address)
{
    // Fully encoded, so a space becomes %20 and the address can be pasted as one unbroken piece.
    const QString text = address.toString(QUrl::FullyEncoded);
    KvModalBody body = [text](KvDialogOverlay *dialog) -> QWidget * {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(px(10));
        column->addWidget(kvWrappedLabel(BackupCopies::noBrowserText(), box, 14, QColor(0x22, 0x22, 0x22)));
        auto *field = new KvReadOnlyInput(text, box);
        field->setObjectName(QStringLiteral("driveSignInAddress"));
        // An address reads from left to right, also inside a right-to-left interface.
        field->setLayoutDirection(Qt::LeftToRight);
        // Shows the beginning of an address too long for the field, not its end.
        field->setCursorPosition(0);
        column->addWidget(field);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPointer<KvDialogOverlay> d(dialog);
        auto *close = new KvButton(QStringLiteral("إغلاق"), [d] {
            if (d)
                d->dismiss();
        });
        close->setColor(KvBtnColor::ghost);
        auto *copy = new KvButton(BackupCopies::copyAddressLabel(), [box, text] {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
            kvToast(box, BackupCopies::addressCopiedText(), ToastKind::ok);
        });
        copy->setObjectName(QStringLiteral("driveCopyAddress"));
        copy->setColor(KvBtnColor::blue);
        buttons->addWidget(close);
        buttons->addWidget(copy);
        column->addLayout(buttons);
        dialog->setInitialFocus(copy);
        return box;
    };
    async::detach(waitForClose(kvModalAny(context, std::move(body), BackupCopies::noBrowserTitle())));
}

} // namespace vamlor::ui
