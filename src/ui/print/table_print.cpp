/*
 * Turns a TablePrint description into a list of print blocks and passes them, through a builder
 * callback, to printDocument. The blocks run from title to pairs, main table and notes; both pair
 * lists go through the same helper, which lays them out as a borderless two-column table. Page
 * size and margin come from a separate function, so the blocks do not depend on the orientation.
 */
#include "ui/print/table_print.h"

#include "ui/print/print_document.h"

#include "core/js/bidi_text.h"

namespace vamlor::ui {

namespace {

constexpr double kA4Width = 595.28;
constexpr double kA4Height = 841.89;
constexpr double kMargin = 56.69; // 2 cm

// Label-value pairs two to a row, each half of the width; an odd last pair
// leaves the other half empty.
PrintTable pairTable(const QList<QPair<QString, QString>> &pairs, double size)
{
    PrintTable t;
    t.columns = {PrintColumn{}, PrintColumn{}};
    t.size = size;
    t.paddingLeft = t.paddingRight = 3; // 6 pt between the halves
    t.paddingTop = 0;
    t.paddingBottom = 4;
    // Each step consumes two pairs. Three pairs give two rows: the first holds pairs 0 and 1, the
    // second holds pair 2 and an empty string, so every row has a cell for both columns.
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        // Values in their own direction: a date, a figure or a Latin name
        // keeps its order inside the right-to-left line.
        QStringList row{pairs.at(i).first + QStringLiteral(": ") + js::isolate(pairs.at(i).second)};
        row.append(i + 1 < pairs.size()
                       ? pairs.at(i + 1).first + QStringLiteral(": ") + js::isolate(pairs.at(i + 1).second)
                       : QString());
        t.rows.append(row);
    }
    return t;
}

} // namespace

PageFormat tablePrintFormat(bool landscape)
{
    // Landscape only swaps the sides, 841.89 wide by 595.28 high; the margin is the same either
    // way.
    PageFormat f = landscape ? PageFormat{kA4Height, kA4Width} : PageFormat{kA4Width, kA4Height};
    return f.withMargin(kMargin);
}

QList<PrintBlock> tablePrintBlocks(const TablePrint &doc)
{
    QList<PrintBlock> blocks;
    PrintText title;
    title.text = doc.title;
    title.size = doc.titleSize;
    title.bold = true;
    title.marginBottom = 10;
    blocks.append(title);
    // The pairs and the gap after them are added together, so without pairs the table follows the
    // title's own 10 pt margin with no extra space. The notes below do the same with their gap in
    // front.
    if (!doc.pairs.isEmpty()) {
        blocks.append(pairTable(doc.pairs, doc.pairSize));
        blocks.append(PrintSpace{8});
    }

    PrintTable table;
    for (const TablePrint::Column &c : doc.columns) {
        PrintColumn column;
        column.flex = c.flex;
        if (c.numeric) {
            column.align = PrintAlign::left;
            column.leftToRight = true;
        }
        table.columns.append(column);
        table.header.append(c.label);
    }
    table.rows = doc.rows;
    table.size = doc.tableSize;
    table.headerBold = true;
    table.headerBackground = 0xFFEEEEEE;
    table.paddingLeft = table.paddingRight = 6;
    table.paddingTop = table.paddingBottom = 3;
    table.borderWidth = 0.5;
    table.borderColor = 0xFF9E9E9E;
    blocks.append(table);

    if (!doc.notes.isEmpty()) {
        blocks.append(PrintSpace{8});
        blocks.append(pairTable(doc.notes, doc.pairSize));
    }
    return blocks;
}

QCoro::Task<> printTable(TablePrint doc)
{
    // Title and format are read before the document is moved into the builder; read afterwards,
    // they would come from a moved-from object.
    const QString title = doc.title;
    const PageFormat format = tablePrintFormat(doc.landscape);
    // The lambda owns the document, so the blocks can be built after the caller's copy is gone,
    // and each call makes a fresh list.
    PageBuilder builder = [doc = std::move(doc)](const PrintContext &) { return tablePrintBlocks(doc); };
    co_await printDocument(title, format, std::move(builder));
}

} // namespace vamlor::ui
