/*
 * Checks the grid through its public surface: each test builds a KvGrid, gives it a size, columns
 * and rows, shows it, lets queued work finish and then reads back rectangles, visible rows, cell
 * widgets, colours or tooltips. Mouse input goes straight to the viewport, at points taken from
 * the grid's own row rectangles, so no test depends on pixel positions of its own. Keyboard tests
 * need an active window first, since focus is otherwise not reported. Column widths are given in
 * interface units, while widget sizes and rectangles are in pixels; at the scale used here 830
 * units make 622.5 pixels.
 */
#include "ui/kit/kv_col_span.h"
#include "ui/kit/kv_grid.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vamlor::ui;
using vamlor::models::KvColumn;

namespace {

// Runs queued work, including the deletion of views that left the view.
void settle()
{
    // Several rounds are run because work done in one round, such as a layout, can post more work
    // for the next.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        // processEvents() alone does not reliably deliver deferred deletions when no event loop is
        // running, so they are sent by hand. Without this, views already given up would still be
        // found as children and upset the counts.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The width is in interface units, not pixels. The label must end in a null character, as
// fromUtf16() is called without a length.
KvColumn fixed(double width, const char16_t *label = u"", bool numeric = false)
{
    KvColumn c;
    c.label = QString::fromUtf16(label);
    c.width = width;
    c.numeric = numeric;
    return c;
}

// Leaves the width at its default and sets only the share: columns with flex 1 and 2 divide the
// room that the fixed columns leave over.
KvColumn flexible(int flex, const char16_t *label = u"")
{
    KvColumn c;
    c.label = QString::fromUtf16(label);
    c.flex = flex;
    return c;
}

// Sends the event synchronously, so a test can check the result on the next line without settle().
// The position is in the target's own coordinates. With the default button a MouseMove is plain
// hovering.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButton button = Qt::NoButton)
{
    // Qt expects the set of buttons held after the event: a press includes the button just
    // pressed, a release of the sole button leaves none.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void click(QWidget *target, const QPoint &pos)
{
    sendMouse(target, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, pos, Qt::LeftButton);
}

// The number in each text is row * 10 + cell, so row 2, cell 1 reads 21. The texts stay distinct
// as long as a row has at most ten cells.
QList<KvGridRow> textRows(int count, int cells = 3)
{
    QList<KvGridRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        KvGridRow row;
        for (int c = 0; c < cells; ++c)
            row.append(QStringLiteral("صنف %1").arg(i * 10 + c));
        rows.append(row);
    }
    return rows;
}

// ---- only the rows in view have views ----------------------------------

TEST(KvGridVirtual, ViewsExistOnlyForRowsInView)
{
    KvGrid grid;
    grid.resize(600, 400);
    grid.setColumns({flexible(1, u"الاسم"), fixed(120, u"إجراء")});
    // Counts calls of the factory below, which holds it by reference. Comparing it with the number
    // of live buttons tells views created apart from views that still exist.
    int made = 0;
    QList<KvGridRow> rows;
    for (int i = 0; i < 5000; ++i) {
        rows.append({QStringLiteral("صنف %1").arg(i), KvGridCell::widget(QStringLiteral("act"), [&made](QWidget *parent) {
                         ++made;
                         return new QPushButton(QStringLiteral("حذف"), parent);
                     })});
    }
    grid.setRows(rows);
    grid.show();
    settle();

    // Counts the buttons below the viewport afresh on each call. The count includes views waiting
    // to be deleted, which is why settle() has to run before it is used.
    auto liveViews = [&] { return grid.viewport()->findChildren<QPushButton *>().size(); };
    // Both ends are inclusive, so the number of rows in view is last - first + 1: rows 0 to 9
    // would be ten rows and need ten views.
    const auto [first, last] = grid.visibleRows();
    ASSERT_EQ(first, 0);
    ASSERT_GT(last, 5);
    EXPECT_LT(last, 60) << "a 400 pixel window shows a few dozen rows";
    EXPECT_EQ(liveViews(), last - first + 1) << "one view per row in view, none for the rest";
    for (int row = first; row <= last; ++row)
        EXPECT_NE(grid.cellWidget(row, 1), nullptr) << "row " << row;
    EXPECT_EQ(grid.cellWidget(last + 1, 1), nullptr);
    // Rows are first placed at an estimate; once a view's height is known a
    // few rows may drop out of view again.
    EXPECT_LE(made, last - first + 1 + 5);

    // Counting from here isolates the jump. An exact match afterwards shows that none of the rows
    // passed over between the top and row 2500 had a view made for it.
    const int madeBefore = made;
    grid.scrollToRow(2500);
    settle();
    const auto [first2, last2] = grid.visibleRows();
    EXPECT_LE(first2, 2500);
    EXPECT_GE(last2, 2500);
    EXPECT_NE(grid.cellWidget(2500, 1), nullptr);
    EXPECT_EQ(grid.cellWidget(0, 1), nullptr) << "views of rows scrolled away are gone";
    EXPECT_EQ(liveViews(), last2 - first2 + 1);
    EXPECT_EQ(made - madeBefore, last2 - first2 + 1) << "only the rows that came into view got views";
}

// A cell widget is identified by its key: the factory runs for a new key, and the third argument,
// the binder, brings a kept view up to date. The test goes through both paths, first the same key
// with another state, then another key in the same place.
TEST(KvGridVirtual, ViewWithSameKeySurvivesNewRowsAndIsRebound)
{
    KvGrid grid;
    grid.resize(500, 300);
    grid.setColumns({flexible(1), fixed(80)});
    auto rowsWith = [](const QString &key, bool checked) {
        // The state is captured by value because the grid calls the binder after this helper has
        // returned, when its parameters no longer exist.
        return QList<KvGridRow>{{QStringLiteral("أ"), KvGridCell::widget(
                                                          key, [](QWidget *parent) { return new QCheckBox(parent); },
                                                          [checked](QWidget *w) {
                                                              static_cast<QCheckBox *>(w)->setChecked(checked);
                                                          })}};
    };
    grid.setRows(rowsWith(QStringLiteral("a"), false));
    grid.show();
    settle();
    QWidget *first = grid.cellWidget(0, 1);
    ASSERT_NE(first, nullptr);
    first->setFocus();

    grid.setRows(rowsWith(QStringLiteral("a"), true));
    settle();
    // Same pointer means the view was kept rather than rebuilt, and the changed check mark shows
    // that the new row's binder was run on it.
    EXPECT_EQ(grid.cellWidget(0, 1), first);
    EXPECT_TRUE(static_cast<QCheckBox *>(first)->isChecked());

    // From here on the old pointer serves only for comparison and must not be dereferenced, as the
    // view it names may have been deleted.
    grid.setRows(rowsWith(QStringLiteral("b"), false));
    settle();
    EXPECT_NE(grid.cellWidget(0, 1), nullptr);
    EXPECT_NE(grid.cellWidget(0, 1), first);
}

// ---- keys ------------------------------------------------------------------

// Views made after the page still stand where their grid stands in the Tab
// order: a field before the grid, the rows' editors row by row, a field
// after it, whether or not the grid takes the focus itself. Up and Down go
// to the same editor of the row above or below, over a disabled one.
TEST(KvGridKeys, EditorsFollowTheGridInTabOrderAndArrowsMoveBetweenRows)
{
    for (const bool gridTakesFocus : {true, false}) {
        SCOPED_TRACE(gridTakesFocus);
        // The page owns the grid and both fields through their parent, so each pass of the loop
        // starts from fresh widgets and nothing needs deleting by hand.
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        auto *before = new QLineEdit(&page);
        auto *grid = new KvGrid(&page);
        auto *after = new QLineEdit(&page);
        column->addWidget(before);
        column->addWidget(grid);
        column->addWidget(after);
        if (!gridTakesFocus)
            grid->setFocusPolicy(Qt::NoFocus);
        grid->setColumns({flexible(1), fixed(80), fixed(80)});
        QList<KvGridRow> rows;
        for (int i = 0; i < 3; ++i) {
            auto editor = [i](QWidget *parent) {
                auto *edit = new QLineEdit(parent);
                // Only row 1 is disabled, which puts a gap between rows 0 and 2 for both Tab and
                // the arrow keys to pass over.
                edit->setEnabled(i != 1);
                return edit;
            };
            rows.append({QStringLiteral("صنف"), KvGridCell::widget(QStringLiteral("q%1").arg(i), editor),
                         KvGridCell::widget(QStringLiteral("d%1").arg(i), editor)});
        }
        page.resize(500, 400);
        page.show();
        page.activateWindow();
        // QApplication::focusWidget() stays null until the window is active, and the key clicks
        // below are sent to whatever it returns.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        // Rows are set only now, when the field after the grid already exists. Qt's default Tab
        // order follows creation, so editors made this late would come after that field unless the
        // grid places them itself.
        grid->setRows(rows);
        settle();
        // With the grid in the chain the walk has seven stops: the first field, the grid, two
        // editors each in rows 0 and 2, and the last field. Without it there are six.
        QList<QWidget *> expected{before};
        if (gridTakesFocus)
            expected << grid;
        for (const int row : {0, 2})
            expected << grid->cellWidget(row, 1) << grid->cellWidget(row, 2);
        expected << after;
        before->setFocus(Qt::TabFocusReason);
        // The starting widget is recorded before any key is sent, so the loop begins at 1 and
        // presses Tab once less than there are stops.
        QList<QWidget *> walked{QApplication::focusWidget()};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget();
        }
        EXPECT_EQ(walked, expected);

        // Starts in the second editor column, so that the checks also prove the arrows keep to the
        // same column instead of taking the first editor of the row.
        grid->cellWidget(0, 2)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), grid->cellWidget(2, 2)) << "Down skips the disabled row";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), grid->cellWidget(0, 2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(QApplication::focusWidget(), grid->cellWidget(0, 2)) << "Up on the first row stays";
    }
}

