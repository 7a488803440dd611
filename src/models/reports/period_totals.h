#pragma once

#include "models/reports/report_context.h"

namespace vamlor::acc {
class AccountingDB;
}

namespace vamlor::models::reports {

// The period's totals as the store computes them over the context's range
// (sales, returns, cost of goods, gross profit, expenses, net profit) and the
// number of sales in range.
// The store's totals over a range ({"from", "to"} or undefined), non-finite
// sums as 0; no invoice count.
PeriodTotals readStoreTotals(const acc::AccountingDB &books, const js::Value &pharmacyId, const js::Value &range);
PeriodTotals readPeriodTotals(const acc::AccountingDB &books, const ReportContext &ctx);

} // namespace vamlor::models::reports
