#include "ui/kit/kv_grid.h"

#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace vamlor::ui {

using models::GridColumns;
using models::KvColumn;

namespace {

constexpr QRgb kHeaderText = 0xFF333333;
constexpr QRgb kHeaderTop = 0xFFF2F2F2;
constexpr QRgb kHeaderBottom = 0xFFDCDCDC;
constexpr QRgb kHeaderLine = 0xFFB9B9B9;
constexpr QRgb kCellLine = 0xFFE2E2E2;
constexpr QRgb kCellText = 0xFF222222;
constexpr QRgb kSelectedFill = 0xFFE3F2FD;
constexpr QRgb kHoverFill = 0xFFE3ECF5;
constexpr QRgb kOddFill = 0xFFFAFBFC;
constexpr QRgb kPlainFill = 0xFFFFFFFF;
constexpr QRgb kSelectedEdge = 0xFF1E88E5;
constexpr QRgb kGroupRule = 0xFFDDDDDD;

constexpr double kMinRowUnits = 31;
constexpr double kSelectedEdgeUnits = 3;
constexpr double kGroupRuleUnits = 2;

// Lines of the grid stay one device pixel wide at every scale; thinner would
// blur.
constexpr int kLinePx = 1;

double unitsOf(double pixels)
{
    return unitsFromPx(pixels);
}

// Each distinct text is measured once for the life of the program: list
// screens show the same labels and amounts again and again.
QHash<QString, double> &textWidths()
{
    static QHash<QString, double> cache;
    return cache;
}

double longestLine(const QFontMetricsF &metrics, const QString &text)
{
    if (!text.contains(u'\n'))
        return metrics.horizontalAdvance(text);
    double widest = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
    return widest;
}

// Lays the pieces of a styled cell out in width; returns the height used.
int layoutRuns(QTextLayout &layout, const KvGridCell &cell, const QFont &font, int width, bool oneLine,
               Qt::LayoutDirection direction, Qt::Alignment align)
{
    // A text layout draws "\n" as nothing: a run that starts a new line
    // would run into the one before it. The line separator has the same
    // length, so the runs' ranges stay in place.
    QString text = cell.plainText();
    text.replace(u'\n', QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(align | Qt::AlignAbsolute);
    option.setWrapMode(oneLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const KvGridCell::Run &run : cell.runList()) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = int(run.text.size());
        if (run.color.isValid())
            range.format.setForeground(run.color);
        if (run.bold)
            range.format.setFontWeight(QFont::DemiBold);
        formats.append(range);
        start += range.length;
    }
    layout.setFormats(formats);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (oneLine)
            break;
    }
    layout.endLayout();
    return int(std::ceil(y));
}

Qt::Alignment horizontalFlag(GridColumns::CellAlign align)
{
    switch (align) {
    case GridColumns::CellAlign::Center:
        return Qt::AlignHCenter;
    case GridColumns::CellAlign::Left:
        return Qt::AlignLeft;
    case GridColumns::CellAlign::Right:
        break;
    }
    return Qt::AlignRight;
}

} // namespace

// Paints the header row in the band above the viewport.
class KvGrid::Header : public QWidget
{
public:
    explicit Header(KvGrid *grid) : QWidget(grid), grid_(grid) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        grid_->paintHeader(painter, event->rect());
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            showToolTip(this, help, grid_->headerToolTipAt(help->pos()));
            return true;
        }
        return QWidget::event(event);
    }

public:
    static void showToolTip(QWidget *on, const QHelpEvent *help, const QString &text)
    {
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, on);
    }

private:
    KvGrid *grid_;
};

// The rows as the width rules read them: a text or styled cell is a text,
// unless it is wrapped to span columns.
class KvGrid::CellTexts : public GridColumns::CellSource
{
public:
    // The rows from first on: those before were measured already.
    explicit CellTexts(const QList<KvGridRow> &rows, int first = 0) : rows_(rows), first_(first) {}

    int rowCount() const override { return int(rows_.size()) - first_; }
    int cellCount(int row) const override { return int(rows_[first_ + row].size()); }
    int headRows() const override { return std::max(0, GridColumns::kHeadRows - first_); }
    std::optional<GridColumns::CellText> cellText(int row, int cell) const override
    {
        const KvGridCell &c = rows_[first_ + row][cell];
        if (c.isColSpan())
            return std::nullopt;
        if (c.kind() == KvGridCell::Kind::Text)
            return GridColumns::CellText{c.plainText(), c.style().bold};
        if (c.kind() == KvGridCell::Kind::Runs)
            return GridColumns::CellText{c.plainText(), false};
        return std::nullopt;
    }

private:
    const QList<KvGridRow> &rows_;
    int first_;
};

// Text widths in layout units, at the grid's font size.
class KvGrid::Measure : public GridColumns::TextMeasure
{
public:
    Measure(const QFont &normal, const QFont &bold, const KvGridStyle &style)
        : normal_(normal), bold_(bold), style_(style)
    {
    }

    double textMin(const QString &text, bool bold) const override
    {
        const QString key = (bold ? u"b|" : u"n|") + QString::number(style_.fontSize) + u'|' +
                            QString::number(style_.cellPaddingH) + u'|' + text;
        QHash<QString, double> &cache = textWidths();
        const auto hit = cache.constFind(key);
        if (hit != cache.cend())
            return *hit;
        QString oneLine = text;
        oneLine.replace(u'\n', u' ');
        const double width = unitsOf((bold ? bold_ : normal_).horizontalAdvance(oneLine));
        const double value = std::ceil(width) + 2 * style_.cellPaddingH + 1;
        cache.insert(key, value);
        return value;
    }

    // A flexible column's sampled rows are measured on each pass; a column
    // of repeated texts (statuses, units) is shaped once per distinct text.
    double textWidth(const QString &text, bool bold) const override
    {
        QHash<QString, double> &seen = bold ? seenBold_ : seenNormal_;
        const auto hit = seen.constFind(text);
        if (hit != seen.cend())
            return *hit;
        const double width = unitsOf(longestLine(bold ? bold_ : normal_, text));
        seen.insert(text, width);
        return width;
    }

private:
    mutable QHash<QString, double> seenNormal_;
    mutable QHash<QString, double> seenBold_;
    const QFontMetricsF normal_;
    const QFontMetricsF bold_;
    const KvGridStyle &style_;
};

