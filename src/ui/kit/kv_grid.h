#pragma once

#include "models/kit/grid_columns.h"
#include "models/kit/kv_column.h"
#include "models/kit/kv_grid_row_heights.h"
#include "ui/kit/kv_grid_cell.h"
#include "ui/kit/kv_grid_style.h"
#include "ui/kit/kv_table_style.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>
#include <utility>

namespace vamlor::ui {

// The table of the widget kit: a header row over rows of cells, fixed and
// flexible columns, striped rows, hover, a selected row, row taps, per-row
// colours, group rules, cells spanning columns, an optional content-based
// layout of the flexible columns, and a sideways scroll when the columns need
// more width than the grid has.
//
// The grid is a view: the page owns the records and hands in rows of cells on
// every change. Rows are painted, not built as widgets: only the rows in view
// are measured and painted, and a cell that holds a view (button, check box,
// editor) has it made only while its row is in view. So 50,000 rows cost
// little more than 500. Views that take the focus follow the grid in the Tab
// order, row by row; Up and Down in a view's editor go to the same cell of
// the row above or below.
//
// Column widths are layout units; the grid draws them at the interface scale.
class KvGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    using RowTap = std::function<void(int row)>;

    // Bounded: the grid takes the height it is given and its rows scroll under
    // a fixed header. Unbounded: it is as tall as all its rows (inside an
    // outer scroll area) and does not scroll vertically itself.
    enum class HeightMode { Bounded, Unbounded };

    explicit KvGrid(QWidget *parent = nullptr);
    ~KvGrid() override;

    void setColumns(const QList<models::KvColumn> &columns);
    const QList<models::KvColumn> &columns() const { return columns_; }
    // The cells of each row in column order. A row with fewer cells leaves
    // its last columns empty; cells past the last column are not shown.
    void setRows(QList<KvGridRow> rows);
    // Rows added after the last: those shown keep their heights and views,
    // and the columns are widened for the new rows without measuring the
    // others again.
    void appendRows(const QList<KvGridRow> &more);
    const QList<KvGridRow> &rows() const { return rows_; }
    int rowCount() const { return int(rows_.size()); }

    // False draws a 1-pixel line where the header would be.
    void setShowHeader(bool show);
    // Sizes the flexible columns from their content to fill the width.
    void setAutoLayout(bool on);
    // Rows that begin a group get a rule along their top edge.
    void setGroupStarts(const QSet<int> &rows);
    const QSet<int> &groupStarts() const { return groupStarts_; }
    // Shown under the header when there are no rows; nothing when empty.
    void setEmptyText(const QString &text);
    void setEmptyColor(const QColor &color);
    void setEmptyPadding(double units);
    // The width one flex unit needs before the grid scrolls sideways.
    void setFlexWidth(double units);
    void setSelectedRow(std::optional<int> row);
    std::optional<int> selectedRow() const { return selectedRow_; }
    // Called with the index of a tapped row; none makes rows inert.
    void setOnRowTap(RowTap onTap);
    // Background of row i when entry i is a valid colour.
    void setRowBackgrounds(const QList<QColor> &colors);
    // The grid follows the nearest KvTableStyle around it; this sets the
    // style of a grid outside any scope (a scope's change overrides it).
    void setTableStyle(const KvGridStyle &style);
    const KvGridStyle &tableStyle() const { return style_; }
    void setHeightMode(HeightMode mode);
    HeightMode heightMode() const { return heightMode_; }
    // A view shown in a column's header cell instead of its label (a sort
    // button, a select-all box); the label still counts for the widths. The
    // grid takes ownership; nullptr removes the view.
    void setHeaderWidget(int column, QWidget *widget);
    // A tooltip on a column's header cell; an empty text removes it.
    void setHeaderToolTip(int column, const QString &toolTip);
    // The tooltip at a point of the header, or of the viewport (a cell's
    // own); empty where there is none.
    QString headerToolTipAt(const QPoint &headerPoint) const;
    QString cellToolTipAt(const QPoint &viewportPoint) const;

    // Layout as it stands, for pages and tests. Units are layout units.
    QList<double> columnWidths() const;
    double layoutWidth() const;
    bool scrollsSideways() const;
    std::optional<int> hoveredRow() const { return hoveredRow_; }
    // The first and last row with a part in view; (-1, -1) when none.
    QPair<int, int> visibleRows() const;
    // A row's band and a cell's box in viewport coordinates.
    QRect rowRect(int row) const;
    QRect cellRect(int row, int cell) const;
    // The row at a viewport point, or -1.
    int rowAt(const QPoint &viewportPoint) const;
    void scrollToRow(int row);
    // The view of a view cell while its row is in view, else nullptr.
    QWidget *cellWidget(int row, int cell) const;
    int headerHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Header;
    class CellTexts;
    class Measure;
    friend class Header;

