/*
 * Checks when a text field that receives the focus ends with its whole text selected, using real
 * widgets in a shown and active window. The fixture builds the window, parks the focus on a button
 * and runs the event loop, so a test starts with no field focused. Tests then move the focus by
 * program, click or Tab, call settleFocus() and read the selection. That call must come between
 * the focus change and the check, because the selection is queued. One parameterised suite covers
 * the ways to arrive; the other tests cover what must cancel, repeat or leave out the selection.
 */
#include "ui/kit/select_all_on_focus.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using vamlor::ui::SelectAllOnFocus;

namespace {

// Lets the queued selections run: they happen on the next turn of the event
// loop, never inside the focus change or the mouse event.
void settleFocus()
{
    // Work done in one pass can queue more for the next, so a single pass might stop before the
    // selection has run.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A point in field whose click puts the caret at position.
QPoint pointAtCaret(QLineEdit *field, int position)
{
    // Scans from the left edge at half height, one pixel at a time, and returns the first hit. For
    // "125", positions 1 and 2 give two different points.
    const int y = field->height() / 2;
    for (int x = 0; x < field->width(); ++x) {
        if (field->cursorPositionAt(QPoint(x, y)) == position)
            return QPoint(x, y);
    }
    // No pixel maps to the position. Two such misses are equal points, which the drag test's
    // ASSERT_NE stops on.
    return {};
}

// Empty text is ruled out first: with nothing typed, the empty selection equals the empty text and
// would count as selected.
bool allSelected(const QLineEdit *field)
{
    return !field->text().isEmpty() && field->selectedText() == field->text();
}

class SelectAllOnFocusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test in the same application, so repeated installation is the normal
        // case here.
        SelectAllOnFocus::install();
        window_ = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window_.get());
        price_ = new QLineEdit(QStringLiteral("125"));
        other_ = new QLineEdit(QStringLiteral("باراسيتامول"));
        readOnly_ = new QLineEdit(QStringLiteral("رصيد 40"));
        readOnly_->setReadOnly(true);
        empty_ = new QLineEdit;
        button_ = new QPushButton(QStringLiteral("حفظ"));
        notes_ = new QPlainTextEdit(QStringLiteral("سطر أول\nسطر ثان"));
        spin_ = new QSpinBox;
        spin_->setRange(0, 1000);
        spin_->setValue(42);
        combo_ = new QComboBox;
        combo_->setEditable(true);
        combo_->addItems({QStringLiteral("علبة"), QStringLiteral("شريط")});
        // The layout makes the window the parent of each widget, so window_ owns them and the raw
        // pointers below are only borrowed.
        for (QWidget *w : std::initializer_list<QWidget *>{price_, other_, readOnly_, empty_, button_, notes_,
                                                           spin_, combo_})
            column->addWidget(w);
        window_->resize(400, 500);
        window_->show();
        window_->activateWindow();
        // A widget gets the keyboard focus only in the active window; without this wait the
        // hasFocus() checks could fail for reasons unrelated to the selection.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        // Showing the window may already focus a field. Moving to the button makes the next
        // setFocus() on a field a real change.
        button_->setFocus(Qt::OtherFocusReason);
        settleFocus();
    }

    void TearDown() override
    {
        // The window goes before the events run, so a selection still queued comes due here and
        // not in the next test.
        window_.reset();
        settleFocus();
    }

    // A press and release through the window, as the platform delivers them.
    void click(QWidget *target, QPoint at = {}) { QTest::mouseClick(target, Qt::LeftButton, {}, at); }

    std::unique_ptr<QWidget> window_;
    QLineEdit *price_ = nullptr;
    QLineEdit *other_ = nullptr;
    QLineEdit *readOnly_ = nullptr;
    QLineEdit *empty_ = nullptr;
    QPushButton *button_ = nullptr;
    QPlainTextEdit *notes_ = nullptr;
    QSpinBox *spin_ = nullptr;
    QComboBox *combo_ = nullptr;
};

enum class Arrival { program, mouse, tab };
enum class Field { line, readOnly, spinBox, editableCombo };

struct FocusCase
{
    const char *name;
    Arrival arrival;
    Field field;
};

