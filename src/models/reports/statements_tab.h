#pragma once

#include "models/reports/report_blocks.h"
#include "models/reports/report_context.h"

namespace vamlor::acc {
class AccountingDB;
}

namespace vamlor::models::reports {

// "🧮 القوائم المالية": the detailed income statement, the balance sheet from
// the trial balance up to the range's end with its balance check, the profit
// in dollars at each document's own rate, the tax estimate and the links to
// the accounting pages.
ReportTab buildStatementsTab(const acc::AccountingDB &books, const ReportContext &ctx, const PeriodTotals &totals);

// The balance sheet's figures from the trial balance up to a local day
// (none: all dates).
struct BalanceSheet
{
    struct Line
    {
        QString name;
        double amount = 0; // on the account's own side
    };
    QList<Line> assets;
    QList<Line> liabilities;
    QList<Line> equity;
    double assetsTotal = 0;      // A
    double liabilitiesTotal = 0; // L
    double equityTotal = 0;      // Q
    double retainedEarnings = 0; // revenue − contra revenue − expenses, not yet closed
    double difference() const { return assetsTotal - (equityTotal + retainedEarnings + liabilitiesTotal); }
    bool balances() const;
};
BalanceSheet readBalanceSheet(const acc::AccountingDB &books, const ReportContext &ctx);

} // namespace vamlor::models::reports
