/*
 * Flattens report tables into rows of text, then into quoted CSV fields, then into one file. Both
 * row exports go through rowsOf, so they hold the same rows in the same order, and only the field
 * export uses the numeric flags.
 */
#include "models/reports/report_csv.h"

#include "core/format/csv_writer.h"
#include "core/js/js_values.h"

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;

namespace {

QString cellText(const ReportCell &c)
{
    return c.isBadge() ? c.badgeLabel() : c.text;
}

// Each row with the numeric flag of the column its cell starts in.
struct Row
{
    QStringList texts;
    // Grows in step with texts, so one index reads both.
    QList<bool> numeric;
};

Row rowOf(const QList<ReportCell> &cells, const ReportTable &t)
{
    Row r;
    int column = 0;
    for (const ReportCell &c : cells) {
        r.texts.append(cellText(c));
        r.numeric.append(column < t.columns.size() && t.columns.at(column).numeric);
        // After a first cell spanning 3, the next cell is judged by column 3, not column 1. A span
        // below 1 still moves on by one column.
        column += std::max(1, c.span);
    }
    return r;
}

QList<Row> rowsOf(const ReportTable &t)
{
    QList<Row> out;
    if (t.showHeader) {
        Row header;
        for (const KvColumn &c : t.columns) {
            header.texts.append(c.label);
            header.numeric.append(false);
        }
        out.append(header);
    }
    // An empty table gets its message as a single text cell, even when a foot follows.
    if (t.rows.isEmpty() && !t.emptyText.isEmpty())
        out.append({{t.emptyText}, {false}});
    for (const QList<ReportCell> &cells : t.rows)
        out.append(rowOf(cells, t));
    if (t.foot)
        out.append(rowOf(*t.foot, t));
    return out;
}

} // namespace

QList<QStringList> csvRows(const ReportTable &table)
{
    QList<QStringList> out;
    for (const Row &r : rowsOf(table))
        out.append(r.texts);
    return out;
}

QList<QStringList> csvFields(const ReportTable &table)
{
    QList<QStringList> out;
    for (const Row &r : rowsOf(table)) {
        QStringList fields;
        for (qsizetype i = 0; i < r.texts.size(); ++i) {
            const QString text = js::jsTrim(r.texts.at(i));
            fields.append(r.numeric.at(i) ? format::csv::figureField(text) : format::csv::textField(text));
        }
        out.append(fields);
    }
    return out;
}

QByteArray reportCsv(const QList<ReportTable> &tables)
{
    QStringList lines;
    for (const ReportTable &t : tables) {
        const QList<QStringList> rows = csvFields(t);
        // A table with no header, rows, empty text or foot is left out together with its title.
        if (rows.isEmpty())
            continue;
        lines.append(format::csv::textField(js::jsTrim(t.title)));
        for (const QStringList &fields : rows)
            lines.append(format::csv::line(fields));
        // Every written table ends in an empty line, the last one too.
        lines.append(QString());
    }
    if (lines.isEmpty())
        return {};
    return format::csv::fileBytes(lines.join(u'\n'));
}

QString reportCsvName(const QString &printTitle, const QDate &today)
{
    return u"تقرير-"_s + printTitle + u'-' + today.toString(Qt::ISODate) + u".csv"_s;
}

} // namespace vamlor::models::reports
