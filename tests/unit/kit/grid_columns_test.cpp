/*
 * Exercises the layout arithmetic of GridColumns without a real font or view. TableMeasure
 * supplies text widths from a table and TableCells supplies rows of cells, so the expected numbers
 * can be worked out by hand. The tests follow the order of a layout: fixed columns grow to their
 * figures, flexible columns get natural widths and share the room left, the total decides between
 * filling and scrolling, and cells are placed over columns. One test measures a list in two slices
 * and requires the same result as measuring it whole. The last tables cover row shading and cell
 * alignment.
 */
#include "models/kit/grid_columns.h"

#include <QHash>
#include <cmath>
#include <gtest/gtest.h>

using namespace vamlor::models;
using CellText = GridColumns::CellText;

namespace {

// Texts measure by a table: a text's one-line width in units, bold adding a
// tenth. Unknown texts measure 10 units per character.
class TableMeasure : public GridColumns::TextMeasure
{
public:
    // Widths are for plain text; textWidth adds the tenth for bold, so a test enters a text once
    // for both.
    QHash<QString, double> widths;
    // Same amount as the 16 the tests pass to flexNaturalWidths, so both kinds of column add equal
    // padding.
    double padding = 16; // both cell paddings

    double textWidth(const QString &text, bool bold) const override
    {
        // The fallback counts characters, so "x" measures 10 and "name" measures 40 when no entry
        // is set.
        const double w = widths.value(text, 10.0 * text.size());
        return bold ? w * 1.1 : w;
    }
    // Smallest column width that holds the text: the width rounded up, both paddings and one spare
    // unit. A plain text of 58 needs 58 + 16 + 1 = 75; in bold it is 63.8, rounded up to 64, and
    // needs 81.
    double textMin(const QString &text, bool bold) const override
    {
        return std::ceil(textWidth(text, bold)) + padding + 1;
    }
};

// Rows of cells; none stands for a cell that is not itself a text (a view, a
// spanning cell).
class TableCells : public GridColumns::CellSource
{
public:
    // Outer list by row, inner list by cell position. Rows may differ in length, as
    // short_rows_are_skipped needs.
    QList<QList<std::optional<CellText>>> rows;

    int rowCount() const override { return int(rows.size()); }
    int cellCount(int row) const override { return int(rows[row].size()); }
    // Indexes without a check of its own, so a caller must stay below rowCount() and below the
    // cellCount() of that same row, not the number of columns.
    std::optional<CellText> cellText(int row, int cell) const override { return rows[row][cell]; }
};

// Setting a width is what makes the column fixed in these tests; flex keeps its default.
KvColumn fixed(double width, const QString &label = {}, bool numeric = false)
{
    KvColumn c;
    c.label = label;
    c.width = width;
    c.numeric = numeric;
    return c;
}

// The width stays unset, which is how the results tell a flexible column from a fixed one.
KvColumn flexible(int flex, const QString &label = {})
{
    KvColumn c;
    c.label = label;
    c.flex = flex;
    return c;
}

// Returns an optional so that a row can be written as a plain list mixing texts with std::nullopt
// for views.
std::optional<CellText> text(const QString &t, bool bold = false)
{
    return CellText{t, bold};
}

// ---- effective columns --------------------------------------------------

struct EffectiveCase
{
    const char *name;
    QList<KvColumn> columns;
    QList<QList<std::optional<CellText>>> rows;
    // One entry per column; none means the column must come out still without a width, as
    // flexible_numeric_untouched expects.
    QList<std::optional<double>> expectedWidths;
};

class EffectiveColumns : public ::testing::TestWithParam<EffectiveCase> {};

// Runs effectiveColumns on the case's columns and rows. A fixed column may grow to its bold label
// and, when numeric, to its cells; it must not shrink, and a text column's cells do not widen it.
TEST_P(EffectiveColumns, GrowFixedColumnsOnly)
{
    const auto &c = GetParam();
    TableMeasure measure;
    // "needs75" takes 75 with the paddings; "short" stays far below.
    measure.widths.insert(QStringLiteral("needs75"), 58);
    // Needs 75 as a plain cell and 81 as a bold one, both above the 60 of the numeric columns in
    // the cases.
    measure.widths.insert(QStringLiteral("12345.50"), 58);
    // Needs only 5 + 16 + 1 = 22, so rows of "9" leave a column of 60 as it is.
    measure.widths.insert(QStringLiteral("9"), 5);
    // One character long yet the widest of all at 70 + 16 + 1 = 87, so the resulting width shows
    // whether this text was measured.
    measure.widths.insert(QStringLiteral("W"), 70);
    TableCells cells;
    cells.rows = c.rows;

    const QList<KvColumn> out = GridColumns::effectiveColumns(c.columns, cells, measure);
    // The sizes must agree before the loop, which indexes the expected widths by the result's
    // positions.
    ASSERT_EQ(out.size(), c.expectedWidths.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].width, c.expectedWidths[i]) << "column " << i;
        // Growing may touch the width alone; label and numeric have to come through unchanged.
        EXPECT_EQ(out[i].label, c.columns[i].label);
        EXPECT_EQ(out[i].numeric, c.columns[i].numeric);
    }
}