// Tab through a grid taller than its frame goes on row by row past the
// frame's edge: each row reached is scrolled into sight and the rows after
// it get their editors.
TEST(KvGridKeys, TabGoesOnPastTheEdgeOfAScrolledGrid)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *grid = new KvGrid(&page);
    auto *after = new QLineEdit(&page);
    column->addWidget(grid);
    column->addWidget(after);
    grid->setColumns({flexible(1), fixed(80)});
    QList<KvGridRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.append({QStringLiteral("صنف"), KvGridCell::widget(QStringLiteral("q%1").arg(i), [](QWidget *parent) {
                         return new QLineEdit(parent);
                     })});
    grid->setRows(rows);
    page.resize(500, 300);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    settle();
    // Guards the premise of the test: if all 40 rows fitted into the window, nothing would have to
    // scroll and the loop would pass without proving anything.
    ASSERT_EQ(grid->cellWidget(39, 1), nullptr) << "the last row is in view already";
    grid->cellWidget(0, 1)->setFocus(Qt::TabFocusReason);
    for (int row = 1; row < 40; ++row) {
        // There is no settle() before the checks, so the scrolling and the creation of the next
        // row's editor must be finished when the key click returns.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *editor = grid->cellWidget(row, 1);
        ASSERT_TRUE(editor && editor->hasFocus()) << "Tab left the grid at row " << row;
        // The visible region leaves out what the frame clips, so it equals the whole rectangle
        // only if the editor is completely in sight, not just partly.
        EXPECT_EQ(editor->visibleRegion().boundingRect(), editor->rect()) << "row " << row << " is out of sight";
    }
    // Focus is on row 39 now, the last one, so this Tab has no further row to go to and must leave
    // the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
}

