/*
 * Tests a suggestion list attached to an input: where it is placed, how keys and presses reach its
 * rows, and when a press counts as outside. The fixture shows an active window with the anchored
 * field focused, another input above it and a blank area below. Row actions append their index to
 * a list and dismissals raise a counter, so a test acts, settles the event loop and compares both.
 * The list only reports an outside press; closing it is left to the owner.
 */
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor::ui;

namespace {

void settleSuggest()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Presses and releases the left button at a widget's centre the way the
// platform delivers it: through the window, so the press reaches whatever lies
// on top there and moves the focus as a real click would.
void clickSuggestAt(QWidget *window, QWidget *target, QPoint local = QPoint())
{
    // A null point means the centre. QPoint(0, 0) is null as well, so the top-left corner cannot
    // be requested this way.
    const QPoint at = target->mapTo(window, local.isNull() ? target->rect().center() : local);
    // windowHandle() exists only once the window has been shown, which SetUp takes care of.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    settleSuggest();
}

class SuggestAnchorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(600, 500);
        auto *column = new QVBoxLayout(window_.get());
        field_ = new KvInput;
        // The anchor wraps the field, so only the anchor is added to the column below and the
        // field comes into the window with it.
        anchor_ = new KvSuggestAnchor(field_);
        other_ = new KvInput;
        blank_ = new QWidget;
        blank_->setMinimumHeight(300);
        // The other input lies above the field: the list hangs below it.
        column->addWidget(other_);
        column->addWidget(anchor_);
        column->addWidget(blank_, 1);
        QObject::connect(anchor_, &KvSuggestAnchor::dismissed, [this] { ++dismissals_; });
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        // Focus goes to the field last, once the window is active. Every test relies on it as the
        // starting state when it checks whether focus stayed or moved.
        field_->setFocus(Qt::OtherFocusReason);
        settleSuggest();
    }

    void TearDown() override
    {
        // The widgets go first, while the counter and list that their callbacks write to still
        // exist. Leftover events then run before the next test starts.
        window_.reset();
        settleSuggest();
    }

    // The rows have no parent until they are handed to the anchor. rows(0) gives an empty list,
    // which still opens a list box, unlike not calling setItems() at all.
    QList<QWidget *> rows(int n)
    {
        QList<QWidget *> out;
        for (int i = 0; i < n; ++i) {
            auto *row = new KvSuggestItem(QString::fromUtf8("بنادول %1 mg").arg(500 + i));
            row->setOnTap([this, i] { tapped_.append(i); });
            out.append(row);
        }
        return out;
    }

    // The index must lie within the current items. A vanished item or one of another type gives
    // null, which the caller's ASSERT_NE catches.
    KvSuggestItem *row(int i) const { return qobject_cast<KvSuggestItem *>(anchor_->items().at(i).data()); }

    std::unique_ptr<QWidget> window_;
    KvInput *field_ = nullptr;
    KvSuggestAnchor *anchor_ = nullptr;
    KvInput *other_ = nullptr;
    QWidget *blank_ = nullptr;
    int dismissals_ = 0;
    QList<int> tapped_;
};

enum class Target { row1, emptyListBox, field, blank, otherInput };

struct PressCase
{
    const char *name;
    int rows; // -1: no suggestions at all
    Target target;
    int dismissals;
    bool focusStaysInField;
    QList<int> tapped;
};

class SuggestPresses : public SuggestAnchorTest, public ::testing::WithParamInterface<PressCase>
{
};

TEST_P(SuggestPresses, ListPressesKeepTheFieldFocusedAndOutsidePressesAreReported)
{
    const PressCase &c = GetParam();
    if (c.rows >= 0)
        anchor_->setItems(rows(c.rows));
    settleSuggest();

    // Looked up only after settling, because the rows and the list box come from the setItems()
    // call above.
    QWidget *target = nullptr;
    switch (c.target) {
    case Target::row1:
        target = row(1);
        break;
    case Target::emptyListBox:
        target = anchor_->listBox();
        break;
    case Target::field:
        target = field_;
        break;
    case Target::blank:
        target = blank_;
        break;
    case Target::otherInput:
        target = other_;
        break;
    }
    ASSERT_NE(target, nullptr);
    clickSuggestAt(window_.get(), target);

    EXPECT_EQ(dismissals_, c.dismissals);
    EXPECT_EQ(field_->hasFocus(), c.focusStaysInField);
    EXPECT_EQ(tapped_, c.tapped);
}

