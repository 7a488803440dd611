#pragma once

#include "models/reports/report_blocks.h"
#include "ui/print/print_block.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace vamlor::ui {

// A report tab on paper: its print title, then each table under the first
// line of its title (header, rows or the empty text, foot), A4 with 2 cm
// margins. A tab without tables prints its title alone.
QList<PrintBlock> reportPrintBlocks(const QString &title, const QList<models::reports::ReportTable> &tables);
QCoro::Task<> printReport(QString title, QList<models::reports::ReportTable> tables);

} // namespace vamlor::ui
