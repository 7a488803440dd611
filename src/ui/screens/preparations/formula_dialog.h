#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace vamlor::ui {

// The formula dialog of the preparations page: a new formula or a copy of a
// stored one, its ingredient rows picked from stock, saved through the store.
// True when it saved.
QCoro::Task<bool> openFormulaDialog(QWidget *context, js::Value pharmacyId, std::optional<js::Record> formula);

} // namespace vamlor::ui