// A press on a row, the empty box or the field counts as inside. The blank area is a plain QWidget
// that accepts no focus, so a press there is reported while the field keeps its focus; the other
// input takes it. With no suggestions set there is nothing to dismiss, so the count stays 0.
INSTANTIATE_TEST_SUITE_P(
    Kit, SuggestPresses,
    ::testing::Values(PressCase{"row_runs_its_action_and_keeps_focus", 3, Target::row1, 0, true, {1}},
                      PressCase{"empty_list_box_is_inside", 0, Target::emptyListBox, 0, true, {}},
                      PressCase{"field_is_inside", 3, Target::field, 0, true, {}},
                      PressCase{"blank_page_is_outside", 3, Target::blank, 1, true, {}},
                      PressCase{
                          "other_input_is_outside_and_takes_focus", 3, Target::otherInput, 1, false, {}},
                      PressCase{"no_suggestions_reports_nothing", -1, Target::blank, 0, true, {}}),
    vamlor::test::CaseName());

TEST_F(SuggestAnchorTest, EachOutsidePressIsReportedOnce)
{
    anchor_->setItems(rows(2));
    settleSuggest();
    // Both points lie 5 above the bottom of the blank area, clear of the list that overlaps its
    // top. The list stays open after the first report, so the second press has to be reported too.
    clickSuggestAt(window_.get(), blank_, QPoint(blank_->width() / 2, blank_->height() - 5));
    clickSuggestAt(window_.get(), blank_, QPoint(5, blank_->height() - 5));
    EXPECT_EQ(dismissals_, 2);
}

TEST_F(SuggestAnchorTest, ListHangsUnderTheFieldAlignedToItsRightEdge)
{
    anchor_->setItems(rows(3));
    settleSuggest();
    QWidget *box = anchor_->listBox();
    ASSERT_TRUE(box && box->isVisible());
    // Width and height give the point just past the field's corner, whereas QRect::right() is x +
    // width - 1. Hence the + 1 on the box: left 10 and width 580 give right() 589 and an edge at
    // 590.
    const QPoint fieldBottomRight = field_->mapTo(window_.get(), QPoint(field_->width(), field_->height()));
    EXPECT_EQ(box->geometry().right() + 1, fieldBottomRight.x());
    EXPECT_EQ(box->geometry().top(), fieldBottomRight.y());
    EXPECT_EQ(box->width(), field_->width());

    anchor_->clearItems();
    settleSuggest();
    // The box is only hidden, so the pointer taken earlier can still be asked.
    EXPECT_FALSE(box->isVisible());
}

TEST_F(SuggestAnchorTest, ListFollowsTheFieldWhenTheWindowResizes)
{
    anchor_->setItems(rows(3));
    settleSuggest();
    // setItems() is not called again, so the list has to follow the field's new width and position
    // by itself.
    window_->resize(420, 500);
    settleSuggest();
    EXPECT_EQ(anchor_->listBox()->width(), field_->width());
    EXPECT_EQ(anchor_->listBox()->geometry().right() + 1,
              field_->mapTo(window_.get(), QPoint(field_->width(), 0)).x());
}

TEST_F(SuggestAnchorTest, TallListStopsAtItsMaximumHeight)
{
    // The limit is given in unscaled units, which is why the result is compared with px(200).
    // Twenty rows are enough to exceed it.
    anchor_->setMaxHeight(200);
    anchor_->setItems(rows(20));
    settleSuggest();
    EXPECT_EQ(anchor_->listBox()->height(), px(200));
}

TEST_F(SuggestAnchorTest, ArrowKeysAndEnterInTheFieldPickARow)
{
    anchor_->setItems(rows(3));
    settleSuggest();
    // Keys go to the field, which keeps the focus while the anchor moves the highlight. From no
    // highlight, Down twice gives 0 and then 1; Up twice gives 0 and then wraps to 2, the row that
    // Return runs.
    QTest::keyClick(field_, Qt::Key_Down);
    QTest::keyClick(field_, Qt::Key_Down);
    EXPECT_EQ(anchor_->highlightedIndex(), 1);
    QTest::keyClick(field_, Qt::Key_Up);
    QTest::keyClick(field_, Qt::Key_Up);
    EXPECT_EQ(anchor_->highlightedIndex(), 2) << "Up from the first row wraps to the last";
    QTest::keyClick(field_, Qt::Key_Return);
    EXPECT_EQ(tapped_, QList<int>{2});
    EXPECT_TRUE(field_->hasFocus());
}

TEST_F(SuggestAnchorTest, RowMayReplaceTheListFromItsOwnAction)
{
    QList<QWidget *> list = rows(2);
    auto *first = qobject_cast<KvSuggestItem *>(list.first());
    // Replaces the recording action set by rows(). It clears the list from inside the row's own
    // callback, so the row must outlive that call. `first` is not used after the click, since it
    // may be gone by then.
    first->setOnTap([this] {
        field_->setText(QStringLiteral("picked"));
        anchor_->clearItems();
    });
    anchor_->setItems(list);
    settleSuggest();
    clickSuggestAt(window_.get(), first);
    EXPECT_EQ(field_->text(), QStringLiteral("picked"));
    EXPECT_FALSE(anchor_->isListShowing());
    EXPECT_TRUE(field_->hasFocus());
}

} // namespace
