/*
 * Works out column widths from labels and sampled cell texts, then places the cells of a row on
 * them. effectiveColumns comes first, flexNaturalWidths measures the columns it left flexible,
 * autoLayout turns those measures into widths for the offered space, and rowSlots lays out a
 * single row. Nothing is kept between calls: the caller holds the columns and the list of
 * naturals, which runs parallel to them by index. A column's width is read only after isFixed()
 * said yes.
 */
#include "models/kit/grid_columns.h"

#include <algorithm>
#include <vector>

namespace vamlor::models {

namespace {

// What a text needs of a column's width grows with its longest line.
qsizetype longestLineLength(const QString &text)
{
    // Counts characters, not layout units, so it only ranks texts for the sample. "ab\nabcd\nx"
    // gives 2, then 4, and the return adds the tail after the last break, 1 long, so the result is
    // 4.
    qsizetype longest = 0;
    qsizetype start = 0;
    for (qsizetype end = text.indexOf(u'\n'); end >= 0; end = text.indexOf(u'\n', start)) {
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return std::max(longest, text.size() - start);
}

} // namespace

QList<GridColumns::CellText> GridColumns::sampledTexts(const CellSource &cells, int column)
{
    // Keeps the length and the row instead of the text, so a list of thousands of rows does not
    // hold all its texts at once; the chosen few are read a second time below.
    struct Candidate
    {
        qsizetype length = 0;
        bool bold = false;
        int row = 0;
    };
    QList<CellText> out;
    std::vector<Candidate> rest;
    const int rows = cells.rowCount();
    const int head = cells.headRows();
    for (int r = 0; r < rows; ++r) {
        if (cells.cellCount(r) <= column)
            continue;
        std::optional<CellText> text = cells.cellText(r, column);
        if (!text)
            continue;
        if (r < head)
            out.append(std::move(*text));
        else
            rest.push_back({longestLineLength(text->text), text->bold, r});
    }
    if (rest.size() > size_t(kLongestRows)) {
        // This only parts the longest kLongestRows from the others and sorts neither side. The
        // order within the sample is therefore open, which is enough for callers that take a
        // maximum over it.
        std::nth_element(rest.begin(), rest.begin() + kLongestRows, rest.end(),
                         [](const Candidate &a, const Candidate &b) {
                             return a.length != b.length ? a.length > b.length : a.bold && !b.bold;
                         });
        rest.resize(kLongestRows);
    }
    // The second read is used without a test, so the source must still have a text for a cell that
    // gave one in the first pass.
    for (const Candidate &c : rest)
        out.append(*cells.cellText(c.row, column));
    return out;
}

void GridColumns::widen(QList<KvColumn> &effective, QList<std::optional<double>> &naturals,
                        const QList<KvColumn> &added, const QList<std::optional<double>> &addedNaturals)
{
    // Entries are paired by index and merged only where both sides are fixed, so both lists must
    // come from the same columns. A width of 80 against an added 95 becomes 95; against 70 it
    // stays 80.
    for (qsizetype c = 0; c < effective.size() && c < added.size(); ++c)
        if (effective[c].isFixed() && added[c].isFixed())
            effective[c].width = std::max(*effective[c].width, *added[c].width);
    for (qsizetype c = 0; c < naturals.size() && c < addedNaturals.size(); ++c)
        if (naturals[c] && addedNaturals[c])
            naturals[c] = std::max(*naturals[c], *addedNaturals[c]);
}

QList<KvColumn> GridColumns::effectiveColumns(const QList<KvColumn> &columns, const CellSource &cells,
                                              const TextMeasure &measure)
{
    QList<KvColumn> out;
    out.reserve(columns.size());
    for (qsizetype c = 0; c < columns.size(); ++c) {
        KvColumn column = columns[c];
        if (!column.isFixed()) {
            out.append(std::move(column));
            continue;
        }
        // The declared width is the floor: 60 with a label needing 72 and a numeric cell needing
        // 90 becomes 90. In a column that is not numeric the cells are not measured, and it would
        // end at 72. textMin already contains the paddings, so none are added here.
        double width = *column.width;
        if (!column.label.isEmpty())
            width = std::max(width, measure.textMin(column.label, true));
        // A bold total is wider than the same figure in a plain row.
        if (column.numeric)
            for (const CellText &text : sampledTexts(cells, int(c)))
                width = std::max(width, measure.textMin(text.text, text.bold));
        column.width = width;
        out.append(std::move(column));
    }
    return out;
}

QList<std::optional<double>> GridColumns::flexNaturalWidths(const QList<KvColumn> &effective,
                                                            const CellSource &cells, const TextMeasure &measure,
                                                            bool showHeader, double cellPaddingSum)
{
    QList<std::optional<double>> naturals(effective.size());
    for (qsizetype i = 0; i < effective.size(); ++i) {
        if (effective[i].isFixed())
            continue;
        double content = showHeader ? measure.textWidth(effective[i].label, true) : 0.0;
        for (const CellText &text : sampledTexts(cells, int(i)))
            content = std::max(content, measure.textWidth(text.text, text.bold));
        // textWidth leaves the paddings out, unlike textMin, so they are added once here: content
        // of 100 with paddings of 16 gives 117.
        naturals[i] = content + cellPaddingSum + 1;
    }
    return naturals;
}

QList<KvColumn> GridColumns::autoLayout(const QList<KvColumn> &effective,
                                        const QList<std::optional<double>> &naturals, double offeredWidth)
{
    double fixed = 0;
    double natural = 0;
    for (qsizetype i = 0; i < effective.size(); ++i) {
        if (effective[i].isFixed())
            fixed += *effective[i].width;
        else if (i < naturals.size() && naturals[i])
            natural += *naturals[i];
    }
    // Also keeps the division by natural below from dividing by zero; being negated, the test
    // catches NaN as well.
    if (!(natural > 0))
        return effective;

    // With no room left beside the fixed columns the shares would be zero or
    // negative; the flexible columns keep their content widths instead and the
    // grid scrolls sideways to show them.
    const double room = offeredWidth - fixed - 1;
    QList<KvColumn> out = effective;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isFixed())
            continue;
        const double own = (i < naturals.size() && naturals[i]) ? *naturals[i] : 0.0;
        // With 401 offered and 100 fixed the room is 300, so naturals of 50 and 100 become 100 and
        // 200. The shares shrink the same way when the room is less than the naturals. A flexible
        // column without a natural gets 0.
        out[i].width = room > 0 ? own * room / natural : own;
    }
    return out;
}