KvGrid::KvGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    // The focus frame is drawn on the viewport, which the focus change itself
    // does not repaint.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (old == this || now == this)
            viewport()->update();
    });
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(palette);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    header_ = new Header(this);
    bodyFont_ = appFont(style_.fontSize);
    boldFont_ = appFont(style_.fontSize, QFont::DemiBold);
    heights_.reset(0, estimateRowPx());
}

KvGrid::~KvGrid() = default;

// ---- setters ------------------------------------------------------------

void KvGrid::setColumns(const QList<KvColumn> &columns)
{
    if (columns == columns_)
        return;
    columns_ = columns;
    columnsDirty_ = true;
    scheduleRelayout();
}

void KvGrid::setRows(QList<KvGridRow> rows)
{
    const QList<KvGridRow> old = std::move(rows_);
    rows_ = std::move(rows);
    const int count = int(rows_.size());

    // A row whose cells did not change keeps its measured height, so a page
    // that rebuilds its rows on every change does not make the list jump.
    heights_.resetKeeping(count, estimateRowPx(), [&](int row) {
        const KvGridRow &a = old[row];
        const KvGridRow &b = rows_[row];
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!a[i].sameContent(b[i]))
                return false;
        }
        return true;
    });

    // Views whose cell keeps its key stay (with their focus and caret) and
    // are brought up to date; the rest go.
    for (auto it = cellViews_.begin(); it != cellViews_.end();) {
        const int row = int(it.key() >> 32);
        const int cell = int(it.key() & 0xFFFFFFFFu);
        const bool keeps = it->widget && row < count && cell < rows_[row].size() &&
                           rows_[row][cell].kind() == KvGridCell::Kind::Widget &&
                           rows_[row][cell].widgetKey() == it->key;
        if (keeps) {
            if (const auto &bind = rows_[row][cell].binder())
                bind(it->widget);
            ++it;
        } else {
            if (it->widget) {
                it->widget->hide();
                it->widget->deleteLater();
            }
            it = cellViews_.erase(it);
        }
    }

    if (hoveredRow_ && *hoveredRow_ >= count)
        hoveredRow_.reset();
    pressedRow_ = -1;
    syncedBand_ = {-1, -1};
    columnsDirty_ = true;
    scheduleRelayout();
}

void KvGrid::appendRows(const QList<KvGridRow> &more)
{
    if (more.isEmpty())
        return;
    const int before = int(rows_.size());
    rows_.append(more);
    heights_.resetKeeping(int(rows_.size()), estimateRowPx(), [before](int row) { return row < before; });
    syncedBand_ = {-1, -1};
    // The columns are widened for the new rows alone (ensureColumns).
    scheduleRelayout();
}

void KvGrid::setShowHeader(bool show)
{
    if (show == showHeader_)
        return;
    showHeader_ = show;
    columnsDirty_ = true;
    scheduleRelayout();
}

void KvGrid::setAutoLayout(bool on)
{
    if (on == autoLayout_)
        return;
    autoLayout_ = on;
    columnsDirty_ = true;
    scheduleRelayout();
}

void KvGrid::setGroupStarts(const QSet<int> &rows)
{
    if (rows == groupStarts_)
        return;
    groupStarts_ = rows;
    viewport()->update();
}

void KvGrid::setEmptyText(const QString &text)
{
    if (text == emptyText_)
        return;
    emptyText_ = text;
    widthDirty_ = true;
    scheduleRelayout();
}

void KvGrid::setEmptyColor(const QColor &color)
{
    if (color == emptyColor_)
        return;
    emptyColor_ = color;
    viewport()->update();
}

void KvGrid::setEmptyPadding(double units)
{
    if (units == emptyPadding_)
        return;
    emptyPadding_ = units;
    widthDirty_ = true;
    scheduleRelayout();
}

void KvGrid::setFlexWidth(double units)
{
    if (units == flexWidth_)
        return;
    flexWidth_ = units;
    widthDirty_ = true;
    scheduleRelayout();
}

void KvGrid::setSelectedRow(std::optional<int> row)
{
    if (row == selectedRow_)
        return;
    const std::optional<int> old = selectedRow_;
    selectedRow_ = row;
    if (old)
        updateRow(*old);
    if (row)
        updateRow(*row);
}

void KvGrid::setOnRowTap(RowTap onTap)
{
    onRowTap_ = std::move(onTap);
    updateCursor();
}

void KvGrid::setRowBackgrounds(const QList<QColor> &colors)
{
    if (colors == rowBackgrounds_)
        return;
    rowBackgrounds_ = colors;
    viewport()->update();
}

void KvGrid::setTableStyle(const KvGridStyle &style)
{
    if (style == style_)
        return;
    style_ = style;
    bodyFont_ = appFont(style_.fontSize);
    boldFont_ = appFont(style_.fontSize, QFont::DemiBold);
    heights_.invalidate();
    columnsDirty_ = true;
    scheduleRelayout();
}

