#pragma once

#include "models/reports/report_blocks.h"
#include "models/reports/report_context.h"

namespace vamlor::acc {
class AccountingDB;
}

namespace vamlor::models::reports {

struct PartyFigures;

// "👥 العملاء": what customers owe spread over the age of their open credit
// invoices (scaled so each row adds up to the real debt), and the best
// customers of the range.
ReportTab buildCustomersTab(const acc::AccountingDB &books, const ReportContext &ctx);
// The same with every party's figures read already.
ReportTab buildCustomersTab(const acc::AccountingDB &books, const ReportContext &ctx, const PartyFigures &parties);
// "🚚 الموردون": each supplier's business and what the pharmacy owes it, and
// the suppliers bought from most in the range.
ReportTab buildSuppliersTab(const acc::AccountingDB &books, const ReportContext &ctx);
ReportTab buildSuppliersTab(const acc::AccountingDB &books, const ReportContext &ctx, const PartyFigures &parties);

} // namespace vamlor::models::reports