// count rows of "9"; the row longAt holds "12345.50", and the rows from
// longerFrom on hold "12345.50" too, with a one-character "W" (measured wider
// than all) at the last row.
QList<QList<std::optional<CellText>>> numericRows(int count, int longAt, int longerFrom = -1)
{
    QList<QList<std::optional<CellText>>> rows;
    for (int i = 0; i < count; ++i) {
        // The default of -1 for longerFrom turns the second condition off, and a longAt of -1
        // matches no row. numericRows(5000, 4321) therefore holds a single long figure at row
        // 4321.
        QString t = i == longAt || (longerFrom >= 0 && i >= longerFrom) ? QStringLiteral("12345.50") : QStringLiteral("9");
        // Replaces the text chosen above, so with numericRows(400, -1, 300) rows 300 to 398 hold
        // the long figure and row 399 holds "W".
        if (longerFrom >= 0 && i == count - 1)
            t = QStringLiteral("W");
        rows.append({text(t)});
    }
    return rows;
}

// The last two cases differ in how many long figures compete with the final "W". With 99 of them
// it is passed over and the width is 75; with 9 of them, rows 330 to 338, it is still measured and
// the width is 87.
INSTANTIATE_TEST_SUITE_P(
    Grid, EffectiveColumns,
    ::testing::Values(
        EffectiveCase{"numeric_grows_to_longest_number", {fixed(60, {}, true)}, {{text("9")}, {text("12345.50")}},
                      {75.0}},
        EffectiveCase{"numeric_grows_to_bold_total",
                      {fixed(60, {}, true)},
                      {{text("9")}, {text("12345.50", true)}},
                      {81.0}},
        EffectiveCase{"numeric_grows_to_bold_label", {fixed(60, QStringLiteral("needs75"), true)}, {}, {81.0}},
        EffectiveCase{"wide_column_keeps_its_width", {fixed(150, QStringLiteral("short"))}, {{text("12345.50")}},
                      {150.0}},
        EffectiveCase{"text_column_ignores_long_cells", {fixed(60)}, {{text("12345.50")}}, {60.0}},
        EffectiveCase{"flexible_numeric_untouched", {[] {
                          // Label and cell both need more than the column states, so only its
                          // being flexible keeps it untouched.
                          KvColumn c = flexible(1, QStringLiteral("needs75"));
                          c.numeric = true;
                          return c;
                      }()},
                      {{text("12345.50")}},
                      {std::nullopt}},
        EffectiveCase{"views_and_spans_do_not_count", {fixed(60, {}, true)}, {{std::nullopt}, {std::nullopt}}, {60.0}},
        EffectiveCase{"cell_counts_by_position_not_span",
                      {fixed(40), fixed(60, {}, true)},
                      {{std::nullopt, text("12345.50")}},
                      {40.0, 75.0}},
        EffectiveCase{"short_rows_are_skipped", {fixed(40), fixed(60, {}, true)}, {{text("x")}}, {40.0, 60.0}},
        EffectiveCase{"first_rows_all_measured", {fixed(60, {}, true)}, numericRows(300, 299), {75.0}},
        EffectiveCase{"longest_figure_far_down_measured", {fixed(60, {}, true)}, numericRows(5000, 4321), {75.0}},
        // Past the first rows only the longest texts are measured: a short
        // one among thousands is not, however wide its glyphs.
        EffectiveCase{"short_text_far_down_not_measured",
                      {fixed(60, {}, true)},
                      numericRows(400, -1, 300),
                      {75.0}},
        EffectiveCase{"short_text_among_few_measured", {fixed(60, {}, true)}, numericRows(340, -1, 330), {87.0}}),
    vamlor::test::CaseName());

