#pragma once

#include "models/reports/report_blocks.h"
#include "models/reports/report_context.h"

namespace vamlor::acc {
class AccountingDB;
}

namespace vamlor::models::reports {

ReportTab buildCustomersTab(const acc::AccountingDB &books, const ReportContext &ctx);
ReportTab buildSuppliersTab(const acc::AccountingDB &books, const ReportContext &ctx);

} // namespace vamlor::models::reports
