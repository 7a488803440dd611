#pragma once

#include "models/reports/report_context.h"

namespace vamlor::acc {
class AccountingDB;
}

namespace vamlor::models::reports {

// The period's totals as the store computes them over a range ({"from",
// "to"} or undefined) in one pass: sales, returns, cost of goods, gross
// profit, expenses, net profit (non-finite sums as 0) and the number of sales
// in range.
PeriodTotals readStoreTotals(const acc::AccountingDB &books, const js::Value &pharmacyId, const js::Value &range);
// The same over the context's range.
PeriodTotals readPeriodTotals(const acc::AccountingDB &books, const ReportContext &ctx);

} // namespace vamlor::models::reports