void KvGrid::setHeightMode(HeightMode mode)
{
    if (mode == heightMode_)
        return;
    heightMode_ = mode;
    if (mode == HeightMode::Unbounded) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        verticalScrollBar()->setValue(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    lastBodyPx_ = -1;
    scheduleRelayout();
    updateGeometry();
}

void KvGrid::setHeaderWidget(int column, QWidget *widget)
{
    if (QWidget *old = headerWidgets_.value(column); old && old != widget)
        old->deleteLater();
    if (!widget) {
        headerWidgets_.remove(column);
    } else {
        widget->setParent(header_);
        headerWidgets_.insert(column, widget);
        widget->show();
    }
    columnsDirty_ = true;
    scheduleRelayout();
}

void KvGrid::setHeaderToolTip(int column, const QString &toolTip)
{
    if (toolTip.isEmpty())
        headerToolTips_.remove(column);
    else
        headerToolTips_.insert(column, toolTip);
}

QString KvGrid::headerToolTipAt(const QPoint &headerPoint) const
{
    ensureLaidOut();
    for (const PlacedCell &placed : headerCells_) {
        const int left = viewX(placed.startPx, placed.widthPx);
        if (headerPoint.x() >= left && headerPoint.x() < left + placed.widthPx)
            return headerToolTips_.value(placed.firstColumn);
    }
    return {};
}

QString KvGrid::cellToolTipAt(const QPoint &viewportPoint) const
{
    const int row = rowAt(viewportPoint);
    if (row < 0)
        return {};
    for (const PlacedCell &placed : placeRow(row)) {
        const int left = viewX(placed.startPx, placed.widthPx);
        if (placed.cell >= 0 && viewportPoint.x() >= left && viewportPoint.x() < left + placed.widthPx)
            return rows_[row][placed.cell].toolTip();
    }
    return {};
}

// ---- queries ------------------------------------------------------------

QList<double> KvGrid::columnWidths() const
{
    ensureLaidOut();
    QList<double> widths;
    const auto slots_ = GridColumns::rowSlots(laidOut_, {}, layoutWidth_);
    for (const auto &slot : slots_)
        widths.append(slot.width);
    return widths;
}

double KvGrid::layoutWidth() const
{
    ensureLaidOut();
    return layoutWidth_;
}

bool KvGrid::scrollsSideways() const
{
    ensureLaidOut();
    return contentWidthPx_ > viewport()->width();
}

QPair<int, int> KvGrid::visibleRows() const
{
    ensureLaidOut();
    const auto [top, bottom] = viewBand();
    if (rows_.isEmpty() || bottom <= top || top >= heights_.total())
        return {-1, -1};
    const int first = heights_.rowAt(top);
    const int last = heights_.rowAt(std::min(bottom, heights_.total()) - 1);
    return {first, last};
}

QRect KvGrid::rowRect(int row) const
{
    ensureLaidOut();
    return bandOf(row);
}

QRect KvGrid::cellRect(int row, int cell) const
{
    ensureLaidOut();
    return cellBox(row, cell);
}

QRect KvGrid::bandOf(int row) const
{
    if (row < 0 || row >= heights_.count())
        return {};
    return QRect(viewX(0, contentWidthPx_), int(heights_.top(row) - contentTopPx()), contentWidthPx_,
                 heights_.height(row));
}

QRect KvGrid::cellBox(int row, int cell) const
{
    const QRect band = bandOf(row);
    if (band.isNull())
        return {};
    for (const PlacedCell &placed : placeRow(row)) {
        if (placed.cell == cell)
            return QRect(viewX(placed.startPx, placed.widthPx), band.top(), placed.widthPx, band.height());
    }
    return {};
}

int KvGrid::rowAt(const QPoint &viewportPoint) const
{
    if (rows_.isEmpty())
        return -1;
    ensureLaidOut();
    const qint64 y = contentTopPx() + viewportPoint.y();
    if (y < 0 || y >= heights_.total())
        return -1;
    const int left = viewX(0, contentWidthPx_);
    if (viewportPoint.x() < left || viewportPoint.x() >= left + contentWidthPx_)
        return -1;
    return heights_.rowAt(y);
}

void KvGrid::scrollToRow(int row)
{
    if (row < 0 || row >= rows_.size() || heightMode_ == HeightMode::Unbounded)
        return;
    ensureLaidOut();
    QScrollBar *bar = verticalScrollBar();
    const int viewHeight = viewport()->height();
    qint64 value = bar->value();
    // Rows measured on the way in may be taller than their estimates and
    // push the row out again; measure the band it will land in until the
    // position holds.
    for (int round = 0; round < 4; ++round) {
        if (!heights_.isMeasured(row))
            heights_.setMeasured(row, measureRow(row));
        const qint64 top = heights_.top(row);
        const qint64 bottom = top + heights_.height(row);
        if (top < value)
            value = top;
        else if (bottom > value + viewHeight)
            value = bottom - viewHeight;
        if (!measureRows(value, value + viewHeight))
            break;
    }
    updateScrollBars();
    bar->setValue(int(std::clamp<qint64>(value, 0, bar->maximum())));
}

QWidget *KvGrid::cellWidget(int row, int cell) const
{
    ensureLaidOut();
    const auto it = cellViews_.constFind(cellId(row, cell));
    return it == cellViews_.cend() ? nullptr : it->widget.data();
}

int KvGrid::headerHeight() const
{
    ensureLaidOut();
    return headerPx_;
}

QSize KvGrid::sizeHint() const
{
    const QSize base = QAbstractScrollArea::sizeHint();
    if (heightMode_ == HeightMode::Bounded)
        return base;
    ensureLaidOut();
    const qint64 body = rows_.isEmpty() ? emptyBoxPx_ : heights_.total();
    const int sideways = contentWidthPx_ > viewport()->width() ? horizontalScrollBar()->sizeHint().height() : 0;
    const qint64 height = 2 * frameWidth() + headerPx_ + body + sideways;
    return QSize(base.width(), int(std::min<qint64>(height, QWIDGETSIZE_MAX)));
}

QSize KvGrid::minimumSizeHint() const
{
    if (heightMode_ == HeightMode::Unbounded)
        return QSize(0, sizeHint().height());
    ensureLaidOut();
    return QSize(0, 2 * frameWidth() + headerPx_ + minRowPx());
}

// ---- layout -------------------------------------------------------------

void KvGrid::scheduleRelayout(bool repaint)
{
    if (repaint) {
        viewport()->update();
        header_->update();
    }
    if (relayoutPending_)
        return;
    relayoutPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (relayoutPending_)
                relayout();
        },
        Qt::QueuedConnection);
}

bool KvGrid::columnsStale() const
{
    return columnsDirty_ || widthDirty_ || measuredRows_ < rows_.size();
}