// ---- row colours ---------------------------------------------------------

struct ShadeCase
{
    // gtest wants the names of parameterized cases unique and made of letters, digits and
    // underscores only.
    const char *name;
    int row;
    std::optional<int> selected;
    std::optional<int> hovered;
    QColor rowColor; // for the probed row; invalid for none
    QRgb expected;
};

class KvGridShade : public ::testing::TestWithParam<ShadeCase> {};

TEST_P(KvGridShade, RowTakesTheFirstColourThatApplies)
{
    const auto &c = GetParam();
    KvGrid grid;
    grid.resize(500, 400);
    grid.setColumns({flexible(1), flexible(1)});
    // Empty texts keep glyphs away from the probed pixel, so that it shows the background alone.
    grid.setRows(QList<KvGridRow>(6, KvGridRow{QString(), QString()}));
    grid.setSelectedRow(c.selected);
    if (c.rowColor.isValid()) {
        // Default-constructed colours are invalid, which stands for no colour of its own, so only
        // the probed row is given one.
        QList<QColor> colors(6);
        colors[c.row] = c.rowColor;
        grid.setRowBackgrounds(colors);
    }
    grid.show();
    settle();
    if (c.hovered)
        sendMouse(grid.viewport(), QEvent::MouseMove, grid.rowRect(*c.hovered).center());
    EXPECT_EQ(grid.hoveredRow(), c.hovered);

    // The two equal columns meet near the middle of the band, where a border could be hit. Halving
    // x moves the probe to the middle of one column: in a band 500 pixels wide, from about 250 to
    // about 125.
    const QRect band = grid.rowRect(c.row);
    const QImage image = grid.viewport()->grab().toImage();
    // The middle of the row: inside a cell, clear of borders and text.
    EXPECT_EQ(image.pixel(band.center().x() / 2, band.center().y()), c.expected)
        << std::hex << image.pixel(band.center().x() / 2, band.center().y());
}

