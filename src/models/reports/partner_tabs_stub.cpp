// Empty tabs until the customers, suppliers, expenses and statements tabs
// are joined in.
#include "models/reports/expenses_tab.h"
#include "models/reports/parties_tabs.h"
#include "models/reports/statements_tab.h"

namespace vamlor::models::reports {

ReportTab buildCustomersTab(const acc::AccountingDB &, const ReportContext &)
{
    return {};
}

ReportTab buildSuppliersTab(const acc::AccountingDB &, const ReportContext &)
{
    return {};
}

ReportTab buildExpensesTab(const acc::AccountingDB &, const ReportContext &, const PeriodTotals &)
{
    return {};
}

ReportTab buildStatementsTab(const acc::AccountingDB &, const ReportContext &, const PeriodTotals &)
{
    return {};
}

} // namespace vamlor::models::reports
