#pragma once

#include "models/reports/report_context.h"

namespace vamlor::acc {
class AccountingDB;
}

namespace vamlor::models::reports {

class ReportDaySums;

// The period's totals as the store computes them over a range ({"from",
// "to"} or undefined) in one pass: sales, returns, cost of goods, gross
// profit, expenses, net profit (non-finite sums as 0) and the number of sales
// in range. With day sums of the same books, added up from them.
PeriodTotals readStoreTotals(const acc::AccountingDB &books, const js::Value &pharmacyId, const js::Value &range,
                             const ReportDaySums *daySums = nullptr);
// The same over the context's range, with its day sums.
PeriodTotals readPeriodTotals(const acc::AccountingDB &books, const ReportContext &ctx);

} // namespace vamlor::models::reports
