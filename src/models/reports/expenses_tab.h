/*
 * Declares the builder that makes the expenses tab from the books and the period's ready totals.
 */
#pragma once

#include "models/reports/report_blocks.h"
#include "models/reports/report_context.h"

namespace vamlor::acc {
class AccountingDB;
}

namespace vamlor::models::reports {

ReportTab buildExpensesTab(const acc::AccountingDB &books, const ReportContext &ctx, const PeriodTotals &totals);

} // namespace vamlor::models::reports
