#include "models/reports/period_totals.h"

#include "acc/journal_book.h"
#include "acc/sales_book.h"
#include "acc/views/sale_view.h"
#include "acc/books_copy.h"
#include "models/reports/report_reads.h"

namespace vamlor::models::reports {

PeriodTotals readStoreTotals(const acc::AccountingDB &books, const js::Value &pid, const js::Value &range)
{
    const acc::JournalBook &journal = acc::journalOf(books);
    PeriodTotals t;
    t.sales = finiteOr0(journal.totalSales(pid, range));
    t.salesReturns = finiteOr0(journal.totalSalesReturns(pid, range));
    t.cogs = finiteOr0(journal.totalCOGS(pid, range));
    t.expenses = finiteOr0(journal.totalExpenses(pid, range));
    // The store's grossProfit and netProfit are these differences; taking
    // them from the sums read above spares three more walks of the sales.
    t.grossProfit = t.sales - t.salesReturns - t.cogs;
    t.netProfit = t.grossProfit - t.expenses;
    return t;
}

PeriodTotals readPeriodTotals(const acc::AccountingDB &books, const ReportContext &ctx)
{
    const js::Value &pid = ctx.pharmacyId;
    PeriodTotals t = readStoreTotals(books, pid, ctx.range.storeRange());
    for (const js::Value &v : acc::salesOf(books).getSales(pid))
        if (ctx.range.contains(acc::SaleView(v.toMap()).date()))
            ++t.invoiceCount;
    return t;
}

} // namespace vamlor::models::reports
