#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace vamlor::ui {

// What the sale screen opens but other areas build: the new-customer dialog
// and the full item card. The application sets them at start (the areas
// that own the dialogs do); an unset hook leaves its button doing nothing.
// UI thread only.
struct PosScreenHooks
{
    // A new registered customer; none when the dialog was closed.
    std::function<QCoro::Task<std::optional<js::Record>>(QWidget *context, js::Value pharmacyId)> addCustomer;
    // The item card of a stock item of the pharmacy; completes when it closes.
    std::function<QCoro::Task<>(QWidget *context, js::Value pharmacyId, js::Value stockId)> openItemCard;

    static PosScreenHooks &instance();
};

} // namespace vamlor::ui
