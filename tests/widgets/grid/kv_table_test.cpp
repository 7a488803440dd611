/*
 * Checks the parts of a table as they are laid out and painted: the totals strip, the wrap's
 * frame, the style scope around grids, and a widget placed in a grid's header. Each test builds
 * real widgets, gives them a fixed size and then reads back geometry or single pixels. Where a
 * result depends on layout or on deferred deletion, settleTable() runs first, since positions are
 * not final straight after show() or a change of values.
 */
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_table_style.h"
#include "ui/kit/kv_table_total.h"
#include "ui/kit/kv_table_wrap.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vamlor::ui;
using vamlor::models::KvColumn;

namespace {

// A plain processEvents() leaves deleteLater() objects waiting, so their DeferredDelete events are
// sent by hand. Several rounds run because handling one event can post another, such as a layout
// request after a deletion.
void settleTable()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Direct children alone are listed, in the order they were added. The tests lean on that order
// when they index the first pieces or take the last one as the value.
QList<QLabel *> piecesOf(const KvTableTotal &total)
{
    return total.findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
}

struct TotalCase
{
    const char *name;
    int width;
    bool wraps;
};

class TableTotalWrap : public ::testing::TestWithParam<TotalCase> {};

TEST_P(TableTotalWrap, PiecesSitAtTheEndEdgeAndWrap)
{
    KvTableTotal total;
    total.setItems({{QStringLiteral("الإجمالي"), QStringLiteral("1,250.00")},
                    {QStringLiteral("الخصم"), QStringLiteral("25.00")},
                    {QString(), QStringLiteral("1,225.00")}});
    // No layout manages this top-level widget, so its height has to be asked for at the very width
    // it is given.
    total.resize(GetParam().width, total.heightForWidth(GetParam().width));
    total.show();
    settleTable();

    const QList<QLabel *> pieces = piecesOf(total);
    ASSERT_EQ(pieces.size(), 5) << "an empty label is left out";
    // Vertical centres tell the lines apart: pieces of different heights on one line still share a
    // centre, so more than one distinct value means the strip has wrapped.
    QSet<int> tops;
    int leftmost = total.width();
    for (QLabel *p : pieces) {
        tops.insert(p->geometry().center().y());
        leftmost = std::min(leftmost, p->x());
    }
    EXPECT_EQ(tops.size() > 1, GetParam().wraps);
    EXPECT_EQ(leftmost, 1 + 6) << "held at the left edge inside border and padding";
    // Reading order runs right to left.
    EXPECT_GT(pieces[0]->x(), pieces[1]->x());
}

INSTANTIATE_TEST_SUITE_P(Table, TableTotalWrap,
                         ::testing::Values(TotalCase{"one_line", 800, false}, TotalCase{"narrow_wraps", 200, true}),
                         vamlor::test::CaseName());

struct BorderCase
{
    const char *name;
    bool bordered;
    QRgb topLine;
};

class TableTotalBorder : public ::testing::TestWithParam<BorderCase> {};

TEST_P(TableTotalBorder, TopLineOnlyWhenBordered)
{
    KvTableTotal total;
    total.setBordered(GetParam().bordered);
    total.setItems({{QStringLiteral("المجموع"), QStringLiteral("5")}});
    total.resize(400, total.heightForWidth(400));
    // The top line is sampled halfway across, clear of the side borders. The left edge is expected
    // in the same colour in both cases; just the top line depends on the flag.
    const QImage image = total.grab().toImage();
    EXPECT_EQ(image.pixel(image.width() / 2, 0), GetParam().topLine);
    EXPECT_EQ(image.pixel(0, image.height() / 2), 0xFFB9C7D3u);
}

INSTANTIATE_TEST_SUITE_P(Table, TableTotalBorder,
                         ::testing::Values(BorderCase{"joins_the_wrap", false, 0xFFF2F2F2},
                                           BorderCase{"bordered", true, 0xFFB9C7D3}),
                         vamlor::test::CaseName());

TEST(TableTotal, NewValuesKeepTheBoxes)
{
    KvTableTotal total;
    total.setItems({{QStringLiteral("المجموع"), QStringLiteral("5")}});
    const QList<QLabel *> before = piecesOf(total);
    total.setItems({{QStringLiteral("المجموع"), QStringLiteral("7")}});
    const QList<QLabel *> after = piecesOf(total);
    // The lists hold pointers, so equality means the very same label objects survived the second
    // setItems(), with the new text put into them.
    EXPECT_EQ(before, after);
    EXPECT_EQ(after.last()->text(), QStringLiteral("7"));
}

TEST(TableWrap, FramesRightBottomAndLeftOnly)
{
    KvTableWrap wrap(new QWidget);
    wrap.resize(200, 100);
    // At 200 by 100 the far edges are column 199 and row 99, which holds at a device pixel ratio
    // of 1.
    const QImage image = wrap.grab().toImage();
    EXPECT_EQ(image.pixel(0, 50), 0xFFB9C7D3u);
    EXPECT_EQ(image.pixel(199, 50), 0xFFB9C7D3u);
    EXPECT_EQ(image.pixel(100, 99), 0xFFB9C7D3u);
    EXPECT_NE(image.pixel(100, 0), 0xFFB9C7D3u);
}

KvGrid *gridWithRows(QWidget *parent)
{
    auto *grid = new KvGrid(parent);
    KvColumn column;
    column.label = QStringLiteral("الصنف");
    grid->setColumns({column});
    grid->setRows({{QStringLiteral("أ")}, {QStringLiteral("ب")}});
    return grid;
}

TEST(TableStyleScope, GridsInsideFollowTheScope)
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *scope = new KvTableStyle(new QWidget);
    layout->addWidget(scope);
    auto *inner = new QVBoxLayout(scope->child());
    KvGrid *styled = gridWithRows(nullptr);
    inner->addWidget(styled);
    KvGrid *plain = gridWithRows(nullptr);
    layout->addWidget(plain);
    page.resize(400, 600);
    page.show();
    settleTable();
    // Equal heights under default values come first; otherwise a later difference could come from
    // the nesting and not from the scope.
    EXPECT_EQ(styled->rowRect(0).height(), plain->rowRect(0).height());

