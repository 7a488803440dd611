#pragma once

#include "models/reports/report_blocks.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The CSV file of a report tab: each table's title, its rows and a blank
// line, every field trimmed and quoted. Text columns are defused against
// spreadsheet formulas (a leading apostrophe before =, +, -, @, tab or
// carriage return); numeric columns hold the program's own figures and are
// written as they are.
namespace vamlor::models::reports {

// The rows of one table as texts: the header when shown, the rows (or the
// empty text alone), the foot. A badge cell gives its label.
QList<QStringList> csvRows(const ReportTable &table);
// The same rows as quoted fields, each by its column's kind.
QList<QStringList> csvFields(const ReportTable &table);
// The file's bytes (byte-order mark, UTF-8, lines joined by "\n") of the
// tables whose rows are not empty; empty when none is left.
QByteArray reportCsv(const QList<ReportTable> &tables);
// "تقرير-" + print title + "-" + yyyy-MM-dd + ".csv".
QString reportCsvName(const QString &printTitle, const QDate &today);

} // namespace vamlor::models::reports
