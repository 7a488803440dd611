/*
 * Turns report tables into print blocks and hands them to the printer. The title comes first, then
 * for each table its name and a grid of plain strings, with fixed gaps between. Rows are flattened
 * so that a cell's position in the list matches its column.
 */
#include "ui/screens/reports/report_print.h"

#include "ui/print/print_document.h"
#include "ui/print/table_print.h"

namespace vamlor::ui {

namespace rep = models::reports;

namespace {

QString printedText(const rep::ReportCell &c)
{
    return c.isBadge() ? c.badgeLabel() : c.text;
}

// A cell with span 3 gives its text and two empty strings, so the next cell lands in the fourth
// column. Nothing here pads a row whose spans add up to less than the table's columns.
QStringList printedRow(const QList<rep::ReportCell> &cells)
{
    QStringList row;
    for (const rep::ReportCell &c : cells) {
        row.append(printedText(c));
        // A spanning cell leaves its other columns empty.
        for (int i = 1; i < c.span; ++i)
            row.append(QString());
    }
    return row;
}

PrintTable printTableOf(const rep::ReportTable &t)
{
    PrintTable table;
    for (const models::KvColumn &c : t.columns) {
        // A fixed width of 120 becomes flex 2.0, while a flexible column of flex 1 becomes 3.0, as
        // much as a fixed width of 180.
        PrintColumn column;
        // Fixed widths in units of 60; a flexible column takes about what a
        // page leaves it on screen.
        column.flex = c.width ? *c.width / 60.0 : 3.0 * c.flex;
        if (c.numeric) {
            column.align = PrintAlign::left;
            column.leftToRight = true;
        }
        table.columns.append(column);
        if (t.showHeader)
            table.header.append(c.label);
    }
    table.size = 8;
    table.headerBold = true;
    table.headerBackground = 0xFFEEEEEE;
    table.paddingLeft = table.paddingRight = 4;
    table.paddingTop = table.paddingBottom = 2;
    table.borderWidth = 0.5;
    table.borderColor = 0xFF9E9E9E;
    if (t.rows.isEmpty() && !t.emptyText.isEmpty()) {
        // The empty text takes the first column and the rest are padded: with four columns, three
        // empty strings follow it.
        QStringList row{t.emptyText};
        while (row.size() < t.columns.size())
            row.append(QString());
        table.rows.append(row);
    }
    for (const QList<rep::ReportCell> &cells : t.rows)
        table.rows.append(printedRow(cells));
    // The foot is added last, also when the table has no rows.
    if (t.foot)
        table.rows.append(printedRow(*t.foot));
    return table;
}

} // namespace

QList<PrintBlock> reportPrintBlocks(const QString &title, const QList<rep::ReportTable> &tables)
{
    QList<PrintBlock> blocks;
    PrintText head;
    head.text = title;
    head.size = 15;
    head.bold = true;
    blocks.append(head);
    blocks.append(PrintSpace{8});
    for (const rep::ReportTable &t : tables) {
        PrintText name;
        // Keeps what stands before the first line break: "Sales\nMay" prints as "Sales".
        name.text = t.title.section(u'\n', 0, 0);
        name.size = 11;
        name.bold = true;
        blocks.append(name);
        blocks.append(PrintSpace{3});
        blocks.append(printTableOf(t));
        blocks.append(PrintSpace{10});
    }
    return blocks;
}

// The parameters are taken by value because a coroutine may outlive the caller's variables; copies
// live in its own frame.
QCoro::Task<> printReport(QString title, QList<rep::ReportTable> tables)
{
    // The blocks are made once, here, and each call of the builder returns a copy of them.
    PageBuilder builder = [blocks = reportPrintBlocks(title, tables)](const PrintContext &) { return blocks; };
    QCoro::Task<> job = printDocument(title, tablePrintFormat(false), std::move(builder));
    co_await job;
}

} // namespace vamlor::ui
