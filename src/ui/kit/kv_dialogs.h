#pragma once

#include "ui/kit/kv_dialog_overlay.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>

#include <any>
#include <functional>
#include <optional>

// The program's modal and message dialogs. None of them blocks: each opens
// over the window of `context` and returns a task that the caller co_awaits.
// Every way of closing completes the task exactly once; a close that gives no
// answer (a click beside the dialog, Escape, the window going away) yields
// the "no value" result of each function. A null context opens nothing and
// yields that same result at once.

namespace vamlor::ui {

// Builds the body of a modal. It gets the dialog, to parent its widgets to and
// to close it through (dialog->closeWith(value)); the dialog owns the widget
// it returns.
using KvModalBody = std::function<QWidget *(KvDialogOverlay *dialog)>;

inline constexpr QRgb kKvModalColor = 0xFF2A75C6;
inline constexpr int kKvModalWidth = 520; // layout units

// The framed modal in which forms open: a title bar in `color` with the title
// and a "✕", and the body under it, scrolling when taller than the room.
// Yields the value the body closed the dialog with; empty when closed by "✕",
// a click beside it, Escape, or by the body without a value.
QCoro::Task<std::any> kvModalAny(QWidget *context, KvModalBody body, QString title,
                                 QColor color = QColor::fromRgba(kKvModalColor), int width = kKvModalWidth);

// kvModalAny for a body that closes with a T. A value of another type counts
// as no value.
template <typename T>
QCoro::Task<std::optional<T>> kvModal(QWidget *context, KvModalBody body, QString title,
                                      QColor color = QColor::fromRgba(kKvModalColor),
                                      int width = kKvModalWidth)
{
    const std::any value = co_await kvModalAny(context, std::move(body), std::move(title), color, width);
    if (const T *typed = std::any_cast<T>(&value))
        co_return *typed;
    co_return std::nullopt;
}

// The standard footer of a modal's body: "إلغاء", which closes the dialog that
// holds context with no value, then the green save button, which calls
// onSave. Saving does not close the dialog: onSave validates, reports and
// closes it itself. The caller places the footer at the end of the body.
// Enter in the body's last one-line field presses the save button.
QWidget *kvModalFooter(QWidget *context, std::function<void()> onSave,
                       const QString &saveLabel = QStringLiteral("💾 حفظ"));

// "موافق" gives true; "إلغاء" and every close without an answer give false.
QCoro::Task<bool> kvConfirm(QWidget *context, QString message);

// One "موافق" button; completes when the dialog closes, however it closes.
QCoro::Task<void> kvAlert(QWidget *context, QString message);

// An input, focused at once and empty. "موافق" or Enter give the text exactly
// as typed (possibly empty); "إلغاء" and every close without an answer give
// nullopt. obscure shows each character as "•".
QCoro::Task<std::optional<QString>> kvPrompt(QWidget *context, QString message, bool obscure = false);

} // namespace vamlor::ui