INSTANTIATE_TEST_SUITE_P(
    Grid, KvGridShade,
    ::testing::Values(ShadeCase{"first_row_white", 0, {}, {}, {}, 0xFFFFFFFF},
                      ShadeCase{"odd_row_striped", 1, {}, {}, {}, 0xFFFAFBFC},
                      ShadeCase{"row_colour", 2, {}, {}, QColor(0xFFFFF3E0), 0xFFFFF3E0},
                      ShadeCase{"hover_over_row_colour", 2, {}, 2, QColor(0xFFFFF3E0), 0xFFE3ECF5},
                      ShadeCase{"selected", 3, 3, {}, {}, 0xFFE3F2FD},
                      ShadeCase{"selected_keeps_colour_when_hovered", 3, 3, 3, {}, 0xFFE3F2FD},
                      ShadeCase{"hover_elsewhere_leaves_row", 1, {}, 4, {}, 0xFFFAFBFC}),
    vamlor::test::CaseName());

TEST(KvGridHover, LeavingTheGridClearsHover)
{
    KvGrid grid;
    grid.resize(400, 300);
    grid.setColumns({flexible(1)});
    grid.setRows(textRows(5, 1));
    grid.show();
    settle();
    sendMouse(grid.viewport(), QEvent::MouseMove, grid.rowRect(1).center());
    EXPECT_EQ(grid.hoveredRow(), 1);
    // Sent to the viewport, the same widget that received the move, since that is where the hover
    // began.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid.viewport(), &leave);
    EXPECT_FALSE(grid.hoveredRow().has_value());
}

// ---- row taps --------------------------------------------------------------

TEST(KvGridTap, TapCallsWithTheRowAndShowsTheHand)
{
    KvGrid grid;
    grid.resize(400, 300);
    grid.setColumns({flexible(1), flexible(1)});
    grid.setRows(textRows(8, 2));
    QList<int> tapped;
    grid.setOnRowTap([&](int row) { tapped.append(row); });
    grid.show();
    settle();

    click(grid.viewport(), grid.rowRect(3).center());
    // A move with no button held changes the cursor but must not count as a tap, hence the list
    // still holds only row 3.
    sendMouse(grid.viewport(), QEvent::MouseMove, grid.rowRect(5).center());
    EXPECT_EQ(tapped, QList<int>{3});
    EXPECT_EQ(grid.viewport()->cursor().shape(), Qt::PointingHandCursor);

    // Pressed on one row and released on another is no tap.
    sendMouse(grid.viewport(), QEvent::MouseButtonPress, grid.rowRect(1).center(), Qt::LeftButton);
    sendMouse(grid.viewport(), QEvent::MouseButtonRelease, grid.rowRect(2).center(), Qt::LeftButton);
    EXPECT_EQ(tapped, QList<int>{3});

    // An empty function takes the handler away. The cursor has to change back as well, or rows
    // would still look clickable; no mouse move is sent after this before the cursor is checked.
    grid.setOnRowTap({});
    click(grid.viewport(), grid.rowRect(4).center());
    EXPECT_EQ(tapped, QList<int>{3});
    EXPECT_NE(grid.viewport()->cursor().shape(), Qt::PointingHandCursor);
}

// ---- tooltips ----------------------------------------------------------------

// A header cell and a text cell can explain themselves; the rest say
// nothing. Right to left, as the pages are.
TEST(KvGridToolTip, HeaderAndCellTipsFollowTheirColumn)
{
    KvGrid grid;
    grid.setLayoutDirection(Qt::RightToLeft);
    grid.resize(600, 300);
    grid.setColumns({fixed(100, u"الصنف"), fixed(90, u"هدية مجانية", true), flexible(1)});
    QList<KvGridRow> rows = textRows(3, 3);
    // Only this one cell gets a tip. The checks below probe its neighbours in the same column and
    // in the same row, so a tip tied to a whole row or column would be noticed.
    rows[1][2] = KvGridCell::text(QStringLiteral("3"), {QColor(Qt::red), true, 0}).withToolTip(QStringLiteral("ناقص"));
    grid.setRows(rows);
    grid.setHeaderToolTip(1, QStringLiteral("كمية إضافية مجانية"));
    grid.show();
    settle();

    // Half the header height is inside the header. The x position comes from a body cell of the
    // wanted column, which holds in either layout direction without adding up widths.
    const int y = grid.headerHeight() / 2;
    EXPECT_EQ(grid.headerToolTipAt(QPoint(grid.cellRect(0, 1).center().x(), y)), QStringLiteral("كمية إضافية مجانية"));
    EXPECT_EQ(grid.headerToolTipAt(QPoint(grid.cellRect(0, 0).center().x(), y)), QString());
    EXPECT_EQ(grid.headerToolTipAt(QPoint(grid.cellRect(0, 2).center().x(), y)), QString());
    EXPECT_EQ(grid.cellToolTipAt(grid.cellRect(1, 2).center()), QStringLiteral("ناقص"));
    EXPECT_EQ(grid.cellToolTipAt(grid.cellRect(0, 2).center()), QString());
    EXPECT_EQ(grid.cellToolTipAt(grid.cellRect(1, 1).center()), QString());
}

