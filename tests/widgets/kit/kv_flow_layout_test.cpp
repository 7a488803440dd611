/*
 * Gives a flow layout boxes with fixed size hints and compares the resulting rectangles pixel by
 * pixel, without showing a window. The host asks the layout for its height at a width and then
 * applies that geometry directly, the same two steps a parent widget would cause. The table covers
 * wrapping, direction and spreading; a separate test covers growing and hidden items.
 */
#include "ui/kit/kv_flow_layout.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace vamlor::ui;

namespace {

// The hint is a plain field, so expected positions do not depend on fonts, style or screen scale.
struct Hinted : QWidget
{
    using QWidget::QWidget;
    QSize hint;
    QSize sizeHint() const override { return hint; }
};

Hinted *hinted(QWidget *parent, int width, int height)
{
    auto *w = new Hinted(parent);
    w->hint = QSize(width, height);
    return w;
}

// The widget must stay declared before the layout: members are initialised in declaration order
// and the layout is constructed on that widget, which then owns it.
struct Host
{
    QWidget widget;
    KvFlowLayout *layout = new KvFlowLayout(&widget);

    explicit Host(Qt::LayoutDirection direction)
    {
        widget.setLayoutDirection(direction);
        layout->setItemSpacing(10);
        layout->setLineSpacing(6);
    }

    void layOut(int width)
    {
        layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width)));
    }
};

struct FlowCase
{
    const char *name;
    Qt::LayoutDirection direction;
    KvFlowLayout::Spread spread;
    int width;
    QList<QRect> expected; // one per box, in order
};

class FlowLayout : public ::testing::TestWithParam<FlowCase> {};

// Three boxes of 100, 80 and 60 by 20, 30 and 20, 10 apart, lines 6 apart.
TEST_P(FlowLayout, PlacesBoxesInReadingOrderAndWrapsWhenTheLineIsFull)
{
    const FlowCase &c = GetParam();
    Host host(c.direction);
    host.layout->setSpread(c.spread);
    const QList<Hinted *> boxes{hinted(&host.widget, 100, 20), hinted(&host.widget, 80, 30),
                                hinted(&host.widget, 60, 20)};
    for (Hinted *b : boxes)
        host.layout->addWidget(b);
    host.layOut(c.width);
    for (qsizetype i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i]->geometry(), c.expected[i]) << "box " << i;
    // QRect::bottom() is y + height - 1, hence the + 1 below. With two lines the last box starts
    // at 36 and is 20 high, so bottom() is 55 and the layout must report 56.
    const int bottom = std::max({boxes[0]->geometry().bottom(), boxes[1]->geometry().bottom(),
                                 boxes[2]->geometry().bottom()});
    EXPECT_EQ(host.layout->heightForWidth(c.width), bottom + 1);
}

// On one line the starts are 0, 100 + 10 = 110 and 110 + 80 + 10 = 200, mirrored from the right
// edge for right to left: 400 - 100 = 300. The line is 30 high, so boxes of 20 sit at y 5. At
// width 200, 190 fit and the third box would need 260, so it wraps to y 30 + 6 = 36. Spreading
// over 400 leaves 400 - 240 = 160, which is 80 for each of two gaps.
INSTANTIATE_TEST_SUITE_P(
    Kit, FlowLayout,
    ::testing::Values(
        FlowCase{"one_line_left_to_right", Qt::LeftToRight, KvFlowLayout::Spread::start, 400,
                 {QRect(0, 5, 100, 20), QRect(110, 0, 80, 30), QRect(200, 5, 60, 20)}},
        FlowCase{"one_line_right_to_left", Qt::RightToLeft, KvFlowLayout::Spread::start, 400,
                 {QRect(300, 5, 100, 20), QRect(210, 0, 80, 30), QRect(140, 5, 60, 20)}},
        FlowCase{"two_lines_right_to_left", Qt::RightToLeft, KvFlowLayout::Spread::start, 200,
                 {QRect(100, 5, 100, 20), QRect(10, 0, 80, 30), QRect(140, 36, 60, 20)}},
        FlowCase{"one_per_line", Qt::LeftToRight, KvFlowLayout::Spread::start, 100,
                 {QRect(0, 0, 100, 20), QRect(0, 26, 80, 30), QRect(0, 62, 60, 20)}},
        FlowCase{"spread_to_both_ends", Qt::RightToLeft, KvFlowLayout::Spread::between, 400,
                 {QRect(300, 5, 100, 20), QRect(140, 0, 80, 30), QRect(0, 5, 60, 20)}},
        FlowCase{"spread_lone_item_stays_at_the_start", Qt::RightToLeft, KvFlowLayout::Spread::between, 200,
                 {QRect(100, 5, 100, 20), QRect(0, 0, 80, 30), QRect(140, 36, 60, 20)}}),
    vamlor::test::CaseName());

TEST(FlowLayoutGrowing, AGrowingItemTakesTheRoomLeftUpToItsMaximumAndHiddenItemsTakeNone)
{
    Host host(Qt::LeftToRight);
    auto *search = hinted(&host.widget, 50, 20);
    // For a growing item the minimum width, not the hint of 50, decides whether it fits on the
    // line; the maximum caps what it takes.
    search->setMinimumWidth(220);
    search->setMaximumWidth(420);
    search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *hidden = hinted(&host.widget, 70, 20);
    // Neither its 70 nor a spacing around it may count, which is why the select starts at 420 + 10
    // = 430 below.
    hidden->hide();
    auto *select = hinted(&host.widget, 100, 20);
    host.layout->addWidget(search);
    host.layout->addWidget(hidden);
    host.layout->addWidget(select);

    // The room left is 1000 - 10 - 100 = 890, more than the maximum, so the box stops at 420 and
    // the rest stays empty.
    host.layOut(1000);
    EXPECT_EQ(search->geometry(), QRect(0, 0, 420, 20));
    EXPECT_EQ(select->geometry(), QRect(430, 0, 100, 20));

    host.layOut(400); // 220 + 10 + 100 fit: the search box takes the rest
    EXPECT_EQ(search->geometry(), QRect(0, 0, 290, 20));
    EXPECT_EQ(host.layout->lineCountFor(400), 1);

    // 220 + 10 + 100 = 330 no longer fits into 300.
    host.layOut(300); // the select goes to the next line; the box grows to 300
    EXPECT_EQ(search->geometry(), QRect(0, 0, 300, 20));
    EXPECT_EQ(select->geometry(), QRect(0, 26, 100, 20));
    EXPECT_EQ(host.layout->lineCountFor(300), 2);
}

} // namespace