// ---- auto-layout --------------------------------------------------------

struct AutoLayoutCase
{
    const char *name;
    QList<KvColumn> columns;
    // Content width of each flexible column, by column position; fixed columns have none.
    QList<std::optional<double>> naturals;
    // Width the grid has for all columns together, fixed ones included.
    double offered;
    QList<std::optional<double>> expectedWidths;
};

class AutoLayout : public ::testing::TestWithParam<AutoLayoutCase> {};

TEST_P(AutoLayout, SharesTheRestByContent)
{
    const auto &c = GetParam();
    // Flexible columns leave here with a set width, so the later steps see fixed columns only.
    const QList<KvColumn> out = GridColumns::autoLayout(c.columns, c.naturals, c.offered);
    ASSERT_EQ(out.size(), c.expectedWidths.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Stops the test on a mismatch, because the check below dereferences both optionals.
        ASSERT_EQ(out[i].width.has_value(), c.expectedWidths[i].has_value()) << "column " << i;
        if (out[i].width) {
            EXPECT_DOUBLE_EQ(*out[i].width, *c.expectedWidths[i]) << "column " << i;
        }
    }
}

// In the first case the fixed columns take 250 of 1000, and one unit of the rest is held back,
// leaving 749. Split by content 200 to 600, that gives 749 * 200 / 800 = 187.25 and 561.75. When
// the fixed columns use up the whole width, the flexible one keeps its content width of 90 and the
// total exceeds the offer.
INSTANTIATE_TEST_SUITE_P(
    Grid, AutoLayout,
    ::testing::Values(
        AutoLayoutCase{"shared_one_to_three",
                       {fixed(100), flexible(1), fixed(150), flexible(1)},
                       {std::nullopt, 200.0, std::nullopt, 600.0},
                       1000,
                       {100.0, 187.25, 150.0, 561.75}},
        AutoLayoutCase{"flex_values_do_not_matter",
                       {flexible(5), flexible(1)},
                       {17.0, 17.0},
                       401,
                       {200.0, 200.0}},
        AutoLayoutCase{"no_room_keeps_content_widths",
                       {fixed(700), fixed(300), flexible(1)},
                       {std::nullopt, std::nullopt, 90.0},
                       1000,
                       {700.0, 300.0, 90.0}},
        AutoLayoutCase{"no_flexible_columns_unchanged", {fixed(100), fixed(50)}, {std::nullopt, std::nullopt}, 1000,
                       {100.0, 50.0}}),
    vamlor::test::CaseName());

TEST(GridAutoLayout, NaturalWidthsMeasureLabelsBoldAndSkipViews)
{
    TableMeasure measure;
    measure.widths.insert(QStringLiteral("name"), 40);
    // In bold this measures 110 and passes the plain 105 below; if weight were ignored, the plain
    // text would win.
    measure.widths.insert(QStringLiteral("long bold"), 100);
    measure.widths.insert(QStringLiteral("longest plain"), 105);
    TableCells cells;
    // The second row has a view in the flexible column and the third has no cell there at all;
    // neither may add to the width.
    cells.rows = {{text("x"), text("long bold", true)},
                  {text("x"), std::nullopt},
                  {text("x")},
                  {text("x"), text("longest plain")}};
    const QList<KvColumn> columns{fixed(50), flexible(1, QStringLiteral("name"))};

    const auto withHeader = GridColumns::flexNaturalWidths(columns, cells, measure, true, 16);
    ASSERT_EQ(withHeader.size(), 2);
    // A fixed column gets no natural width, although it has cells with text.
    EXPECT_FALSE(withHeader[0].has_value());
    // The bold cell measures 110, above the plain 105.
    EXPECT_DOUBLE_EQ(*withHeader[1], 110 + 16 + 1);

    // Only a view is left in the flexible column, so the label alone decides: 40 in bold is 44.
    cells.rows = {{text("x"), std::nullopt}};
    const auto labelOnly = GridColumns::flexNaturalWidths(columns, cells, measure, true, 16);
    EXPECT_DOUBLE_EQ(*labelOnly[1], 44 + 16 + 1);
    // Without the header the label no longer counts, and with no text to measure just the padding
    // and the spare unit remain.
    const auto noHeader = GridColumns::flexNaturalWidths(columns, cells, measure, false, 16);
    EXPECT_DOUBLE_EQ(*noHeader[1], 0 + 16 + 1);

    // Thousands of rows: the longest text far down still sets the width.
    cells.rows.clear();
    // Row 4000 alone holds the 105 wide text; the other rows hold "name", which would give only 40
    // + 16 + 1 = 57.
    for (int r = 0; r < 5000; ++r)
        cells.rows.append({text("x"), text(r == 4000 ? "longest plain" : "name")});
    const auto many = GridColumns::flexNaturalWidths(columns, cells, measure, false, 16);
    EXPECT_DOUBLE_EQ(*many[1], 105 + 16 + 1);
}