double GridColumns::naturalWidth(const QList<KvColumn> &columns, double flexWidth)
{
    double sum = 0;
    // A fixed 80 and a flex of 2 at a flexWidth of 50 need 180.
    for (const KvColumn &column : columns)
        sum += column.isFixed() ? *column.width : column.flex * flexWidth;
    return sum;
}

double GridColumns::layoutWidth(const QList<KvColumn> &columns, double flexWidth, double offeredWidth)
{
    return std::max(naturalWidth(columns, flexWidth), offeredWidth);
}

QList<GridColumns::Slot> GridColumns::rowSlots(const QList<KvColumn> &columns, const QList<int> &cellSpans,
                                               double rowWidth)
{
    struct Piece
    {
        Slot slot;
        bool fixed = true;
        double fixedWidth = 0;
        int flex = 0;
    };
    const int columnCount = int(columns.size());
    QList<Piece> pieces;
    pieces.reserve(columnCount);

    // One flexible column makes the whole piece flexible. A cell over a fixed 50 and a flex of 2
    // shares as flex 2, and the 50 is not set aside for it, since only fixed pieces enter
    // fixedSum.
    auto place = [&](int cell, int first, int count) {
        Piece piece;
        piece.slot.cell = cell;
        piece.slot.firstColumn = first;
        piece.slot.columnCount = count;
        for (int c = first; c < first + count; ++c) {
            if (columns[c].isFixed()) {
                piece.fixedWidth += *columns[c].width;
            } else {
                piece.fixed = false;
                piece.flex += columns[c].flex;
            }
        }
        pieces.append(piece);
    };

    int column = 0;
    for (qsizetype k = 0; k < cellSpans.size() && column < columnCount; ++k) {
        // A span reaching past the last column is cut: 5 at column 2 of 4 covers 2. The count is
        // at least 1, so each cell moves the column on.
        const int count = std::min(std::max(1, cellSpans[k]), columnCount - column);
        place(int(k), column, count);
        column += count;
    }
    // Columns without a cell still get a piece each, so they take their width or their share of
    // the free space and the cells before them do not spread over it.
    for (; column < columnCount; ++column)
        place(-1, column, 1);

    double fixedSum = 0;
    int flexSum = 0;
    for (const Piece &piece : pieces) {
        if (piece.fixed)
            fixedSum += piece.fixedWidth;
        else
            flexSum += piece.flex;
    }
    // A row of 400 with 100 fixed leaves 300, which flexes of 1 and 2 split into 100 and 200. When
    // the fixed pieces are wider than the row, the flexible ones get 0 instead of a negative
    // width.
    const double free = std::max(0.0, rowWidth - fixedSum);

    QList<Slot> placed;
    placed.reserve(pieces.size());
    double x = 0;
    for (Piece &piece : pieces) {
        piece.slot.x = x;
        if (piece.fixed)
            piece.slot.width = piece.fixedWidth;
        else
            piece.slot.width = flexSum > 0 ? free * piece.flex / flexSum : 0.0;
        x += piece.slot.width;
        placed.append(piece.slot);
    }
    return placed;
}

GridColumns::RowShade GridColumns::rowShade(int row, bool selected, bool hovered, bool hasCustomBackground)
{
    if (selected)
        return RowShade::Selected;
    if (hovered)
        return RowShade::Hovered;
    if (hasCustomBackground)
        return RowShade::Custom;
    return row % 2 != 0 ? RowShade::Odd : RowShade::Plain;
}

GridColumns::CellAlign GridColumns::cellAlign(const KvColumn &firstColumn, bool multiColumnSpan)
{
    if (firstColumn.center)
        return CellAlign::Center;
    // Centring was tested first and wins over numeric. A numeric first column does not decide for
    // a cell spanning several columns, which goes to the right edge like text.
    if (firstColumn.numeric && !multiColumnSpan)
        return CellAlign::Left;
    return CellAlign::Right;
}

} // namespace vamlor::models
