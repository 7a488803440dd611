#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace vamlor::ui {

// The edit dialog of a recorded sales return (quantities and day). What
// became of the edit: saved, closed without saving, or the return was gone.
enum class ReturnEditEnd { saved, cancelled, vanished };
QCoro::Task<ReturnEditEnd> editSalesReturn(QWidget *context, js::Value pharmacyId, js::Record ret);

} // namespace vamlor::ui