// A list handed over in slices: the rows after those measured already are
// measured alone (sampled as in the whole list: none of them among its head
// rows once it is past them) and widen the columns to what measuring the
// whole list gives.
TEST(GridAutoLayout, AddedRowsWidenAsTheWholeListWould)
{
    // The rows from first on, as the grid hands them over.
    struct AddedCells : GridColumns::CellSource
    {
        // Refers to the caller's cells without copying them, so they have to outlive this view.
        const TableCells &all;
        int first;
        AddedCells(const TableCells &cells, int from) : all(cells), first(from) {}
        // Row 0 here is row first of the whole list, and the accessors below add the same offset
        // back.
        int rowCount() const override { return all.rowCount() - first; }
        int cellCount(int row) const override { return all.cellCount(first + row); }
        std::optional<CellText> cellText(int row, int cell) const override { return all.cellText(first + row, cell); }
        // Head rows of the whole list that fall into this slice. Once first reaches kHeadRows the
        // result is 0; without the lower bound it would go negative.
        int headRows() const override { return std::max(0, GridColumns::kHeadRows - first); }
    };
    // Counts what it measures.
    struct CountingMeasure : TableMeasure
    {
        // Mutable because textWidth is const in the interface.
        mutable int measured = 0;
        double textWidth(const QString &text, bool bold) const override
        {
            // textMin reaches this override too, as it calls textWidth virtually, so measuring for
            // fixed columns is counted as well.
            ++measured;
            return TableMeasure::textWidth(text, bold);
        }
    };

    TableCells cells;
    // The digits need 10 + 16 + 1 = 27, so the fixed column grows from 20. The long name at row
    // 3500 measures 180 against 40 for "name" and lies outside the first 1000 rows.
    for (int r = 0; r < 4000; ++r)
        cells.rows.append({text(QString::number(r % 10)), text(r == 3500 ? "a much longer name" : "name")});
    const QList<KvColumn> columns{fixed(20, QString(), true), flexible(1)};
    CountingMeasure measure;
    const QList<KvColumn> whole = GridColumns::effectiveColumns(columns, cells, measure);
    const auto wholeNaturals = GridColumns::flexNaturalWidths(whole, cells, measure, false, 16);

    const int shown = 1000;
    TableCells first;
    first.rows = cells.rows.mid(0, shown);
    QList<KvColumn> widened = GridColumns::effectiveColumns(columns, first, measure);
    auto naturals = GridColumns::flexNaturalWidths(widened, first, measure, false, 16);
    // Shows that the first slice has not seen row 3500 (57 against 197), so the match after widen
    // is not there from the start.
    EXPECT_LT(*naturals[1], *wholeNaturals[1]);

    const AddedCells added(cells, shown);
    // Reset here so that the count below covers the added rows alone, not the whole list or the
    // first slice.
    measure.measured = 0;
    // Starts from the original columns, not the widened ones, so the added rows are judged on
    // their own and widen has to combine the two results.
    const QList<KvColumn> addedColumns = GridColumns::effectiveColumns(columns, added, measure);
    const auto addedNaturals = GridColumns::flexNaturalWidths(addedColumns, added, measure, false, 16);
    // Changes widened and naturals in place.
    GridColumns::widen(widened, naturals, addedColumns, addedNaturals);
    EXPECT_EQ(widened, whole);
    EXPECT_EQ(naturals, wholeNaturals);
    // The longest texts of the added rows in each column, and nothing else.
    EXPECT_LE(measure.measured, 2 * GridColumns::kLongestRows);
}

