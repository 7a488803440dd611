#pragma once

#include "models/reports/report_context.h"

namespace vamlor::acc {
class AccountingDB;
}

namespace vamlor::models::reports {

// The period's totals as the store computes them over the context's range
// (sales, returns, cost of goods, gross profit, expenses, net profit) and the
// number of sales in range.
PeriodTotals readPeriodTotals(const acc::AccountingDB &books, const ReportContext &ctx);

} // namespace vamlor::models::reports
