// The market forms' own widgets: the field input's heights, kinds and
// callbacks, the date box, the select and the link.

#include "core/platform/clock.h"
#include "support/printers.h"
#include "support/settle.h"
#include "ui/kit/kv_date_picker.h"
#include "ui/screens/market/market_common.h"
#include "ui/screens/market/market_listing_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

using namespace vamlor::ui;
using vamlor::platform::Clock;
using vamlor::platform::FixedClock;

namespace {

// Drives the market form widgets directly, with no page or server behind them. The tests build
// widgets, feed them keys, clicks or program-set values, and read the result back through
// accessors. The two parameterised suites run one body over a table of named cases. Callbacks
// write into a local list or counter, so a test can tell silence from a report and see the order
// of reports. The date test takes "today" from a fixed clock that its fixture installs before the
// widget is built and withdraws afterwards.
struct FieldCase
{
    const char *name;
    int lines;
    // Empty leaves the height to the field itself, which must then come out as 37; a given 24.0
    // must come out as 24.
    std::optional<double> height;
    int expectedHeight; // layout units
};

class MktFieldHeight : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(MktFieldHeight, KeepsItsHeightAndKind)
{
    const FieldCase &c = GetParam();
    MktFieldInput field({.hint = QStringLiteral("اكتب هنا تلميحًا طويلًا يتجاوز عرض الخانة الضيقة"),
                         .lines = c.lines,
                         .height = c.height});
    // Only the width changes: the current height is passed back as it stands, so the check below
    // still tests the height the field took at construction.
    field.resize(120, field.height());
    EXPECT_EQ(field.height(), px(c.expectedHeight));
    // One line means a line edit and no text edit. The early return keeps the steps below, which
    // need the multi-line editor, away from a null pointer.
    if (c.lines == 1) {
        ASSERT_NE(field.lineEdit(), nullptr);
        EXPECT_EQ(field.textEdit(), nullptr);
        return;
    }
    // Several lines: the hint wraps and Enter starts a new line.
    QPlainTextEdit *area = field.textEdit();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->placeholderText(), field.hint());
    EXPECT_EQ(area->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    area->setFocus();
    QTest::keyClicks(area, QStringLiteral("a"));
    // The Return between two letters must land in the text: "a", Return, "b" reads back as "a\nb",
    // where a swallowed key would give "ab".
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, QStringLiteral("b"));
    EXPECT_EQ(field.text(), QStringLiteral("a\nb"));
}

INSTANTIATE_TEST_SUITE_P(Market, MktFieldHeight,
                         ::testing::Values(FieldCase{"single_line_is_37", 1, std::nullopt, 37},
                                           FieldCase{"single_line_given_24", 1, 24.0, 24},
                                           FieldCase{"three_lines_given_50", 3, 50.0, 50}),
                         vamlor::test::CaseName());

// Crosses the two editor kinds with the read-only flag, because one line and several lines are
// served by different Qt editors that each have to keep the same rules.
struct EditCase
{
    const char *name;
    int lines;
    bool readOnly;
};

class MktFieldEdits : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(MktFieldEdits, TellOnlyTheUsersEdits)
{
    const EditCase &c = GetParam();
    QStringList told;
    MktFieldInput field({.readOnly = c.readOnly,
                         .lines = c.lines,
                         .onChanged = [&told](const QString &text) { told << text; }});
    field.setValue(QStringLiteral("من البرنامج"));
    EXPECT_TRUE(told.isEmpty()) << "a text set by the program was told";
    EXPECT_EQ(field.text(), QStringLiteral("من البرنامج"));

    // Without this clearing, the typed letters would join the text set above. It is a program
    // change too, so it must stay as silent as the first: the exact lists below would show an
    // extra entry.
    field.setValue(QString());
    field.editor()->setFocus();
    // editor() gives the widget that takes the keys for either kind, so one body serves all four
    // cases.
    QTest::keyClicks(field.editor(), QStringLiteral("xy"));
    if (c.readOnly) {
        EXPECT_TRUE(field.text().isEmpty());
        EXPECT_TRUE(told.isEmpty());
    } else {
        EXPECT_EQ(field.text(), QStringLiteral("xy"));
        // One report per keystroke, each with the whole text so far: "x", then "xy", not "y".
        EXPECT_EQ(told, QStringList({QStringLiteral("x"), QStringLiteral("xy")}));
    }
}

INSTANTIATE_TEST_SUITE_P(Market, MktFieldEdits,
                         ::testing::Values(EditCase{"one_line", 1, false}, EditCase{"three_lines", 3, false},
                                           EditCase{"read_only_line", 1, true},
                                           EditCase{"read_only_lines", 3, true}),
                         vamlor::test::CaseName());

TEST(MktField, NumericFieldKeepsOnlyTheCharactersOfANumber)
{
    MktFieldInput field({.numeric = true});
    field.editor()->setFocus();
    // The "a" is dropped by itself and the keys after it still land, so five keystrokes leave the
    // four characters "12.5".
    QTest::keyClicks(field.editor(), QStringLiteral("1a2.5"));
    EXPECT_EQ(field.text(), QStringLiteral("12.5"));
}