// ---- natural width and sideways scroll ---------------------------------

struct WidthCase
{
    const char *name;
    double offered;
    // The larger of the offered width and the natural width of 830.
    double expectedLayoutWidth;
};

class LayoutWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(LayoutWidth, ScrollsOnlyWhenColumnsNeedMore)
{
    const QList<KvColumn> columns{fixed(300), flexible(1), fixed(200), flexible(2)};
    // Fixed widths add up to 500, and each unit of flex needs at least 110: 500 + (1 + 2) * 110 =
    // 830.
    EXPECT_DOUBLE_EQ(GridColumns::naturalWidth(columns, 110), 830);
    EXPECT_DOUBLE_EQ(GridColumns::layoutWidth(columns, 110, GetParam().offered), GetParam().expectedLayoutWidth);
}

INSTANTIATE_TEST_SUITE_P(Grid, LayoutWidth,
                         ::testing::Values(WidthCase{"narrower_scrolls_at_natural", 800, 830},
                                           WidthCase{"exact_fills", 830, 830}, WidthCase{"wider_fills", 900, 900}),
                         vamlor::test::CaseName());

// ---- row slots ----------------------------------------------------------

struct SlotCase
{
    const char *name;
    QList<KvColumn> columns;
    // Columns taken by each cell in turn; the list may cover fewer or more columns than there are.
    QList<int> spans;
    double rowWidth;
    // Slots in column order. A cell of -1 marks a column that no cell of the row reaches, which
    // still gets its place and width.
    QList<GridColumns::Slot> expected;
};

class RowSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(RowSlots, PlaceCellsAcrossColumns)
{
    const auto &c = GetParam();
    const auto slots_ = GridColumns::rowSlots(c.columns, c.spans, c.rowWidth);
    // The number of slots is part of the result: surplus cells get none, and uncovered columns get
    // one each.
    ASSERT_EQ(slots_.size(), c.expected.size());
    for (qsizetype i = 0; i < slots_.size(); ++i) {
        EXPECT_EQ(slots_[i].cell, c.expected[i].cell) << "slot " << i;
        EXPECT_EQ(slots_[i].firstColumn, c.expected[i].firstColumn) << "slot " << i;
        EXPECT_EQ(slots_[i].columnCount, c.expected[i].columnCount) << "slot " << i;
        // Positions and widths may come from dividing the room by flex, so a tiny rounding
        // difference is allowed.
        EXPECT_NEAR(slots_[i].x, c.expected[i].x, 1e-9) << "slot " << i;
        EXPECT_NEAR(slots_[i].width, c.expected[i].width, 1e-9) << "slot " << i;
    }
}

using S = GridColumns::Slot;

