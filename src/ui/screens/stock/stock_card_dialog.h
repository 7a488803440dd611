#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace vamlor::ui {

// The stock item card: a new item (no id) or the item of the id. A catalogue
// drug opens the issue report instead; an item that is gone opens nothing
// and says so. onChanged runs after a save, never after a cancel.
QCoro::Task<> editStock(QWidget *context, js::Value pharmacyId, std::optional<js::Value> id,
                        std::function<void()> onChanged);

} // namespace vamlor::ui