    struct PlacedCell
    {
        int cell = -1;
        int firstColumn = 0;
        int columnCount = 1;
        int startPx = 0; // from the start edge of the content
        int widthPx = 0;
    };

    struct CellView
    {
        QPointer<QWidget> widget;
        QString key;
    };

    // Queues one relayout (views, scroll bars) for the next turn of the
    // event loop; repaint also asks for a paint.
    void scheduleRelayout(bool repaint = true);
    void followStyleScope();
    void relayout();
    void ensureLaidOut() const;
    // Columns not measured for every row, or not laid out in the width.
    bool columnsStale() const;
    void ensureColumns();
    void updateScrollBars();
    void updateHeaderGeometry();
    // Measures the unmeasured rows whose band meets [top, bottom) of the
    // content; returns whether any height changed.
    bool measureRows(qint64 top, qint64 bottom);
    int measureRow(int row) const;
    QPair<qint64, qint64> viewBand() const;
    void syncCellViews();
    void placeViewsInTabOrder();
    // The row and cell of the view that holds widget, if one does.
    std::optional<std::pair<int, int>> viewCellOf(const QWidget *widget) const;
    void dropCellView(quint64 id);
    // Measures again the rows whose views want another height.
    void remeasureViewRows();
    void setHovered(std::optional<int> row);
    void updateRow(int row);
    void updateCursor();

    QList<PlacedCell> placeRow(int row) const;
    // Boxes as laid out now, without bringing the layout up to date first
    // (safe while painting).
    QRect bandOf(int row) const;
    QRect cellBox(int row, int cell) const;
    int viewX(int startPx, int widthPx) const;
    int contentTopPx() const;
    int minRowPx() const;
    int estimateRowPx() const;
    int emptyBoxPx() const;
    QFont cellFont(const KvGridCell &cell) const;
    int textHeightPx(const KvGridCell &cell, int innerWidth, bool oneLine) const;

    void paintHeader(QPainter &painter, const QRect &rect) const;
    void paintRow(QPainter &painter, int row, const QRect &band) const;
    void paintCellContent(QPainter &painter, const KvGridCell &cell, const QRect &inner,
                          models::GridColumns::CellAlign align) const;
    void paintEmpty(QPainter &painter) const;

    static quint64 cellId(int row, int cell) { return (quint64(quint32(row)) << 32) | quint32(cell); }

    // What the page gave.
    QList<models::KvColumn> columns_;
    QList<KvGridRow> rows_;
    bool showHeader_ = true;
    bool autoLayout_ = false;
    QSet<int> groupStarts_;
    QString emptyText_;
    QColor emptyColor_ = QColor(0xFF999999);
    double emptyPadding_ = 20;
    double flexWidth_ = 110;
    std::optional<int> selectedRow_;
    RowTap onRowTap_;
    QList<QColor> rowBackgrounds_;
    KvGridStyle style_;
    HeightMode heightMode_ = HeightMode::Bounded;
    QPointer<KvTableStyle> styleScope_;
    QHash<int, QPointer<QWidget>> headerWidgets_;
    QHash<int, QString> headerToolTips_;

    // Derived state.
    QFont bodyFont_;
    QFont boldFont_;
    bool columnsDirty_ = true;   // rows, columns or style changed
    bool widthDirty_ = true;     // the offered width changed
    qsizetype measuredRows_ = 0; // rows the columns were measured for
    bool relayoutPending_ = false;
    bool inRelayout_ = false;
    QPair<qint64, qint64> syncedBand_{-1, -1};
    qint64 lastBodyPx_ = -1;
    QList<models::KvColumn> effective_;
    QList<std::optional<double>> naturals_;
    QList<models::KvColumn> laidOut_;
    double layoutWidth_ = 0;
    int contentWidthPx_ = 0;
    QList<PlacedCell> headerCells_;
    int headerPx_ = 0;
    models::KvGridRowHeights heights_;
    int emptyBoxPx_ = 0;

    Header *header_ = nullptr;
    QHash<quint64, CellView> cellViews_;
    // The height of the last view measured per key: the estimate for rows of
    // that key whose views are not made yet.
    mutable QHash<QString, int> viewHeights_;
    std::optional<int> hoveredRow_;
    int pressedRow_ = -1;
};

} // namespace vamlor::ui