// ---- width and sideways scroll -------------------------------------------

struct WidthCase
{
    const char *name;
    int gridWidthPx;
    bool scrolls;
};

class KvGridWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(KvGridWidth, ScrollsSidewaysOnlyWhenTooNarrow)
{
    KvGrid grid;
    grid.resize(GetParam().gridWidthPx, 300);
    // Natural width 830 units: 622.5 pixels at the interface scale.
    grid.setColumns({fixed(300), flexible(1), fixed(200), flexible(2)});
    grid.setRows(textRows(3, 4));
    grid.show();
    settle();

    EXPECT_EQ(grid.scrollsSideways(), GetParam().scrolls);
    EXPECT_EQ(grid.horizontalScrollBar()->maximum() > 0, GetParam().scrolls);
    EXPECT_EQ(grid.horizontalScrollBar()->isVisible(), GetParam().scrolls);
    const double offered = unitsFromPx(grid.viewport()->width());
    // When the grid scrolls, the layout keeps the natural width; otherwise it takes exactly what
    // the viewport offers, converted from pixels to units.
    EXPECT_DOUBLE_EQ(grid.layoutWidth(), GetParam().scrolls ? 830.0 : offered);
    double sum = 0;
    for (double w : grid.columnWidths())
        sum += w;
    // Compared with a tolerance because adding up shares of a division can leave a tiny rounding
    // error.
    EXPECT_NEAR(sum, grid.layoutWidth(), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Grid, KvGridWidth,
                         ::testing::Values(WidthCase{"narrow_scrolls", 500, true},
                                           WidthCase{"wide_fills", 800, false}),
                         vamlor::test::CaseName());

TEST(KvGridLayout, FirstColumnAtTheRightAndScrollRevealsTheLeft)
{
    // The grid sets no direction of its own here and takes the application's, so the expectations
    // below hold only under this setting.
    ASSERT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    KvGrid grid;
    grid.resize(400, 300);
    // 600 units are about 450 pixels, more than the 400 of the window, so some of the second
    // column has to start beyond the left edge.
    grid.setColumns({fixed(300), fixed(300)});
    grid.setRows(textRows(2, 2));
    grid.show();
    settle();

    const QRect first = grid.cellRect(0, 0);
    const QRect second = grid.cellRect(0, 1);
    // QRect::right() is the last pixel inside the rectangle, hence the width less one.
    EXPECT_EQ(first.right(), grid.viewport()->width() - 1);
    // The bound allows the two columns to share one pixel column at their border but no more.
    EXPECT_LT(second.right(), first.left() + 1);
    EXPECT_LT(second.left(), 0) << "the second column starts out of view";

    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    settle();
    EXPECT_EQ(grid.cellRect(0, 1).left(), 0);
}

TEST(KvGridLayout, NumericColumnGrowsToItsLongestNumber)
{
    KvGrid grid;
    grid.resize(700, 300);
    // The numeric column is declared far too narrow at 20 units, so any width above 40 must come
    // from measuring its content. The 150 unit column is the control that has to stay as declared.
    grid.setColumns({flexible(1), fixed(20, u"", true), fixed(150, u"ب")});
    grid.setRows({{QStringLiteral("أ"), QStringLiteral("1234567.89"), QStringLiteral("x")},
                  {QStringLiteral("أ"), QStringLiteral("5"), QStringLiteral("x")}});
    grid.show();
    settle();
    const QList<double> widths = grid.columnWidths();
    ASSERT_EQ(widths.size(), 3);
    EXPECT_GT(widths[1], 40) << "wide enough for the number and its paddings";
    EXPECT_DOUBLE_EQ(widths[2], 150) << "a short label leaves a wide column alone";
}

// cellRect() counts the cells of a row, not the columns. In row 0 the span is cell 0 over columns
// 0 to 2, so cell 1 stands in column 3, below which row 1 has its cell 3.
TEST(KvGridLayout, SpanCoversItsColumns)
{
    KvGrid grid;
    grid.resize(700, 300);
    grid.setColumns({fixed(100), fixed(100), fixed(80), flexible(1)});
    grid.setRows({{KvColSpan{3, QStringLiteral("المجموع")}, QStringLiteral("10")},
                  {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}});
    grid.show();
    settle();
    const QRect span = grid.cellRect(0, 0);
    const QRect a = grid.cellRect(1, 0);
    const QRect c = grid.cellRect(1, 2);
    // Columns run from right to left, so the span shares its right edge with column 0 and its left
    // edge with column 2.
    EXPECT_EQ(span.right(), a.right());
    EXPECT_EQ(span.left(), c.left());
    // Shifting by the difference in top leaves x, width and height to compare, so both rows must
    // also be equally tall.
    EXPECT_EQ(grid.cellRect(0, 1), grid.cellRect(1, 3).translated(0, grid.cellRect(0, 1).top() - grid.cellRect(1, 3).top()));
}

TEST(KvGridLayout, UnboundedGridIsAsTallAsItsRows)
{
    KvGrid grid;
    grid.setHeightMode(KvGrid::HeightMode::Unbounded);
    grid.resize(500, 100);
    grid.setColumns({flexible(1)});
    grid.setRows(textRows(4, 1));
    grid.show();
    settle();
    const int four = grid.sizeHint().height();
    grid.setRows(textRows(8, 1));
    settle();
    const int eight = grid.sizeHint().height();
    EXPECT_GT(eight, four);
    // With header h and row height r the hints are h + 4r and h + 8r. Their difference, 4r, must
    // equal the first hint less the header, which leaves no room for extra space that does not
    // grow with the rows.
    EXPECT_EQ(eight - four, four - grid.headerHeight()) << "four more rows of the same height";
    EXPECT_FALSE(grid.verticalScrollBar()->isVisible());
}

TEST(KvGridLayout, WrappedTextMakesItsRowTaller)
{
    KvGrid grid;
    grid.resize(300, 400);
    grid.setColumns({fixed(60), flexible(1)});
    const QString longText = QStringLiteral("نص طويل جدا يلتف على عدة أسطر داخل الخلية الضيقة هنا");
    grid.setRows({{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("a"), longText}});
    grid.show();
    settle();
    EXPECT_GT(grid.rowRect(1).height(), grid.rowRect(0).height());
}

TEST(KvGridLayout, ARunStartingWithANewLineGoesBelowTheOneBefore)
{
    KvGrid grid;
    grid.resize(600, 400);
    grid.setColumns({flexible(1)});
    // Both rows begin with the same run, so any difference in height can come only from the second
    // run and its leading line break.
    const KvGridCell oneLine = KvGridCell::runs({{QStringLiteral("أموكسيسيلين ٥٠٠ ملغ"), QColor(), true}});
    const KvGridCell twoLines = KvGridCell::runs(
        {{QStringLiteral("أموكسيسيلين ٥٠٠ ملغ"), QColor(), true}, {QStringLiteral("\n500mg · GSK"), QColor(Qt::gray)}});
    grid.setRows({{oneLine}, {twoLines}});
    grid.show();
    settle();
    EXPECT_GT(grid.rowRect(1).height(), grid.rowRect(0).height()) << "the details stand on a line of their own";
}

TEST(KvGridLayout, EmptyGridShowsOnlyTheHeaderWithoutText)
{
    KvGrid grid;
    grid.setHeightMode(KvGrid::HeightMode::Unbounded);
    grid.resize(400, 100);
    grid.setColumns({flexible(1)});
    grid.show();
    settle();
    // With no rows and no empty text, nothing may be added below the header.
    EXPECT_EQ(grid.sizeHint().height(), grid.headerHeight());
    grid.setEmptyText(QStringLiteral("لا توجد بيانات"));
    settle();
    EXPECT_GT(grid.sizeHint().height(), grid.headerHeight() + 2 * px(20));
    // The pair of -1 marks that no row is in view; row numbers start at 0, so it cannot be
    // mistaken for a real range.
    EXPECT_EQ(grid.visibleRows(), (QPair<int, int>(-1, -1)));
}

} // namespace
