/*
 * Turns blocks into lists of positioned pieces, one list per page, and replays those lists onto a
 * painter. The constructor does the measuring: a Flow cursor moves down the page while the place
 * overload for each block adds pieces at the cursor and advances it. Painting only reads the
 * finished pieces through a matching set of paint overloads, so a page can be drawn again on
 * another device without new line breaks. Pieces are painted in the order they were added, so a
 * background has to be added before the text that lies on it.
 */
#include "ui/print/print_layout.h"

#include "ui/print/pdf_text.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace vamlor::ui {

namespace {

// Lines firstLine to lastLine, both included, of one paragraph. A paragraph split over pages
// becomes several pieces that share one layout, each with its own origin.
struct TextPiece
{
    std::shared_ptr<const QTextLayout> layout;
    int firstLine = 0;
    int lastLine = 0;
    QPointF origin; // where the layout's (0, 0) lands on the page
    QRgb color = 0xFF000000;
};

// The line is the centre of the stroke. Dash and gap are in points, and a dash of 0 means solid.
struct LinePiece
{
    QLineF line;
    double thickness = 1;
    QRgb color = 0xFF000000;
    double dash = 0;
    double gap = 0;
};

// Serves as a background or as a cell frame: a fill with zero alpha and a border width of 0 are
// each left unpainted.
struct BoxPiece
{
    QRectF rect;
    QRgb fill = 0;
    double borderWidth = 0;
    QRgb borderColor = 0xFF000000;
};

struct ImagePiece
{
    QRectF rect;
    QImage image;
};

// Absorbs rounding in summed heights, so a block that exactly fills the page is not pushed to the
// next one.
constexpr double kEpsilon = 1e-6;

// Text is measured against a 72 dpi device so that a font's point size is
// its size in layout units.
const QPaintDevice *pointDevice()
{
    // Built once and kept for the process. 72 / 0.0254 is about 2834.6 and rounds to 2835 dots per
    // metre, which reads back as 72 dpi.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(qRound(72 / 0.0254));
        image.setDotsPerMeterY(qRound(72 / 0.0254));
        return image;
    }();
    return &device;
}

// A bare QTextLayout takes left and right literally, whatever the text's
// direction, so the reading start is resolved here.
Qt::Alignment alignmentOf(PrintAlign align, bool leftToRight)
{
    switch (align) {
    case PrintAlign::start:
        return leftToRight ? Qt::AlignLeft : Qt::AlignRight;
    case PrintAlign::center:
        return Qt::AlignHCenter;
    case PrintAlign::end:
        return leftToRight ? Qt::AlignRight : Qt::AlignLeft;
    case PrintAlign::left:
        return Qt::AlignLeft;
    case PrintAlign::right:
        return Qt::AlignRight;
    }
    return Qt::AlignRight;
}

