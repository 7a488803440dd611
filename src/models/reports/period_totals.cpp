#include "models/reports/period_totals.h"

#include "acc/journal_book.h"
#include "acc/sales_book.h"
#include "acc/views/sale_view.h"
#include "models/reports/report_reads.h"

namespace vamlor::models::reports {

PeriodTotals readPeriodTotals(const acc::AccountingDB &books, const ReportContext &ctx)
{
    const acc::JournalBook &journal = journalFace(books);
    const js::Value range = ctx.range.storeRange();
    const js::Value &pid = ctx.pharmacyId;
    PeriodTotals t;
    t.sales = finiteOr0(journal.totalSales(pid, range));
    t.salesReturns = finiteOr0(journal.totalSalesReturns(pid, range));
    t.cogs = finiteOr0(journal.totalCOGS(pid, range));
    t.expenses = finiteOr0(journal.totalExpenses(pid, range));
    // The store's grossProfit and netProfit are these differences; taking
    // them from the sums read above spares three more walks of the sales.
    t.grossProfit = t.sales - t.salesReturns - t.cogs;
    t.netProfit = t.grossProfit - t.expenses;
    for (const js::Value &v : salesFace(books).getSales(pid))
        if (ctx.range.contains(acc::SaleView(v.toMap()).date()))
            ++t.invoiceCount;
    return t;
}

} // namespace vamlor::models::reports