void KvGrid::ensureLaidOut() const
{
    if (relayoutPending_ || columnsStale())
        const_cast<KvGrid *>(this)->relayout();
}

void KvGrid::relayout()
{
    if (inRelayout_)
        return;
    inRelayout_ = true;
    relayoutPending_ = false;
    ensureColumns();
    const auto [top, bottom] = viewBand();
    measureRows(top, bottom);
    updateScrollBars();
    // The scroll position may have been clamped by a shorter body.
    const auto band = viewBand();
    if (band != QPair<qint64, qint64>(top, bottom))
        measureRows(band.first, band.second);
    syncCellViews();
    updateScrollBars();
    updateHeaderGeometry();
    inRelayout_ = false;
    viewport()->update();
    header_->update();
}

void KvGrid::ensureColumns()
{
    if (columnsDirty_ || measuredRows_ > rows_.size()) {
        const CellTexts texts(rows_);
        const Measure measure(bodyFont_, boldFont_, style_);
        effective_ = GridColumns::effectiveColumns(columns_, texts, measure);
        naturals_ = autoLayout_ ? GridColumns::flexNaturalWidths(effective_, texts, measure, showHeader_,
                                                                 2 * style_.cellPaddingH)
                                : QList<std::optional<double>>();
        widthDirty_ = true;
        columnsDirty_ = false;
    } else if (measuredRows_ < rows_.size()) {
        // Rows appended since: only they are measured.
        const CellTexts added(rows_, int(measuredRows_));
        const Measure measure(bodyFont_, boldFont_, style_);
        const QList<KvColumn> addedColumns = GridColumns::effectiveColumns(columns_, added, measure);
        const QList<std::optional<double>> addedNaturals =
            autoLayout_ ? GridColumns::flexNaturalWidths(addedColumns, added, measure, showHeader_,
                                                         2 * style_.cellPaddingH)
                        : QList<std::optional<double>>();
        GridColumns::widen(effective_, naturals_, addedColumns, addedNaturals);
        widthDirty_ = true;
    }
    measuredRows_ = rows_.size();
    if (!widthDirty_)
        return;
    widthDirty_ = false;

    const int viewportPx = viewport()->width();
    const double offered = unitsOf(viewportPx);
    laidOut_ = autoLayout_ ? GridColumns::autoLayout(effective_, naturals_, offered) : effective_;
    const double natural = GridColumns::naturalWidth(laidOut_, flexWidth_);
    const bool sideways = natural > offered;
    layoutWidth_ = sideways ? natural : offered;
    contentWidthPx_ = sideways ? int(std::ceil(pxF(natural))) : viewportPx;

    QList<PlacedCell> cells;
    const auto slots_ = GridColumns::rowSlots(laidOut_, {}, layoutWidth_);
    for (const auto &slot : slots_) {
        PlacedCell placed;
        placed.cell = slot.firstColumn;
        placed.firstColumn = slot.firstColumn;
        placed.columnCount = 1;
        const double scale = layoutWidth_ > 0 ? contentWidthPx_ / layoutWidth_ : 0;
        placed.startPx = int(std::lround(slot.x * scale));
        placed.widthPx = int(std::lround((slot.x + slot.width) * scale)) - placed.startPx;
        cells.append(placed);
    }
    bool widthsChanged = cells.size() != headerCells_.size();
    for (qsizetype i = 0; !widthsChanged && i < cells.size(); ++i)
        widthsChanged = cells[i].widthPx != headerCells_[i].widthPx;
    headerCells_ = cells;
    // Wrapped texts take other heights in other widths.
    if (widthsChanged)
        heights_.invalidate();

    int header = kLinePx;
    if (showHeader_) {
        int content = QFontMetrics(boldFont_).height();
        for (auto it = headerWidgets_.cbegin(); it != headerWidgets_.cend(); ++it) {
            if (it.value() && it.key() < columns_.size())
                content = std::max(content, it.value()->sizeHint().height());
        }
        header = content + 2 * px(style_.headerPaddingV) + kLinePx;
    }
    headerPx_ = header;
    emptyBoxPx_ = emptyBoxPx();
    setViewportMargins(0, headerPx_, 0, 0);
}

void KvGrid::updateScrollBars()
{
    QScrollBar *h = horizontalScrollBar();
    const int viewportWidth = viewport()->width();
    h->setRange(0, std::max(0, contentWidthPx_ - viewportWidth));
    h->setPageStep(std::max(1, viewportWidth));
    h->setSingleStep(px(20));

    const qint64 body = rows_.isEmpty() ? emptyBoxPx_ : heights_.total();
    QScrollBar *v = verticalScrollBar();
    if (heightMode_ == HeightMode::Bounded) {
        const qint64 range = std::max<qint64>(0, body - viewport()->height());
        v->setRange(0, int(std::min<qint64>(range, std::numeric_limits<int>::max())));
        v->setPageStep(std::max(1, viewport()->height()));
        v->setSingleStep(estimateRowPx());
    } else {
        v->setRange(0, 0);
        if (body != lastBodyPx_) {
            lastBodyPx_ = body;
            updateGeometry();
        }
    }
}

void KvGrid::updateHeaderGeometry()
{
    const QRect vp = viewport()->geometry();
    header_->setGeometry(vp.left(), vp.top() - headerPx_, vp.width(), headerPx_);
    const int padH = px(style_.headerPaddingH);
    const int padV = px(style_.headerPaddingV);
    for (auto it = headerWidgets_.cbegin(); it != headerWidgets_.cend(); ++it) {
        QWidget *widget = it.value();
        if (!widget)
            continue;
        const int column = it.key();
        if (!showHeader_ || column >= headerCells_.size()) {
            widget->hide();
            continue;
        }
        const PlacedCell &placed = headerCells_[column];
        const QRect cell(viewX(placed.startPx, placed.widthPx), 0, placed.widthPx, headerPx_);
        const QRect inner = cell.adjusted(padH, padV, -padH - kLinePx, -padV - kLinePx);
        const QSize size = widget->sizeHint().boundedTo(inner.size()).expandedTo(QSize(0, 0));
        // Held at the start edge, vertically centred, like the labels.
        const int x = isRightToLeft() ? inner.right() + 1 - size.width() : inner.left();
        widget->setGeometry(x, inner.top() + (inner.height() - size.height()) / 2, size.width(), size.height());
        widget->show();
    }
}