TEST(MktField, RequiredCaptionEndsWithTheStar)
{
    // Joins the texts of all child labels, so the check holds whether the star sits in the
    // caption's label or in one of its own.
    const auto texts = [](const MktFieldLabel &label) {
        QStringList all;
        for (const QLabel *l : label.findChildren<QLabel *>())
            all << l->text();
        return all.join(QString());
    };
    EXPECT_EQ(texts(MktFieldLabel(QStringLiteral("الكمية"), true)), QStringLiteral("الكمية *"));
    EXPECT_EQ(texts(MktFieldLabel(QStringLiteral("الكمية"))), QStringLiteral("الكمية"));
}

class MktDate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Noon leaves half a day on either side, so the milliseconds turn back into 15 June
        // without touching a day boundary.
        clock_.setMs(QDateTime(QDate(2025, 6, 15), QTime(12, 0)).toMSecsSinceEpoch());
        Clock::setInstance(&clock_);
    }
    // The installed pointer leads into this fixture, which is destroyed after its test; left in
    // place, later code would read a dead clock.
    void TearDown() override { Clock::setInstance(nullptr); }

    FixedClock clock_;
};

TEST_F(MktDate, EmptyShowsThePlaceholderAndOpensOnToday)
{
    QStringList told;
    MktDateInput date([&told](const QString &iso) { told << iso; });
    EXPECT_EQ(date.height(), px(37));
    EXPECT_TRUE(date.shownText().isEmpty()); // the grey "dd/mm/yyyy" is drawn instead
    date.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&date));
    date.setFocus();
    QTest::keyClick(&date, Qt::Key_Space);
    ASSERT_NE(date.picker(), nullptr);
    QCalendarWidget *calendar = date.picker()->calendar();
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 6, 15));
    EXPECT_EQ(calendar->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2200, 1, 1));

    // Dismissed: nothing changes.
    date.picker()->close();
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(date.value().isEmpty());

    // A chosen day goes out as yyyy-mm-dd; the box shows what it is given.
    QTest::keyClick(&date, Qt::Key_Return);
    ASSERT_NE(date.picker(), nullptr);
    date.picker()->calendar()->setSelectedDate(QDate(2026, 2, 3));
    date.picker()->confirm();
    // Exactly one entry: the dismissed picker added nothing, and selecting a day and confirming it
    // make one report, not two.
    EXPECT_EQ(told, QStringList{QStringLiteral("2026-02-03")});
    // The test hands the reported day back itself, as the owner of the box would. "2026-02-03" is
    // then shown day first, as 03/02/2026. value(0) gives an empty string if nothing was told, so
    // a failure above does not crash here.
    date.setValue(told.value(0));
    EXPECT_EQ(date.shownText(), QStringLiteral("03/02/2026"));
}

TEST(MktSelectValue, NotAmongTheOptionsShowsTheFirstAndStaysUntilPicked)
{
    QStringList told;
    MktSelect select({{QStringLiteral("pack"), QStringLiteral("عبوة")}, {QStringLiteral("loose"), QStringLiteral("وحدة فردية")}},
                     [&told](const QString &value) { told << value; });
    // "box" is not an option, so the two accessors part: the first option, "pack", is what is
    // shown, while the held value stays "box". Falling back for display is not a choice by the
    // user and must not be reported.
    select.setValue(QStringLiteral("box"));
    EXPECT_EQ(select.shownValue(), QStringLiteral("pack"));
    EXPECT_EQ(select.currentValue().toString(), QStringLiteral("box"));
    EXPECT_EQ(select.height(), px(37));
    EXPECT_TRUE(told.isEmpty());
}

TEST(MktLinkKeys, ClickEnterAndSpaceRunTheAction)
{
    int taps = 0;
    MktLink link(QStringLiteral("تفاصيل إضافية"), [&taps] { ++taps; });
    link.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&link));
    EXPECT_TRUE(link.focusPolicy() & Qt::TabFocus);
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    link.setFocus(Qt::TabFocusReason);
    // Space has to count at once, so it is checked directly; Return acts later and is polled for.
    QTest::keyClick(&link, Qt::Key_Space);
    EXPECT_EQ(taps, 2);
    // Enter presses the link as a button is pressed, with its short animation.
    QTest::keyClick(&link, Qt::Key_Return);
    EXPECT_TRUE(vamlor::test::spinUntil([&taps] { return taps == 3; }));
}

// Four fields a row where the width allows more than 800, else two, each
// cell of a row as wide as the others.
TEST(MktGrid4, FourARowWhenWideElseTwo)
{
    // Five cells leave a second row at four and at two a row, so cells[perRow] exists in both
    // cases (index 4 is the last).
    QList<QWidget *> cells;
    for (int i = 0; i < 5; ++i)
        cells.append(new QLabel(QStringLiteral("حقل")));
    MktGrid4 grid(cells);
    // Wide, narrow and wide again on the same grid, so the columns must change in both directions.
    // The last width is a single pixel over the limit.
    for (const auto &[width, perRow] : {std::pair{px(800) + 100, 4}, std::pair{px(800) - 100, 2}, std::pair{px(800) + 1, 4}}) {
        SCOPED_TRACE(width);
        grid.resize(width, 300);
        grid.show();
        // Delivers the waiting layout requests now, so the positions read below belong to this
        // width and not to the one before.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(grid.perRow(), perRow);
        EXPECT_EQ(cells[0]->y(), cells[perRow - 1]->y());
        EXPECT_GT(cells[perRow]->y(), cells[0]->y());
        // One pixel of slack, since a width that does not divide evenly leaves a remainder to
        // share out.
        EXPECT_NEAR(cells[0]->width(), cells[1]->width(), 1);
    }
}

} // namespace