std::shared_ptr<QTextLayout> layOutText(QString text, const QFont &font, PrintAlign align, bool leftToRight,
                                        double width, double lineSpacing)
{
    // QTextLayout does not break at a newline character, but it does at the Unicode line
    // separator.
    text.replace(u'\n', QChar::LineSeparator);
    auto layout = std::make_shared<QTextLayout>(text, font, pointDevice());
    QTextOption option(alignmentOf(align, leftToRight) | Qt::AlignAbsolute);
    option.setTextDirection(leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    // A word wider than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout, since the lines are drawn later and possibly more
    // than once.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // The width has to be set before the height is read, because it decides which text the
        // line holds. Padding wider than a table column would make it negative, hence the clamp.
        line.setLineWidth(std::max(0.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height() + lineSpacing;
    }
    layout->endLayout();
    return layout;
}

// Measured to the bottom of the last line, so the spacing after it is not counted: three 15-point
// lines with spacing 3 start at 0, 18 and 36 and give 51, not 54.
double textHeight(const QTextLayout &layout)
{
    if (layout.lineCount() == 0)
        return 0;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return last.y() + last.height();
}

QFont sized(const QFont &font, double points)
{
    QFont f = font;
    f.setPointSizeF(points);
    return f;
}

} // namespace

// The header only declares this type, so code that creates or destroys the page vectors has to
// stand below this point.
struct PrintLayout::Piece
{
    std::variant<TextPiece, LinePiece, BoxPiece, ImagePiece> value;
};

namespace {

// The cursor that walks down the pages while blocks are placed.
class Flow
{
public:
    // A continuous format gets an infinite bottom, so no height ever forces a break. The first
    // page exists from the start, which keeps pages_.back() valid and gives an empty document one
    // page.
    explicit Flow(const PageFormat &format)
        : format_(format), top_(format.marginTop),
          bottom_(format.continuous() ? std::numeric_limits<double>::infinity() : format.height - format.marginBottom),
          y_(top_)
    {
        pages_.emplace_back();
    }

    double y() const { return y_; }
    void advance(double height) { y_ += height; }
    double left() const { return format_.marginLeft; }
    double width() const { return format_.contentWidth(); }
    bool fits(double height) const { return y_ + height <= bottom_ + kEpsilon; }
    bool atTop() const { return y_ <= top_ + kEpsilon; }
    void newPage()
    {
        pages_.emplace_back();
        y_ = top_;
    }
    // Starts a new page unless the height fits here or nothing stands on
    // this page yet (a block taller than a page goes on a page of its own).
    void ensure(double height)
    {
        // With the bottom at 800 and the cursor at 790, a height of 30 goes to the next page. A
        // block too tall for any page stays at the top, and the clip in paintPage cuts it off.
        if (!fits(height) && !atTop())
            newPage();
    }
    // Adds to the current page without moving the cursor; callers break the page before adding and
    // advance afterwards.
    template<typename T>
    void add(T piece)
    {
        pages_.back().push_back(PrintLayout::Piece{std::move(piece)});
    }
    double contentBottom() const { return y_; }
    // Moves the pages out, so the flow must not be used for placing after this call.
    std::vector<std::vector<PrintLayout::Piece>> takePages() { return std::move(pages_); }

private:
    PageFormat format_;
    double top_;
    double bottom_;
    double y_;
    std::vector<std::vector<PrintLayout::Piece>> pages_;
};

// Places the lines of a laid-out paragraph from the cursor down, breaking
// between lines where the page ends.
void placeLines(Flow &flow, const std::shared_ptr<QTextLayout> &layout, double x, QRgb color)
{
    const int count = layout->lineCount();
    int first = 0;
    // The cursor stays at the top of the current segment throughout the loop; only newPage and the
    // final advance move it.
    double segmentTop = flow.y();
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout->lineAt(i);
        const double lineTop = segmentTop + (line.y() - layout->lineAt(first).y());
        const double needed = lineTop + line.height() - flow.y();
        // A line already at the top of a page stays there even if it is too tall, since a further
        // page would offer no more room.
        if (!flow.fits(needed) && (i > first || !flow.atTop())) {
            if (i > first)
                flow.add(TextPiece{layout, first, i - 1, QPointF(x, segmentTop - layout->lineAt(first).y()), color});
            flow.newPage();
            first = i;
            segmentTop = flow.y();
        }
    }
    if (count == 0)
        return;
    flow.add(TextPiece{layout, first, count - 1, QPointF(x, segmentTop - layout->lineAt(first).y()), color});
    const QTextLine last = layout->lineAt(count - 1);
    flow.advance(segmentTop + (last.y() + last.height() - layout->lineAt(first).y()) - flow.y());
}

void place(Flow &flow, const PrintTheme &theme, const PrintText &block)
{
    const QFont font = sized(block.bold ? theme.bold : theme.base, block.size);
    auto layout = layOutText(block.text, font, block.align, block.leftToRight, flow.width(), block.lineSpacing);
    const double firstLine = layout->lineCount() > 0 ? layout->lineAt(0).height() : 0;
    // Asks for room for the margin, padding and first line together, so that the rule is not left
    // on one page with its text on the next. Later lines may break freely.
    flow.ensure(block.marginTop + block.paddingTop + firstLine);
    flow.advance(block.marginTop);
    if (block.topRule.thickness > 0) {
        // Half the thickness down puts the stroke's upper edge on the cursor: at 100 with
        // thickness 2 it covers 100 to 102. The rule adds no height; paddingTop alone sets the
        // distance to the text.
        const double y = flow.y() + block.topRule.thickness / 2;
        flow.add(LinePiece{QLineF(flow.left(), y, flow.left() + flow.width(), y), block.topRule.thickness,
                           block.topRule.color, block.topRule.dash, block.topRule.gap});
    }
    flow.advance(block.paddingTop);
    placeLines(flow, layout, flow.left(), block.color);
    flow.advance(block.paddingBottom + block.marginBottom);
}

void place(Flow &flow, const PrintTheme &, const PrintSpace &block)
{
    // Space that does not fit ends the page; it is not carried over.
    if (!flow.fits(block.height))
        flow.newPage();
    else
        flow.advance(block.height);
}

void place(Flow &flow, const PrintTheme &, const PrintDivider &block)
{
    // The spacing counts towards the fit, so the default divider needs 4 + 0.5 + 4 = 8.5 points
    // and has its centre 4.25 below the cursor.
    flow.ensure(block.spaceAbove + block.thickness + block.spaceBelow);
    const double y = flow.y() + block.spaceAbove + block.thickness / 2;
    flow.add(LinePiece{QLineF(flow.left(), y, flow.left() + flow.width(), y), block.thickness, block.color, 0, 0});
    flow.advance(block.spaceAbove + block.thickness + block.spaceBelow);
}

void place(Flow &flow, const PrintTheme &, const PrintImage &block)
{
    flow.ensure(block.marginTop + block.height + block.marginBottom);
    flow.advance(block.marginTop);
    // Centred unless one of the cases below applies. An image has no direction of its own, so
    // start is the right edge and end the left.
    double x = flow.left() + (flow.width() - block.width) / 2;
    if (block.align == PrintAlign::start || block.align == PrintAlign::right)
        x = flow.left() + flow.width() - block.width;
    else if (block.align == PrintAlign::end || block.align == PrintAlign::left)
        x = flow.left();
    flow.add(ImagePiece{QRectF(x, flow.y(), block.width, block.height), block.image});
    flow.advance(block.height + block.marginBottom);
}

// A measured cell not yet tied to a height on the page, so that a row can be measured before its
// page is chosen and header cells can be drawn again.
struct Cell
{
    std::shared_ptr<QTextLayout> layout;
    double x = 0;     // left edge of the cell
    double width = 0; // cell width, padding included
};

void place(Flow &flow, const PrintTheme &theme, const PrintTable &block)
{
    qsizetype columnCount = block.columns.size();
    // Without column definitions the header counts as a row when looking for the widest one.
    if (columnCount == 0) {
        columnCount = block.header.size();
        for (const QStringList &row : block.rows)
            columnCount = std::max(columnCount, row.size());
    }
    // A table without columns places nothing, its margins included.
    if (columnCount == 0)
        return;

    QList<double> flexes;
    // A negative flex counts as 0, and columns without a definition share equally with 1 each.
    for (qsizetype c = 0; c < columnCount; ++c)
        flexes.append(c < block.columns.size() ? std::max(0.0, block.columns[c].flex) : 1.0);
    double totalFlex = 0;
    for (const double f : flexes)
        totalFlex += f;
    // Avoids dividing by zero when no column has a positive flex; the columns then get width 0.
    if (totalFlex <= 0)
        totalFlex = 1;

    // The first column stands at the right edge: pages read right to left.
    QList<double> xs;
    QList<double> widths;
    // Cells are laid from the right edge inwards. With left 20, width 400 and flexes 2, 1, 1, the
    // widths are 200, 100, 100 and the left edges 220, 120, 20.
    double right = flow.left() + flow.width();
    for (qsizetype c = 0; c < columnCount; ++c) {
        const double w = flow.width() * flexes[c] / totalFlex;
        xs.append(right - w);
        widths.append(w);
        right -= w;
    }

    // Only measures and leaves the flow untouched. The tallest cell sets the row: 15 points of
    // text with padding 2 above and below gives 19.
    auto makeRow = [&](const QStringList &texts, bool bold, double &height) {
        QList<Cell> cells;
        double tallest = 0;
        for (qsizetype c = 0; c < columnCount; ++c) {
            const PrintColumn column = c < block.columns.size() ? block.columns[c] : PrintColumn{};
            const QFont font = sized(bold ? theme.bold : theme.base, block.size);
            // A row shorter than the table gets empty cells, so its borders are still drawn; texts
            // beyond the last column are dropped.
            auto layout = layOutText(c < texts.size() ? texts[c] : QString(), font, column.align, column.leftToRight,
                                     widths[c] - block.paddingLeft - block.paddingRight, 0);
            tallest = std::max(tallest, textHeight(*layout));
            cells.append({layout, xs[c], widths[c]});
        }
        height = block.paddingTop + tallest + block.paddingBottom;
        return cells;
    };

    double headerHeight = 0;
    // Measured once; each repeat of the header shares these layouts.
    const QList<Cell> header = block.header.isEmpty() ? QList<Cell>() : makeRow(block.header, block.headerBold, headerHeight);

    // Draws at the cursor without checking the fit, so the caller has to settle the page first.
    auto drawRow = [&](const QList<Cell> &cells, double height, bool isHeader) {
        const double y = flow.y();
        if (isHeader && block.headerBackground != 0)
            flow.add(BoxPiece{QRectF(flow.left(), y, flow.width(), height), block.headerBackground, 0, 0});
        for (const Cell &cell : cells) {
            flow.add(TextPiece{cell.layout, 0, cell.layout->lineCount() - 1,
                               QPointF(cell.x + block.paddingLeft, y + block.paddingTop), 0xFF000000});
            if (block.borderWidth > 0)
                flow.add(BoxPiece{QRectF(cell.x, y, cell.width, height), 0, block.borderWidth, block.borderColor});
        }
        flow.advance(height);
    };

    flow.advance(block.marginTop);
    if (!header.isEmpty()) {
        flow.ensure(headerHeight);
        drawRow(header, headerHeight, true);
    }
    for (const QStringList &texts : block.rows) {
        double height = 0;
        // The height has to be known before the page is chosen, because a row moves as a whole.
        const QList<Cell> row = makeRow(texts, false, height);
        if (!flow.fits(height) && !flow.atTop()) {
            flow.newPage();
            if (!header.isEmpty())
                drawRow(header, headerHeight, true);
        }
        drawRow(row, height, false);
    }
    flow.advance(block.marginBottom);
}

void paint(QPainter &painter, const TextPiece &piece)
{
    // A layout without lines gives the range 0 to -1, which ends here.
    if (piece.lastLine < piece.firstLine)
        return;
    const QColor color = QColor::fromRgba(piece.color);
    // Only a PDF needs the extra text layer; other devices get the line drawn directly.
    const bool pdf = paintsPdf(painter);
    painter.setPen(color);
    for (int i = piece.firstLine; i <= piece.lastLine; ++i) {
        if (pdf)
            drawSearchableLine(painter, *piece.layout, piece.layout->lineAt(i), piece.origin, color);
        else
            piece.layout->lineAt(i).draw(&painter, piece.origin);
    }
}

void paint(QPainter &painter, const LinePiece &piece)
{
    QPen pen(QColor::fromRgba(piece.color), piece.thickness);
    // Qt's default square cap would lengthen the line by half its thickness at both ends, past the
    // content width.
    pen.setCapStyle(Qt::FlatCap);
    if (piece.dash > 0) {
        // Qt measures dash patterns in pen widths.
        pen.setDashPattern({piece.dash / piece.thickness, std::max(piece.gap, kEpsilon) / piece.thickness});
    }
    painter.setPen(pen);
    painter.drawLine(piece.line);
}

void paint(QPainter &painter, const BoxPiece &piece)
{
    // Fill before border, so that the frame stays visible on top.
    if (qAlpha(piece.fill) != 0)
        painter.fillRect(piece.rect, QColor::fromRgba(piece.fill));
    if (piece.borderWidth > 0) {
        painter.setPen(QPen(QColor::fromRgba(piece.borderColor), piece.borderWidth));
        // drawRect also fills with the current brush, which would cover text added before this
        // frame.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(piece.rect);
    }
}

void paint(QPainter &painter, const ImagePiece &piece)
{
    painter.drawImage(piece.rect, piece.image);
}

} // namespace

