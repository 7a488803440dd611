#pragma once

#include "models/kit/kv_column.h"

#include <QList>
#include <QString>
#include <optional>

namespace vamlor::models {

// Column and cell geometry of the data grid, in layout units. The grid widget
// hands its rows in through CellSource and measures texts through
// TextMeasure, so these rules run without a window and with made-up widths.
class GridColumns
{
public:
    // A cell's own text, as the width rules see it.
    struct CellText
    {
        QString text;
        bool bold = false;
    };

    // What the width rules read from the rows.
    class CellSource
    {
    public:
        virtual ~CellSource() = default;
        virtual int rowCount() const = 0;
        virtual int cellCount(int row) const = 0;
        // The text of a cell that is itself a text (plain or styled pieces);
        // none for any other cell, and for a cell wrapped to span columns.
        virtual std::optional<CellText> cellText(int row, int cell) const = 0;
        // How many of the first rows are all measured (the rest are sampled
        // by length): fewer for rows that come after others already measured.
        virtual int headRows() const { return kHeadRows; }
    };

    class TextMeasure
    {
    public:
        virtual ~TextMeasure() = default;
        // The one-line width of the text, rounded up to a whole unit, plus
        // both horizontal cell paddings, plus 1. Cached by the caller.
        virtual double textMin(const QString &text, bool bold) const = 0;
        // The width of the text laid out without a line limit (its longest
        // line), not rounded.
        virtual double textWidth(const QString &text, bool bold) const = 0;
    };

    // The width rules measure a column on a sample of its text cells: those
    // of the first kHeadRows rows (the rows in view as the grid opens, and
    // more) and the kLongestRows longest of the rest by the length of their
    // longest line (bold first among equals). A column of thousands of rows
    // then costs a pass over their lengths and a few hundred measures, and
    // its widest texts are still among those measured.
    static constexpr int kHeadRows = 300;
    static constexpr int kLongestRows = 24;
    // The sampled texts of a column, the first rows' in order, then the
    // longest of the rest.
    static QList<CellText> sampledTexts(const CellSource &cells, int column);

    // Rows added after the columns were measured (a long list handed over in
    // slices) widen them as measuring the whole list would: each fixed width
    // and each flexible column's natural width becomes the larger of what it
    // was and what the added rows need (added: their effectiveColumns and
    // flexNaturalWidths), so the rows already measured are not walked again.
    static void widen(QList<KvColumn> &effective, QList<std::optional<double>> &naturals,
                      const QList<KvColumn> &added, const QList<std::optional<double>> &addedNaturals);

    // The columns as laid out: a fixed column is widened to its bold label and,
    // when numeric, to its sampled text cells (bold ones measured bold); it
    // never shrinks. Flexible columns pass unchanged. A row's cell at position
    // c counts for column c, whatever spans come earlier in the row.
    static QList<KvColumn> effectiveColumns(const QList<KvColumn> &columns, const CellSource &cells,
                                            const TextMeasure &measure);

    // Auto-layout, first half: the natural width of each flexible column from
    // its content (bold label when the header shows, its sampled text cells),
    // plus both cell paddings (cellPaddingSum) and 1. None for fixed columns.
    // Independent of the offered width, so the widget computes it once per
    // change of rows, columns or style.
    static QList<std::optional<double>> flexNaturalWidths(const QList<KvColumn> &effective,
                                                          const CellSource &cells, const TextMeasure &measure,
                                                          bool showHeader, double cellPaddingSum);

    // Auto-layout, second half: every flexible column gets a fixed width so
    // that they share offeredWidth - fixed - 1 in proportion to their natural
    // widths. When the naturals add up to nothing the columns stay as they are;
    // when the fixed columns leave no room, the flexible ones keep their
    // natural widths and the grid scrolls sideways.
    static QList<KvColumn> autoLayout(const QList<KvColumn> &effective,
                                      const QList<std::optional<double>> &naturals, double offeredWidth);

    // The width the columns need before the grid scrolls sideways: fixed
    // widths plus flex x flexWidth for each flexible column.
    static double naturalWidth(const QList<KvColumn> &columns, double flexWidth);

    // The width the grid lays its columns out in: the natural width when it is
    // more than offered (the grid then scrolls sideways), else the offered one.
    static double layoutWidth(const QList<KvColumn> &columns, double flexWidth, double offeredWidth);

    // Where one cell of a row sits. cell is -1 for a column that the row
    // leaves empty. x is measured from the start edge of the row.
    struct Slot
    {
        int cell = -1;
        int firstColumn = 0;
        int columnCount = 1;
        double x = 0;
        double width = 0;
        bool operator==(const Slot &) const = default;
    };

    // Lays out one row of cells, given each cell's span (values below 1 count
    // as 1), across rowWidth. Cells take their spans in turn until the columns
    // run out; later cells are not shown and columns after the last cell are
    // left empty. A cell over fixed columns only is as wide as they are;
    // otherwise it is flexible with the flex of the flexible columns it covers,
    // and the flexible cells share what the row's fixed cells leave.
    static QList<Slot> rowSlots(const QList<KvColumn> &columns, const QList<int> &cellSpans, double rowWidth);

    // Which background a body row takes, the first that applies.
    enum class RowShade { Selected, Hovered, Custom, Odd, Plain };
    static RowShade rowShade(int row, bool selected, bool hovered, bool hasCustomBackground);

    // How a cell holds its content, by the first column it covers. The edges
    // are the physical ones of the right-to-left page.
    enum class CellAlign {
        Center,
        // Left edge, laid out left to right on one line (a one-column cell of a
        // numeric column).
        Left,
        // Right edge: the start of the page's text.
        Right,
    };
    static CellAlign cellAlign(const KvColumn &firstColumn, bool multiColumnSpan);
};

} // namespace vamlor::models
