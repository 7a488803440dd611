#pragma once

#include "core/js/value.h"
#include "models/journal/expenses_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace vamlor::ui {

// "تعديل مصروف": the expense's category, day, amount and note; saving
// rewrites the expense and its journal entry. True when it was saved.
QCoro::Task<bool> editExpenseDialog(QPointer<QWidget> context, models::ExpensesModel model, js::Value id);

} // namespace vamlor::ui