class SelectAllOnArrival : public SelectAllOnFocusTest, public ::testing::WithParamInterface<FocusCase>
{
protected:
    QWidget *widgetOf(Field field) const
    {
        switch (field) {
        case Field::line:
            return price_;
        case Field::readOnly:
            return readOnly_;
        case Field::spinBox:
            return spin_;
        case Field::editableCombo:
            return combo_;
        }
        // Reached only for a value outside the enum; with no default label the compiler can warn
        // about a new enumerator left out.
        return nullptr;
    }
    // The line edit whose text must end selected.
    QLineEdit *lineOf(Field field) const
    {
        // A spin box and an editable combo box keep their text in a child line edit, while a plain
        // field is the line edit itself.
        QWidget *w = widgetOf(field);
        if (auto *line = qobject_cast<QLineEdit *>(w))
            return line;
        return w->findChild<QLineEdit *>();
    }
};

TEST_P(SelectAllOnArrival, SelectsTheWholeText)
{
    const auto &c = GetParam();
    QWidget *target = widgetOf(c.field);
    QLineEdit *line = lineOf(c.field);
    ASSERT_NE(line, nullptr);
    switch (c.arrival) {
    case Arrival::program:
        target->setFocus(Qt::OtherFocusReason);
        break;
    case Arrival::mouse:
        // Without a point QTest clicks the centre. The target is the inner line edit, so a spin
        // box or combo box is clicked on its text and not on its arrows.
        click(line);
        break;
    case Arrival::tab:
        // From the widget just before the target in the focus chain.
        target->previousInFocusChain()->setFocus(Qt::OtherFocusReason);
        settleFocus();
        // The key goes to the widget that really holds the focus after the step back, so Tab moves
        // on from there to the target.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        break;
    }
    settleFocus();
    // In a spin box or combo box the focus may be reported by the outer widget while the text sits
    // in the inner line, so either one counts.
    ASSERT_TRUE(line->hasFocus() || target->hasFocus());
    EXPECT_TRUE(allSelected(line)) << line->selectedText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SelectAllOnArrival,
    ::testing::Values(FocusCase{"line_focused_by_program", Arrival::program, Field::line},
                      FocusCase{"line_focused_by_click", Arrival::mouse, Field::line},
                      FocusCase{"line_reached_with_tab", Arrival::tab, Field::line},
                      FocusCase{"read_only_line_by_click", Arrival::mouse, Field::readOnly},
                      FocusCase{"spin_box_by_program", Arrival::program, Field::spinBox},
                      FocusCase{"spin_box_by_click", Arrival::mouse, Field::spinBox},
                      FocusCase{"editable_combo_by_program", Arrival::program, Field::editableCombo},
                      FocusCase{"editable_combo_by_click", Arrival::mouse, Field::editableCombo}),
    vamlor::test::CaseName());

TEST_F(SelectAllOnFocusTest, ClickThenTypingReplacesTheOldValue)
{
    // With only a caret near the left edge, the 7 would be inserted into "125", giving for example
    // "7125".
    click(price_, QPoint(4, price_->height() / 2));
    settleFocus();
    QTest::keyClick(price_, Qt::Key_7);
    EXPECT_EQ(price_->text(), QStringLiteral("7"));
}

TEST_F(SelectAllOnFocusTest, SecondClickIntoTheFocusedFieldPlacesTheCaret)
{
    click(price_);
    settleFocus();
    ASSERT_TRUE(allSelected(price_));
    // The field already has the focus, so this click is no arrival and must act as an ordinary one
    // that clears the selection.
    click(price_, QPoint(2, price_->height() / 2));
    settleFocus();
    EXPECT_FALSE(price_->hasSelectedText());
}

TEST_F(SelectAllOnFocusTest, LeavingAndComingBackSelectsAgain)
{
    price_->setFocus(Qt::OtherFocusReason);
    settleFocus();
    // Clears the first selection, so the final check can pass only if the return made a new one.
    price_->setCursorPosition(1);
    button_->setFocus(Qt::OtherFocusReason);
    settleFocus();
    price_->setFocus(Qt::OtherFocusReason);
    settleFocus();
    EXPECT_TRUE(allSelected(price_));
}