QPair<qint64, qint64> KvGrid::viewBand() const
{
    if (heightMode_ == HeightMode::Bounded) {
        const qint64 top = verticalScrollBar()->value();
        return {top, top + viewport()->height()};
    }
    const QRect visible = viewport()->visibleRegion().boundingRect();
    if (visible.isEmpty())
        return {0, 0};
    return {visible.top(), qint64(visible.bottom()) + 1};
}

bool KvGrid::measureRows(qint64 top, qint64 bottom)
{
    if (rows_.isEmpty() || bottom <= top)
        return false;
    bool changed = false;
    for (int row = heights_.rowAt(top); row >= 0 && row < heights_.count() && heights_.top(row) < bottom; ++row) {
        if (heights_.isMeasured(row))
            continue;
        const int height = measureRow(row);
        changed = changed || height != heights_.height(row);
        heights_.setMeasured(row, height);
    }
    return changed;
}

int KvGrid::measureRow(int row) const
{
    const int padH = px(style_.cellPaddingH);
    const int padV = px(style_.cellPaddingV);
    int height = minRowPx();
    const KvGridRow &cells = rows_[row];
    for (const PlacedCell &placed : placeRow(row)) {
        if (placed.cell < 0)
            continue;
        const KvGridCell &cell = cells[placed.cell];
        const int inner = placed.widthPx - 2 * padH - kLinePx;
        int content = 0;
        switch (cell.kind()) {
        case KvGridCell::Kind::Empty:
            break;
        case KvGridCell::Kind::Text:
        case KvGridCell::Kind::Runs: {
            const bool oneLine = GridColumns::cellAlign(laidOut_[placed.firstColumn], placed.columnCount > 1) ==
                                 GridColumns::CellAlign::Left;
            content = textHeightPx(cell, inner, oneLine);
            break;
        }
        case KvGridCell::Kind::Widget: {
            const auto it = cellViews_.constFind(cellId(row, placed.cell));
            if (it != cellViews_.cend() && it->widget) {
                QWidget *widget = it->widget;
                content = widget->hasHeightForWidth() ? widget->heightForWidth(inner) : widget->sizeHint().height();
                viewHeights_.insert(cell.widgetKey(), content);
            } else {
                content = viewHeights_.value(cell.widgetKey(), QFontMetrics(bodyFont_).height());
            }
            break;
        }
        }
        height = std::max(height, content + 2 * padV + kLinePx);
    }
    return height;
}

QList<KvGrid::PlacedCell> KvGrid::placeRow(int row) const
{
    const KvGridRow &cells = rows_[row];
    const int columnCount = int(headerCells_.size());
    bool spans = false;
    for (qsizetype i = 0; i < cells.size() && i < columnCount && !spans; ++i)
        spans = cells[i].isColSpan() && cells[i].span() > 1;
    if (!spans) {
        QList<PlacedCell> out = headerCells_;
        for (int i = 0; i < out.size(); ++i)
            out[i].cell = i < cells.size() ? i : -1;
        return out;
    }

    QList<int> spanList;
    spanList.reserve(cells.size());
    for (const KvGridCell &cell : cells)
        spanList.append(cell.isColSpan() ? cell.span() : 1);
    const double scale = layoutWidth_ > 0 ? contentWidthPx_ / layoutWidth_ : 0;
    QList<PlacedCell> out;
    for (const auto &slot : GridColumns::rowSlots(laidOut_, spanList, layoutWidth_)) {
        PlacedCell placed;
        placed.cell = slot.cell;
        placed.firstColumn = slot.firstColumn;
        placed.columnCount = slot.columnCount;
        placed.startPx = int(std::lround(slot.x * scale));
        placed.widthPx = int(std::lround((slot.x + slot.width) * scale)) - placed.startPx;
        out.append(placed);
    }
    return out;
}

int KvGrid::viewX(int startPx, int widthPx) const
{
    // The first column sits at the start edge: the right one in a
    // right-to-left grid, where the scroll bar's 0 also shows the right end.
    const int offset = horizontalScrollBar()->value();
    if (isRightToLeft())
        return viewport()->width() - startPx - widthPx + offset;
    return startPx - offset;
}

int KvGrid::contentTopPx() const
{
    return heightMode_ == HeightMode::Bounded ? verticalScrollBar()->value() : 0;
}

int KvGrid::minRowPx() const
{
    return px(kMinRowUnits);
}

int KvGrid::estimateRowPx() const
{
    return std::max(minRowPx(), QFontMetrics(bodyFont_).height() + 2 * px(style_.cellPaddingV) + kLinePx);
}

int KvGrid::emptyBoxPx() const
{
    if (emptyText_.isEmpty())
        return 0;
    const int pad = px(emptyPadding_);
    const int inner = std::max(1, contentWidthPx_ - 2 * pad - 2 * kLinePx);
    const QRect text = QFontMetrics(bodyFont_).boundingRect(QRect(0, 0, inner, 1 << 20),
                                                            Qt::AlignHCenter | Qt::TextWordWrap, emptyText_);
    return text.height() + 2 * pad + kLinePx;
}

QFont KvGrid::cellFont(const KvGridCell &cell) const
{
    const KvGridCell::TextStyle &style = cell.style();
    if (style.sizeUnits > 0)
        return appFont(style.sizeUnits, style.bold ? QFont::DemiBold : QFont::Normal);
    return style.bold ? boldFont_ : bodyFont_;
}

