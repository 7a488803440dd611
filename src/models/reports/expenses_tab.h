#pragma once

#include "models/reports/report_blocks.h"
#include "models/reports/report_context.h"

namespace vamlor::acc {
class AccountingDB;
}

namespace vamlor::models::reports {

// The expenses of the range split by category, largest amount first
// (equal amounts in first-seen order).
struct ExpenseCategory
{
    QString name;
    int count = 0;
    double amount = 0;
};
QList<ExpenseCategory> expenseCategories(const acc::AccountingDB &books, const ReportContext &ctx);

// "💸 المصروفات": the total, a daily average and the count of the range's
// expenses, and a bar per category. It has no table.
ReportTab buildExpensesTab(const acc::AccountingDB &books, const ReportContext &ctx, const PeriodTotals &totals);

} // namespace vamlor::models::reports
