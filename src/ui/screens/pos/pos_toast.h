#pragma once

#include "models/pos/pos_controller.h"
#include "ui/kit/kv_toast.h"

#include <optional>

namespace vamlor::ui {

// A message of the controller: the stock warning is information, every
// other text a refusal.
inline void posToast(QWidget *context, const std::optional<QString> &message)
{
    if (!message || message->isEmpty())
        return;
    kvToast(context, *message,
            *message == models::PosController::stockWarning() ? ToastKind::info : ToastKind::error);
}

} // namespace vamlor::ui