// A span over fixed columns adds their widths: 100 + 100 + 80 = 280. Once a span includes a
// flexible column, it counts by flex alone and its fixed widths are not reserved: the row of 480
// is split 2 to 1 into 320 and 160. Spans below one count as one, spans past the last column are
// cut, and flexible columns get 0, not less, when the fixed ones exceed the row.
INSTANTIATE_TEST_SUITE_P(
    Grid, RowSlots,
    ::testing::Values(
        SlotCase{"plain_row_fixed_and_flex",
                 {fixed(100), flexible(1), flexible(3)},
                 {1, 1, 1},
                 500,
                 {S{0, 0, 1, 0, 100}, S{1, 1, 1, 100, 100}, S{2, 2, 1, 200, 300}}},
        SlotCase{"span_over_fixed_columns_sums_them",
                 {fixed(100), fixed(100), fixed(80), flexible(1)},
                 {3, 1},
                 400,
                 {S{0, 0, 3, 0, 280}, S{1, 3, 1, 280, 120}}},
        SlotCase{"span_over_mixed_takes_flex_share_only",
                 {fixed(100), flexible(2), fixed(80), flexible(1)},
                 {3, 1},
                 480,
                 {S{0, 0, 3, 0, 320}, S{1, 3, 1, 320, 160}}},
        SlotCase{"missing_cells_leave_columns_empty",
                 {fixed(100), flexible(1), fixed(50)},
                 {1},
                 300,
                 {S{0, 0, 1, 0, 100}, S{-1, 1, 1, 100, 150}, S{-1, 2, 1, 250, 50}}},
        SlotCase{"extra_cells_are_not_shown", {fixed(100), fixed(50)}, {1, 1, 1, 1}, 150,
                 {S{0, 0, 1, 0, 100}, S{1, 1, 1, 100, 50}}},
        SlotCase{"span_past_the_end_is_cut", {fixed(100), fixed(50)}, {1, 4}, 150,
                 {S{0, 0, 1, 0, 100}, S{1, 1, 1, 100, 50}}},
        SlotCase{"span_below_one_counts_one", {fixed(100), fixed(50)}, {0, -3}, 150,
                 {S{0, 0, 1, 0, 100}, S{1, 1, 1, 100, 50}}},
        SlotCase{"fixed_overflow_gives_flex_nothing", {fixed(300), flexible(1)}, {1, 1}, 200,
                 {S{0, 0, 1, 0, 300}, S{1, 1, 1, 300, 0}}}),
    vamlor::test::CaseName());

// ---- row shade and cell alignment -------------------------------------

struct ShadeCase
{
    const char *name;
    // Counted from 0, so the first row is even and plain and the second is the first striped one.
    int row;
    bool selected;
    bool hovered;
    bool custom;
    GridColumns::RowShade expected;
};

class RowShadeRule : public ::testing::TestWithParam<ShadeCase> {};

// Several flags may be set at once; the shade is that of the first rule that applies, in the order
// selected, hovered, custom, then odd or plain.
TEST_P(RowShadeRule, FirstThatApplies)
{
    const auto &c = GetParam();
    EXPECT_EQ(GridColumns::rowShade(c.row, c.selected, c.hovered, c.custom), c.expected);
}

using Shade = GridColumns::RowShade;

// Each of the first three cases also sets the conditions below the one it expects where they
// matter, so swapping two rules would make a case fail.
INSTANTIATE_TEST_SUITE_P(Grid, RowShadeRule,
                         ::testing::Values(ShadeCase{"selected_wins_over_hover", 1, true, true, true, Shade::Selected},
                                           ShadeCase{"hover_wins_over_row_colour", 2, false, true, true, Shade::Hovered},
                                           ShadeCase{"row_colour_wins_over_stripe", 1, false, false, true,
                                                     Shade::Custom},
                                           ShadeCase{"odd_row_striped", 1, false, false, false, Shade::Odd},
                                           ShadeCase{"first_row_plain", 0, false, false, false, Shade::Plain},
                                           ShadeCase{"even_row_plain", 4, false, false, false, Shade::Plain}),
                         vamlor::test::CaseName());

struct AlignCase
{
    const char *name;
    bool numeric;
    bool center;
    // Matters for numbers: with it set, a numeric cell goes to the right as text does.
    bool multi;
    GridColumns::CellAlign expected;
};

class CellAlignRule : public ::testing::TestWithParam<AlignCase> {};

TEST_P(CellAlignRule, ByFirstColumn)
{
    const auto &c = GetParam();
    // Only the two flags matter here; label, width and flex stay at their defaults.
    KvColumn column;
    column.numeric = c.numeric;
    column.center = c.center;
    EXPECT_EQ(GridColumns::cellAlign(column, c.multi), c.expected);
}

using Align = GridColumns::CellAlign;

// Centring is checked with numeric also set, so it must win over the left alignment of figures.
INSTANTIATE_TEST_SUITE_P(Grid, CellAlignRule,
                         ::testing::Values(AlignCase{"center_wins", true, true, false, Align::Center},
                                           AlignCase{"numeric_cell_left", true, false, false, Align::Left},
                                           AlignCase{"numeric_span_right", true, false, true, Align::Right},
                                           AlignCase{"text_right", false, false, false, Align::Right}),
                         vamlor::test::CaseName());

} // namespace
