#pragma once

#include "ui/print/page_format.h"
#include "ui/print/print_block.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace vamlor::ui {

// A table printed on A4, right to left: a title, optional label-value pairs
// two to a row, a ruled table with a grey header row (repeated on every
// page), and optional pairs under it. Pages that print a list (a sale, the
// expiry list) describe it here and print it with printTable.
struct TablePrint
{
    struct Column
    {
        QString label;
        double flex = 1;
        // Numbers are written left to right at the left edge of the cell.
        bool numeric = false;
    };

    QString title;
    QList<QPair<QString, QString>> pairs;
    QList<Column> columns;
    QList<QStringList> rows;
    QList<QPair<QString, QString>> notes;
    bool landscape = false;
    double titleSize = 16;
    double pairSize = 12;
    double tableSize = 11;
};

// A4 (595.28 × 841.89 pt, turned for landscape) with 2 cm margins.
PageFormat tablePrintFormat(bool landscape);
// The blocks of the document, top to bottom.
QList<PrintBlock> tablePrintBlocks(const TablePrint &doc);
// Lays the document out and hands it to the print sink under its title.
QCoro::Task<> printTable(TablePrint doc);

} // namespace vamlor::ui