PrintLayout::PrintLayout(const PageFormat &format, const PrintTheme &theme, const QList<PrintBlock> &blocks)
    : format_(format)
{
    // A continuous format has no fixed height to check, only its width.
    if (format.width <= 0 || format.contentWidth() <= 0 || (!format.continuous() && format.contentHeight() <= 0))
        throw std::invalid_argument("the page format leaves no room for content");
    Flow flow(format);
    // The overload is picked by the block's type; a new alternative in PrintBlock does not compile
    // until it has a place function.
    for (const PrintBlock &block : blocks)
        std::visit([&](const auto &b) { place(flow, theme, b); }, block);
    // A roll ends below its content: a cursor at 500 with a bottom margin of 10 gives a page 510
    // high.
    pageHeight_ = format.continuous() ? flow.contentBottom() + format.marginBottom : format.height;
    pages_ = flow.takePages();
}

// Defaulted here rather than in the header, because destroying the vectors needs the complete
// Piece.
PrintLayout::~PrintLayout() = default;

int PrintLayout::pageCount() const
{
    return int(pages_.size());
}

QSizeF PrintLayout::pageSize() const
{
    return QSizeF(format_.width, pageHeight_);
}

void PrintLayout::paintPage(QPainter &painter, int page) const
{
    // A page number out of range draws nothing and reports no error.
    if (page < 0 || page >= pageCount())
        return;
    // One painter serves all pages, so the clip, pen and brush set for this page are undone at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRectF(QPointF(0, 0), pageSize()));
    for (const Piece &piece : pages_[size_t(page)])
        std::visit([&](const auto &p) { paint(painter, p); }, piece.value);
    painter.restore();
}

QByteArray PrintLayout::toPdf(const QString &title) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The writer goes out of scope before the bytes are returned, and the painter, declared after
    // it, is destroyed first even when an exception leaves the block.
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // One device unit per point: the layout's own unit.
        writer.setResolution(72);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Vamlor"));
        // Margins are zero because the layout's coordinates already include the format's own;
        // others here would shift the content.
        writer.setPageLayout(QPageLayout(QPageSize(pageSize(), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("the PDF document could not be started");
        // Starting the painter opens the first page, so newPage is called only between pages.
        for (int i = 0; i < pageCount(); ++i) {
            if (i > 0)
                writer.newPage();
            paintPage(painter, i);
        }
        painter.end();
    }
    return bytes;
}

} // namespace vamlor::ui