TEST_F(SelectAllOnFocusTest, MultiLineNotesAreNeverSelected)
{
    click(notes_);
    settleFocus();
    EXPECT_FALSE(notes_->textCursor().hasSelection());
    // The second round leaves and returns without running events in between, so quick program
    // changes are covered as well as the click.
    notes_->setFocus(Qt::OtherFocusReason);
    button_->setFocus(Qt::OtherFocusReason);
    notes_->setFocus(Qt::OtherFocusReason);
    settleFocus();
    EXPECT_FALSE(notes_->textCursor().hasSelection());
}

// The drag alone would select only the part between "1" and "2".
TEST_F(SelectAllOnFocusTest, DragFromAnUnfocusedFieldEndsWithEverythingSelected)
{
    const QPoint from = pointAtCaret(price_, 1);
    const QPoint to = pointAtCaret(price_, 2);
    ASSERT_NE(from, to);
    QTest::mousePress(price_, Qt::LeftButton, {}, from);
    settleFocus();
    QTest::mouseMove(price_, to);
    settleFocus();
    QTest::mouseRelease(price_, Qt::LeftButton, {}, to);
    settleFocus();
    // Positions 1 and 2 enclose only the "2" of "125", so a drag selection left as it was would
    // fail here.
    EXPECT_TRUE(allSelected(price_));
}

// The release that follows a focusing press selects again; a release that
// another window takes (a dialog grabbed the mouse) does not.
TEST_F(SelectAllOnFocusTest, ReleaseTakenByAnotherWindowDropsTheSecondSelection)
{
    QWidget dialog;
    dialog.resize(100, 50);
    dialog.show();

    QTest::mousePress(price_, Qt::LeftButton, {}, QPoint(2, price_->height() / 2));
    settleFocus();
    ASSERT_TRUE(allSelected(price_));
    // Removes the selection made by the press; a second one would then show up in the last check.
    price_->setCursorPosition(1);
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
    settleFocus();
    EXPECT_FALSE(price_->hasSelectedText());
}

TEST_F(SelectAllOnFocusTest, FieldDeletedBeforeItsTurnIsNotTouched)
{
    price_->setFocus(Qt::OtherFocusReason);
    // No events have run since setFocus(), so the field dies while its selection is still waiting.
    // Deleting it also takes it out of the window's children, so TearDown does not delete it
    // again.
    delete price_;
    price_ = nullptr;
    settleFocus(); // must not touch the deleted field
    SUCCEED();
}

TEST_F(SelectAllOnFocusTest, FieldThatLostTheFocusBeforeItsTurnIsNotSelected)
{
    // Both changes happen before the event loop turns, so the selection queued for price_ runs
    // when other_ already has the focus.
    price_->setFocus(Qt::OtherFocusReason);
    other_->setFocus(Qt::OtherFocusReason);
    settleFocus();
    EXPECT_FALSE(price_->hasSelectedText());
    EXPECT_TRUE(allSelected(other_));
}

// Switching to another program and back is not a new focus: the caret the
// user placed stays.
TEST_F(SelectAllOnFocusTest, WindowReactivationKeepsTheCaret)
{
    price_->setFocus(Qt::OtherFocusReason);
    settleFocus();
    price_->setCursorPosition(2);
    ASSERT_FALSE(price_->hasSelectedText());

    // Activating a second window takes the focus from price_ and gives it back later, without the
    // user moving between fields.
    QWidget elsewhere;
    elsewhere.resize(100, 50);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    elsewhere.hide();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    settleFocus();
    ASSERT_TRUE(price_->hasFocus());
    EXPECT_FALSE(price_->hasSelectedText());
    EXPECT_EQ(price_->cursorPosition(), 2);
}

TEST_F(SelectAllOnFocusTest, InstallingAgainDoesNotSelectTwice)
{
    // With the call in SetUp() this makes at least three installations; the counter below would
    // exceed 1 if each one selected on its own.
    SelectAllOnFocus::install();
    SelectAllOnFocus::install();
    int selections = 0;
    QObject::connect(price_, &QLineEdit::selectionChanged, price_, [&] { ++selections; });
    price_->setFocus(Qt::OtherFocusReason);
    settleFocus();
    EXPECT_TRUE(allSelected(price_));
    EXPECT_EQ(selections, 1);
}

} // namespace
