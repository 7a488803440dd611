#pragma once

#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <variant>

// The content blocks a printed document is made of. A document is a list of
// blocks flowed from the top of the first page; sizes are PDF points. Pages
// are right to left: "start" is the right edge unless a block says otherwise.
namespace vamlor::ui {

enum class PrintAlign {
    start,  // the reading start: right in right-to-left text
    center,
    end,
    left,   // the left edge whatever the direction
    right,
};

// A line along the top edge of a text block (solid when dash is 0).
struct PrintRule
{
    double thickness = 0; // 0: no rule
    QRgb color = 0xFF000000;
    double dash = 0;
    double gap = 0;
};

// A paragraph; "\n" starts a new line. Lines wrap at the content width and a
// long paragraph continues on the next page.
struct PrintText
{
    QString text;
    double size = 12;
    bool bold = false;
    QRgb color = 0xFF000000;
    PrintAlign align = PrintAlign::start;
    bool leftToRight = false;
    double marginTop = 0;
    double marginBottom = 0;
    double paddingTop = 0;
    double paddingBottom = 0;
    double lineSpacing = 0; // extra space between two lines
    PrintRule topRule{};
};

// Empty space.
struct PrintSpace
{
    double height = 0;
};

// A horizontal line across the content width.
struct PrintDivider
{
    double thickness = 0.5;
    QRgb color = 0xFF9E9E9E;
    double spaceAbove = 4;
    double spaceBelow = 4;
};

struct PrintColumn
{
    double flex = 1; // share of the table width
    PrintAlign align = PrintAlign::start;
    bool leftToRight = false;
};

// Rows of cells; the first column stands at the reading start. A row never
// splits; on a new page the header row is repeated.
struct PrintTable
{
    QList<PrintColumn> columns; // empty: equal columns, as many as the widest row
    QStringList header;         // empty: no header row
    QList<QStringList> rows;
    double size = 12;
    bool headerBold = true;
    QRgb headerBackground = 0; // 0: none
    double paddingLeft = 4;
    double paddingRight = 4;
    double paddingTop = 2;
    double paddingBottom = 2;
    double borderWidth = 0; // 0: no borders
    QRgb borderColor = 0xFF000000;
    double marginTop = 0;
    double marginBottom = 0;
};

// A picture (a QR code, a logo) drawn at the given size.
struct PrintImage
{
    QImage image;
    double width = 0;
    double height = 0;
    PrintAlign align = PrintAlign::center;
    double marginTop = 0;
    double marginBottom = 0;
};

using PrintBlock = std::variant<PrintText, PrintSpace, PrintDivider, PrintTable, PrintImage>;

} // namespace vamlor::ui
