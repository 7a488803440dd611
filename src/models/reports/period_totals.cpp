/*
 * Computes a period's totals from ready day sums when there are some, otherwise from one pass over
 * the journal. Both ways fill the same sums, so the profits are derived in one place.
 */
#include "models/reports/period_totals.h"

#include "acc/journal_book.h"
#include "acc/books_copy.h"
#include "models/reports/report_day_sums.h"
#include "models/reports/report_reads.h"

namespace vamlor::models::reports {

PeriodTotals readStoreTotals(const acc::AccountingDB &books, const js::Value &pid, const js::Value &range,
                             const ReportDaySums *daySums)
{
    acc::JournalBook::PeriodSums sums;
    if (daySums) {
        const ReportDaySums::Sums days = daySums->within(range);
        sums.sales = days.sales;
        sums.salesReturns = days.salesReturns;
        sums.cogs = days.cogs;
        sums.saleCount = days.saleCount;
        // Expenses are asked of the journal even when the other sums come from the day sums.
        sums.expenses = acc::journalOf(books).totalExpenses(pid, range);
    } else {
        sums = acc::journalOf(books).periodSums(pid, range);
    }
    PeriodTotals t;
    // Each sum is made finite before the subtractions, so one bad sum counts as 0 instead of
    // spoiling both profits.
    t.sales = finiteOr0(sums.sales);
    t.salesReturns = finiteOr0(sums.salesReturns);
    t.cogs = finiteOr0(sums.cogs);
    t.expenses = finiteOr0(sums.expenses);
    // The store's grossProfit and netProfit are these differences.
    t.grossProfit = t.sales - t.salesReturns - t.cogs;
    t.netProfit = t.grossProfit - t.expenses;
    t.invoiceCount = int(sums.saleCount);
    return t;
}

PeriodTotals readPeriodTotals(const acc::AccountingDB &books, const ReportContext &ctx)
{
    // A context without day sums passes null here, which selects the journal pass.
    return readStoreTotals(books, ctx.pharmacyId, ctx.range.storeRange(), ctx.daySums.get());
}

} // namespace vamlor::models::reports
