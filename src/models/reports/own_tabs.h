#pragma once

#include "models/reports/report_blocks.h"
#include "models/reports/report_context.h"
#include "models/reports/report_figures.h"

namespace vamlor::acc {
class AccountingDB;
}

// The tabs this page builds from the shared figures: the overview, sales and
// profit, and stock.
namespace vamlor::models::reports {

ReportTab buildOverviewTab(const ReportFigures &f, const ReportContext &ctx);
// grouping: "day", "week" or "month".
ReportTab buildSalesTab(const ReportFigures &f, const ReportContext &ctx, const QString &grouping);
ReportTab buildStockTab(const acc::AccountingDB &books, const ReportFigures &f, const ReportContext &ctx);

// The period a sale falls in by the grouping ("NaN-NaN-NaN" for an unreadable date).
QString periodKey(const js::Value &date, const QString &grouping);

// Blocks the tab builders share.
ReportBlock block(ReportTable table);
ReportBlock sectionOf(const QString &title, ReportBlocks children, std::optional<Argb> headerColor = std::nullopt);
// A section titled with the table's title holding it; the table's access key
// becomes that title.
ReportBlock tableSection(ReportTable &table, std::optional<Argb> headerColor = std::nullopt);
models::KvColumn textColumn(const QString &label, std::optional<double> width = std::nullopt);
models::KvColumn numberColumn(const QString &label, std::optional<double> width = std::nullopt);

} // namespace vamlor::models::reports