    KvTableStyle::Values big;
    big.fontSize = 24;
    big.cellPaddingV = 10;
    scope->setValues(big);
    settleTable();
    EXPECT_GT(styled->rowRect(0).height(), plain->rowRect(0).height());
    EXPECT_EQ(styled->tableStyle().fontSize, 24);
    EXPECT_EQ(plain->tableStyle().fontSize, 14);
}

TEST(TableStyleScope, AWindowOpenedFromThePageSeesNoScope)
{
    KvTableStyle scope(new QWidget);
    KvTableStyle::Values big;
    big.fontSize = 24;
    scope.setValues(big);
    // The dialog is a QObject child of the scope's widget yet a window of its own, so a search for
    // the scope must stop at the window. It is declared after the scope and so destroyed before
    // it, leaving its parent's list of children in time.
    QDialog dialog(scope.child());
    auto *label = new QLabel(&dialog);
    EXPECT_EQ(KvTableStyle::nearest(scope.child()), &scope);
    EXPECT_EQ(KvTableStyle::nearest(label), nullptr);
    EXPECT_EQ(KvTableStyle::of(label).fontSize, 14);
}

TEST(GridHeader, HeaderViewSitsInItsColumnsCell)
{
    KvGrid grid;
    KvColumn check;
    check.label = QStringLiteral("تحديد");
    check.width = 80;
    check.center = true;
    KvColumn name;
    name.label = QStringLiteral("الصنف");
    grid.setColumns({check, name});
    auto *box = new QCheckBox;
    grid.setHeaderWidget(0, box);
    grid.setRows({{QString(), QStringLiteral("أ")}});
    grid.resize(500, 300);
    grid.show();
    settleTable();

    ASSERT_TRUE(box->isVisible());
    // A body cell gives the column's left and right limits; its vertical place is not used, since
    // the header's height bounds the box from below.
    const QRect column = grid.cellRect(0, 0);
    const QRect inHeader = box->geometry();
    EXPECT_GE(inHeader.left(), column.left());
    EXPECT_LE(inHeader.right(), column.right());
    EXPECT_LE(inHeader.bottom(), grid.headerHeight());
    grid.setHeaderWidget(0, nullptr);
    settleTable();
    EXPECT_TRUE(grid.findChildren<QCheckBox *>().isEmpty());
}

} // namespace