int KvGrid::textHeightPx(const KvGridCell &cell, int innerWidth, bool oneLine) const
{
    const QFont font = cellFont(cell);
    if (cell.kind() == KvGridCell::Kind::Runs) {
        QTextLayout layout;
        return layoutRuns(layout, cell, font, innerWidth, oneLine, layoutDirection(), Qt::AlignRight);
    }
    const QFontMetrics metrics(font);
    const QString &text = cell.plainText();
    if (oneLine || (!text.contains(u'\n') && metrics.horizontalAdvance(text) <= innerWidth))
        return metrics.height();
    return metrics.boundingRect(QRect(0, 0, std::max(1, innerWidth), 1 << 20), Qt::TextWordWrap, text).height();
}

// ---- cell views ---------------------------------------------------------

void KvGrid::syncCellViews()
{
    const auto band = viewBand();
    syncedBand_ = band;
    QSet<quint64> wanted;
    QList<int> created;
    if (!rows_.isEmpty() && band.second > band.first) {
        for (int row = heights_.rowAt(band.first);
             row >= 0 && row < heights_.count() && heights_.top(row) < band.second; ++row) {
            for (const PlacedCell &placed : placeRow(row)) {
                if (placed.cell < 0)
                    continue;
                const KvGridCell &cell = rows_[row][placed.cell];
                if (cell.kind() != KvGridCell::Kind::Widget)
                    continue;
                const quint64 id = cellId(row, placed.cell);
                wanted.insert(id);
                const auto it = cellViews_.constFind(id);
                if (it != cellViews_.cend() && it->widget && it->key == cell.widgetKey())
                    continue;
                dropCellView(id);
                if (!cell.factory())
                    continue;
                QWidget *widget = cell.factory()(viewport());
                if (!widget)
                    continue;
                if (widget->parentWidget() != viewport())
                    widget->setParent(viewport());
                if (cell.binder())
                    cell.binder()(widget);
                widget->installEventFilter(this);
                cellViews_.insert(id, CellView{widget, cell.widgetKey()});
                widget->show();
                if (created.isEmpty() || created.last() != row)
                    created.append(row);
            }
        }
    }

    QList<quint64> gone;
    for (auto it = cellViews_.cbegin(); it != cellViews_.cend(); ++it) {
        if (!wanted.contains(it.key()))
            gone.append(it.key());
    }
    for (const quint64 id : gone)
        dropCellView(id);

    // A new view may be taller than the estimate its row was measured with.
    for (const int row : created)
        heights_.setMeasured(row, measureRow(row));
    if (!created.isEmpty())
        placeViewsInTabOrder();

    const int padH = px(style_.cellPaddingH);
    const int padV = px(style_.cellPaddingV);
    for (auto it = cellViews_.cbegin(); it != cellViews_.cend(); ++it) {
        QWidget *widget = it->widget;
        if (!widget)
            continue;
        const int row = int(it.key() >> 32);
        const int cellIndex = int(it.key() & 0xFFFFFFFFu);
        const QRect cell = cellBox(row, cellIndex);
        const QRect inner = cell.adjusted(padH, padV, -padH - kLinePx, -padV - kLinePx);
        QSize size = widget->sizeHint().boundedTo(inner.size());
        if (widget->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)
            size.setWidth(inner.width());
        size = size.expandedTo(QSize(0, 0));
        int firstColumn = 0;
        for (const PlacedCell &placed : placeRow(row)) {
            if (placed.cell == cellIndex)
                firstColumn = placed.firstColumn;
        }
        int x = inner.right() + 1 - size.width();
        const auto align = GridColumns::cellAlign(laidOut_.value(firstColumn), false);
        if (align == GridColumns::CellAlign::Center)
            x = inner.left() + (inner.width() - size.width()) / 2;
        else if (align == GridColumns::CellAlign::Left)
            x = inner.left();
        widget->setGeometry(x, inner.top() + (inner.height() - size.height()) / 2, size.width(), size.height());
    }
}

void KvGrid::remeasureViewRows()
{
    bool changed = false;
    for (auto it = cellViews_.cbegin(); it != cellViews_.cend(); ++it) {
        const int row = int(it.key() >> 32);
        if (!it->widget || row >= heights_.count() || !heights_.isMeasured(row))
            continue;
        const int height = measureRow(row);
        if (height != heights_.height(row)) {
            heights_.setMeasured(row, height);
            changed = true;
        }
    }
    if (changed) {
        syncedBand_ = {-1, -1};
        scheduleRelayout();
    }
}

void KvGrid::dropCellView(quint64 id)
{
    const auto it = cellViews_.find(id);
    if (it == cellViews_.end())
        return;
    // Later, not now: the view may be the one whose click led here.
    if (QWidget *widget = it->widget) {
        widget->removeEventFilter(this);
        widget->hide();
        widget->deleteLater();
    }
    cellViews_.erase(it);
}

void KvGrid::placeViewsInTabOrder()
{
    // A view is made after the page around the grid, which would put it at
    // the end of the window's Tab order, after every other control of the
    // page. The grid holds its views' place: right after itself, row by row
    // in reading order. The grid anchors the place even when it takes no
    // focus itself (the toolkit orders only widgets that take it).
    QList<quint64> ids = cellViews_.keys();
    std::sort(ids.begin(), ids.end());
    const Qt::FocusPolicy own = focusPolicy();
    if (!(own & Qt::TabFocus))
        setFocusPolicy(Qt::TabFocus);
    QWidget *before = this;
    for (const quint64 id : std::as_const(ids)) {
        QWidget *view = cellViews_.value(id).widget;
        if (!view)
            continue;
        QList<QWidget *> stops;
        for (QWidget *w = view; w && (w == view || view->isAncestorOf(w)); w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                stops.append(w);
            if (w->nextInFocusChain() == view)
                break;
        }
        for (QWidget *stop : std::as_const(stops)) {
            QWidget::setTabOrder(before, stop);
            before = stop;
        }
    }
    if (!(own & Qt::TabFocus))
        setFocusPolicy(own);
}

