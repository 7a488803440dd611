/*
 * Drives the date input and its picker with mouse and key events, as a user would. One
 * parameterised suite opens the picker under a fixed clock and checks the selected day and the
 * allowed range; the other acts on the open picker and checks what the input's changed signal
 * carried. In both, a click on the input brings up the picker, so the input has to be shown and
 * exposed first. clickDay turns a day number into a click on the calendar's table, and the second
 * suite's cases call it from their lambdas.
 */
#include "core/platform/clock.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_date_picker.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace vamlor::ui;
using vamlor::platform::Clock;
using vamlor::platform::FixedClock;

namespace {

struct PickerCase
{
    const char *name;
    const char *value;
    QDate opensOn;
};

class DatePicker : public ::testing::TestWithParam<PickerCase>
{
protected:
    void SetUp() override
    {
        // 15 June 2025, noon local time.
        clock_.setMs(QDateTime(QDate(2025, 6, 15), QTime(12, 0)).toMSecsSinceEpoch());
        // The instance is shared by the whole process, so TearDown has to put nullptr back: clock_
        // dies with the fixture and a later test would be left with a dangling pointer.
        Clock::setInstance(&clock_);
    }
    void TearDown() override { Clock::setInstance(nullptr); }

    FixedClock clock_;
};

TEST_P(DatePicker, OpensOnTheStoredDateKeptWithinItsRange)
{
    KvDateInput input;
    input.setValue(QString::fromUtf8(GetParam().value));
    input.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&input));
    QTest::mouseClick(&input, Qt::LeftButton);
    // A fatal check, because the picker is dereferenced from here on.
    ASSERT_NE(input.picker(), nullptr);
    EXPECT_TRUE(input.picker()->isVisible());
    QCalendarWidget *calendar = input.picker()->calendar();
    EXPECT_EQ(calendar->selectedDate(), GetParam().opensOn);
    EXPECT_EQ(calendar->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2200, 1, 1));
    input.picker()->close();
}

// The empty value expects the fixture's fixed day, so the result does not depend on when the test
// runs. The two dates out of range land on the nearest bound: 1850-05-05 on the minimum
// 1900-01-01, 2300-12-31 on the maximum 2200-01-01.
INSTANTIATE_TEST_SUITE_P(
    Kit, DatePicker,
    ::testing::Values(PickerCase{"stored_date", "2024-03-07T10:00", QDate(2024, 3, 7)},
                      PickerCase{"empty_opens_today", "", QDate(2025, 6, 15)},
                      PickerCase{"before_1900_opens_on_first_day", "1850-05-05", QDate(1900, 1, 1)},
                      PickerCase{"after_2200_opens_on_last_day", "2300-12-31", QDate(2200, 1, 1)}),
    vamlor::test::CaseName());

// Clicks the cell of a day of the month the calendar shows, as a person
// does (the day must be on screen).
void clickDay(QCalendarWidget *calendar, int day, bool twice = false)
{
    // QCalendarWidget draws its days in an inner QTableView, so that view is what has to be
    // clicked.
    auto *view = calendar->findChild<QTableView *>();
    ASSERT_NE(view, nullptr);
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            // The same number can appear twice in the grid. When 30 is sought, a 30 in row 1
            // belongs to the month before and is passed over because 30 > 7; a 5 in row 5 or 6
            // belongs to the month after and fails day < 15.
            const QModelIndex index = view->model()->index(row, column);
            // The first row holds the day names; skip the neighbour months'
            // days in the first and last week rows.
            if (row == 0 || index.data().toInt() != day || (row == 1 && day > 7) || (row > 4 && day < 15))
                continue;
            // visualRect answers in viewport coordinates, which is why the clicks go to the
            // viewport and not to the view.
            const QPoint at = view->visualRect(index).center();
            // A double click is a click followed by the second press.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            if (twice)
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            return;
        }
    }
    // FAIL leaves clickDay only; the test that called it runs on with the failure recorded.
    FAIL() << "day " << day << " is not shown";
}

struct PickCase
{
    const char *name;
    // Called with the picker already open; it makes the choice and closes the picker.
    std::function<void(KvDatePicker *)> act;
    const char *sent; // nothing when empty
};

class DatePick : public ::testing::TestWithParam<PickCase> {};

// A click on a day only selects it; the day goes to the page when the user
// confirms it, and backing out sends nothing.
TEST_P(DatePick, OnlyAConfirmedDayIsSent)
{
    KvDateInput input;
    input.setValue(QStringLiteral("2025-01-01"));
    input.resize(200, 30);
    input.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&input));
    // Attached after setValue, so the starting value cannot be counted as a change.
    QSignalSpy changed(&input, &KvDateInput::changed);

    QTest::mouseClick(&input, Qt::LeftButton);
    // A QPointer turns null if closing deletes the picker, which keeps the visibility check at the
    // end valid in either case.
    const QPointer<KvDatePicker> picker = input.picker();
    ASSERT_TRUE(picker);
    GetParam().act(picker);
    QCoreApplication::processEvents();

    const QString sent = QString::fromUtf8(GetParam().sent);
    if (sent.isEmpty()) {
        EXPECT_EQ(changed.count(), 0);
    } else {
        // Fatal, since reading the first signal below needs at least one to be recorded.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toString(), sent);
    }
    EXPECT_TRUE(!picker || !picker->isVisible()) << "the picker closes";
    EXPECT_EQ(input.value(), QStringLiteral("2025-01-01")) << "the page sets the value";
}

// The input starts at 2025-01-01, so the calendar shows January 2025 and a click on 5 followed by
// OK gives "2025-01-05". An empty last field means that changed must not fire.
INSTANTIATE_TEST_SUITE_P(
    Kit, DatePick,
    ::testing::Values(
        PickCase{"day_then_ok",
                 [](KvDatePicker *p) {
                     clickDay(p->calendar(), 5);
                     QTest::mouseClick(p->okButton(), Qt::LeftButton);
                 },
                 "2025-01-05"},
        PickCase{"day_then_enter",
                 [](KvDatePicker *p) {
                     clickDay(p->calendar(), 20);
                     // The key goes to the table of days, not to a button, so this covers
                     // confirming from the grid itself.
                     QTest::keyClick(p->calendar()->findChild<QTableView *>(), Qt::Key_Return);
                 },
                 "2025-01-20"},
        PickCase{"double_click_on_a_day", [](KvDatePicker *p) { clickDay(p->calendar(), 9, true); }, "2025-01-09"},
        PickCase{"ok_without_a_click_sends_the_shown_day",
                 [](KvDatePicker *p) { QTest::mouseClick(p->okButton(), Qt::LeftButton); }, "2025-01-01"},
        PickCase{"day_then_cancel",
                 [](KvDatePicker *p) {
                     clickDay(p->calendar(), 5);
                     QTest::mouseClick(p->cancelButton(), Qt::LeftButton);
                 },
                 ""},
        PickCase{"day_then_escape",
                 [](KvDatePicker *p) {
                     clickDay(p->calendar(), 5);
                     QTest::keyClick(p->calendar()->findChild<QTableView *>(), Qt::Key_Escape);
                 },
                 ""},
        PickCase{"closed_from_outside", [](KvDatePicker *p) { p->close(); }, ""}),
    vamlor::test::CaseName());

} // namespace