std::optional<std::pair<int, int>> KvGrid::viewCellOf(const QWidget *widget) const
{
    if (!widget || !viewport()->isAncestorOf(widget))
        return std::nullopt;
    for (auto it = cellViews_.cbegin(); it != cellViews_.cend(); ++it) {
        if (it->widget && (it->widget == widget || it->widget->isAncestorOf(widget)))
            return std::pair{int(it.key() >> 32), int(it.key() & 0xFFFFFFFFu)};
    }
    return std::nullopt;
}

void KvGrid::keyPressEvent(QKeyEvent *event)
{
    // Up and Down that a view's editor left alone move to the same cell of
    // the row above or below that takes typing, as in a sheet.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
    const auto from = step != 0 && plain ? viewCellOf(QApplication::focusWidget()) : std::nullopt;
    if (!from) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const auto [fromRow, cell] = *from;
    for (int row = fromRow + step; row >= 0 && row < rowCount(); row += step) {
        scrollToRow(row);
        QWidget *next = cellWidget(row, cell);
        if (next && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
    }
    event->accept();
}

bool KvGrid::focusNextPrevChild(bool next)
{
    // Tab from one view to the next may land in a row the grid's edge cuts:
    // it is scrolled into sight with the row after it (before it, going
    // back), whose views are then made, for the Tab after this one. A view
    // that hides as its row leaves the frame passes the focus on through
    // here too: that moves nothing.
    const QWidget *from = QApplication::focusWidget();
    const bool byKey = from && from->isVisible() && viewCellOf(from);
    const bool moved = QAbstractScrollArea::focusNextPrevChild(next);
    if (const auto reached = moved && byKey ? viewCellOf(QApplication::focusWidget()) : std::nullopt) {
        scrollToRow(std::clamp(reached->first + (next ? 1 : -1), 0, rowCount() - 1));
        scrollToRow(reached->first);
    }
    return moved;
}

// ---- hover and taps -----------------------------------------------------

void KvGrid::setHovered(std::optional<int> row)
{
    if (row == hoveredRow_)
        return;
    const std::optional<int> old = hoveredRow_;
    hoveredRow_ = row;
    if (old)
        updateRow(*old);
    if (row)
        updateRow(*row);
    updateCursor();
}

void KvGrid::updateRow(int row)
{
    const QRect band = bandOf(row);
    if (!band.isNull())
        viewport()->update(band.adjusted(0, -kLinePx, 0, 0));
}

void KvGrid::updateCursor()
{
    if (onRowTap_ && hoveredRow_)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

bool KvGrid::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const int row = rowAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        setHovered(row >= 0 ? std::optional<int>(row) : std::nullopt);
        break;
    }
    case QEvent::Leave:
        setHovered(std::nullopt);
        break;
    case QEvent::LayoutRequest:
        // A view asked for another size (an editor that grew a line): its
        // row is measured again.
        remeasureViewRows();
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        Header::showToolTip(viewport(), help, cellToolTipAt(help->pos()));
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            pressedRow_ = rowAt(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const int pressed = pressedRow_;
        pressedRow_ = -1;
        if (onRowTap_ && pressed >= 0 && rowAt(mouse->position().toPoint()) == pressed) {
            // A copy: the page may replace the action while it runs.
            const RowTap tap = onRowTap_;
            tap(pressed);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool KvGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        for (auto it = cellViews_.cbegin(); it != cellViews_.cend(); ++it) {
            if (it->widget == watched) {
                setHovered(int(it.key() >> 32));
                break;
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---- events -------------------------------------------------------------

void KvGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    widthDirty_ = true;
    if (inRelayout_)
        scheduleRelayout();
    else
        relayout();
}

void KvGrid::scrollContentsBy(int, int)
{
    if (inRelayout_) {
        viewport()->update();
        header_->update();
        return;
    }
    relayout();
}

void KvGrid::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        scheduleRelayout();
}

void KvGrid::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    followStyleScope();
    scheduleRelayout();
}

void KvGrid::followStyleScope()
{
    KvTableStyle *scope = KvTableStyle::nearest(this);
    if (scope == styleScope_)
        return;
    if (styleScope_)
        disconnect(styleScope_, nullptr, this, nullptr);
    styleScope_ = scope;
    if (!scope)
        return;
    connect(scope, &KvTableStyle::changed, this, [this] {
        if (styleScope_)
            setTableStyle(styleScope_->values().gridStyle());
    });
    setTableStyle(scope->values().gridStyle());
}

// ---- painting -----------------------------------------------------------

void KvGrid::paintEvent(QPaintEvent *event)
{
    if (columnsStale()) {
        // Paint with the layout as it will be; views follow with a queued
        // relayout. Nothing here may make or move widgets.
        const bool was = inRelayout_;
        inRelayout_ = true;
        ensureColumns();
        updateScrollBars();
        inRelayout_ = was;
        scheduleRelayout(false);
    }
    QPainter painter(viewport());
    // Reached with Tab (the arrow and page keys scroll it): the inputs' blue
    // frame round what it shows.
    const auto frameIfFocused = qScopeGuard([&] {
        if (hasFocus()) {
            painter.setPen(QPen(QColor(0xFF2A75C6), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
        }
    });
    if (rows_.isEmpty()) {
        paintEmpty(painter);
        return;
    }
    const qint64 offset = contentTopPx();
    const qint64 top = offset + event->rect().top();
    const qint64 bottom = offset + qint64(event->rect().bottom()) + 1;
    if (measureRows(top, bottom)) {
        const bool was = inRelayout_;
        inRelayout_ = true;
        updateScrollBars();
        inRelayout_ = was;
        scheduleRelayout(false);
    }
    for (int row = heights_.rowAt(top); row >= 0 && row < heights_.count() && heights_.top(row) < bottom; ++row)
        paintRow(painter, row, bandOf(row));
    if (viewBand() != syncedBand_)
        scheduleRelayout(false);
}

void KvGrid::paintHeader(QPainter &painter, const QRect &) const
{
    const int left = viewX(0, contentWidthPx_);
    if (!showHeader_) {
        painter.fillRect(QRect(left, 0, contentWidthPx_, kLinePx), QColor(kCellLine));
        return;
    }
    QLinearGradient gradient(0, 0, 0, headerPx_);
    gradient.setColorAt(0, QColor(kHeaderTop));
    gradient.setColorAt(1, QColor(kHeaderBottom));
    painter.fillRect(QRect(left, 0, contentWidthPx_, headerPx_), gradient);

    const int padH = px(style_.headerPaddingH);
    const int padV = px(style_.headerPaddingV);
    painter.setFont(boldFont_);
    painter.setPen(QColor(kHeaderText));
    painter.setLayoutDirection(layoutDirection());
    for (const PlacedCell &placed : headerCells_) {
        const QRect cell(viewX(placed.startPx, placed.widthPx), 0, placed.widthPx, headerPx_);
        if (!headerWidgets_.value(placed.firstColumn)) {
            const QRect inner = cell.adjusted(padH, padV, -padH - kLinePx, -padV - kLinePx);
            const Qt::Alignment start = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
            painter.drawText(inner, Qt::AlignAbsolute | start | Qt::AlignVCenter | Qt::TextSingleLine,
                             columns_.value(placed.firstColumn).label);
        }
        painter.fillRect(QRect(cell.right(), 0, kLinePx, headerPx_), QColor(kHeaderLine));
        painter.fillRect(QRect(cell.left(), headerPx_ - kLinePx, cell.width(), kLinePx), QColor(kHeaderLine));
    }
    painter.fillRect(QRect(left, 0, kLinePx, headerPx_), QColor(kHeaderLine));
}

void KvGrid::paintRow(QPainter &painter, int row, const QRect &band) const
{
    const bool selected = selectedRow_ == row;
    const bool hasCustom = row < rowBackgrounds_.size() && rowBackgrounds_[row].isValid();
    QColor fill;
    switch (GridColumns::rowShade(row, selected, hoveredRow_ == row, hasCustom)) {
    case GridColumns::RowShade::Selected:
        fill = QColor(kSelectedFill);
        break;
    case GridColumns::RowShade::Hovered:
        fill = QColor(kHoverFill);
        break;
    case GridColumns::RowShade::Custom:
        fill = rowBackgrounds_[row];
        break;
    case GridColumns::RowShade::Odd:
        fill = QColor(kOddFill);
        break;
    case GridColumns::RowShade::Plain:
        fill = QColor(kPlainFill);
        break;
    }
    painter.fillRect(band, fill);

    const int padH = px(style_.cellPaddingH);
    const int padV = px(style_.cellPaddingV);
    const int edge = px(kSelectedEdgeUnits);
    const KvGridRow &cells = rows_[row];
    for (const PlacedCell &placed : placeRow(row)) {
        const QRect cell(viewX(placed.startPx, placed.widthPx), band.top(), placed.widthPx, band.height());
        if (placed.cell >= 0) {
            const KvGridCell &content = cells[placed.cell];
            if (content.kind() == KvGridCell::Kind::Text || content.kind() == KvGridCell::Kind::Runs) {
                const QRect inner = cell.adjusted(padH, padV, -padH - kLinePx, -padV - kLinePx);
                paintCellContent(painter, content, inner,
                                 GridColumns::cellAlign(laidOut_[placed.firstColumn], placed.columnCount > 1));
            }
        }
        painter.fillRect(QRect(cell.right(), cell.top(), kLinePx, cell.height()), QColor(kCellLine));
        painter.fillRect(QRect(cell.left(), cell.bottom(), cell.width(), kLinePx), QColor(kCellLine));
        if (selected)
            painter.fillRect(QRect(cell.left(), cell.top(), edge, cell.height()), QColor(kSelectedEdge));
    }
    painter.fillRect(QRect(band.left(), band.top(), kLinePx, band.height()), QColor(kCellLine));
    if (groupStarts_.contains(row))
        painter.fillRect(QRect(band.left(), band.top(), band.width(), px(kGroupRuleUnits)), QColor(kGroupRule));
}

void KvGrid::paintCellContent(QPainter &painter, const KvGridCell &cell, const QRect &inner,
                              GridColumns::CellAlign align) const
{
    const bool oneLine = align == GridColumns::CellAlign::Left;
    const Qt::LayoutDirection direction = oneLine ? Qt::LeftToRight : layoutDirection();
    const Qt::Alignment horizontal = horizontalFlag(align);
    const QColor color = cell.style().color.isValid() ? cell.style().color : QColor(kCellText);
    const QFont font = cellFont(cell);
    painter.save();
    painter.setLayoutDirection(direction);
    painter.setPen(color);
    painter.setFont(font);
    if (cell.kind() == KvGridCell::Kind::Runs) {
        QTextLayout layout;
        const int height = layoutRuns(layout, cell, font, inner.width(), oneLine, direction, horizontal);
        painter.setClipRect(inner);
        layout.draw(&painter, QPointF(inner.left(), inner.top() + (inner.height() - height) / 2.0));
    } else {
        const int wrap = oneLine ? Qt::TextSingleLine : Qt::TextWordWrap;
        painter.drawText(inner, int(Qt::AlignAbsolute | horizontal | Qt::AlignVCenter) | wrap, cell.plainText());
    }
    painter.restore();
}

void KvGrid::paintEmpty(QPainter &painter) const
{
    if (emptyText_.isEmpty())
        return;
    const QRect box(viewX(0, contentWidthPx_), -contentTopPx(), contentWidthPx_, emptyBoxPx_);
    painter.fillRect(QRect(box.right(), box.top(), kLinePx, box.height()), QColor(kCellLine));
    painter.fillRect(QRect(box.left(), box.top(), kLinePx, box.height()), QColor(kCellLine));
    painter.fillRect(QRect(box.left(), box.bottom(), box.width(), kLinePx), QColor(kCellLine));
    const int pad = px(emptyPadding_);
    painter.setFont(bodyFont_);
    painter.setPen(emptyColor_);
    painter.setLayoutDirection(layoutDirection());
    painter.drawText(box.adjusted(pad, pad, -pad, -pad - kLinePx), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
}

} // namespace vamlor::ui
