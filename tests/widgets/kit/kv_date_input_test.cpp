#include "core/platform/clock.h"
#include "ui/kit/kv_date_input.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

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
    QCalendarWidget *picker = input.picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->selectedDate(), GetParam().opensOn);
    EXPECT_EQ(picker->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(picker->maximumDate(), QDate(2200, 1, 1));
    picker->close();
}

INSTANTIATE_TEST_SUITE_P(
    Kit, DatePicker,
    ::testing::Values(PickerCase{"stored_date", "2024-03-07T10:00", QDate(2024, 3, 7)},
                      PickerCase{"empty_opens_today", "", QDate(2025, 6, 15)},
                      PickerCase{"before_1900_opens_on_first_day", "1850-05-05", QDate(1900, 1, 1)},
                      PickerCase{"after_2200_opens_on_last_day", "2300-12-31", QDate(2200, 1, 1)}),
    vamlor::test::CaseName());

TEST(DateInputTest, PickedDaySentAsIsoTextAndCancelSendsNothing)
{
    KvDateInput input;
    input.setValue(QStringLiteral("2025-01-01"));
    input.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&input));
    QSignalSpy changed(&input, &KvDateInput::changed);

    input.openPicker();
    input.picker()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);

    input.openPicker();
    emit input.picker()->clicked(QDate(2025, 1, 5));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("2025-01-05"));
    EXPECT_EQ(input.value(), QStringLiteral("2025-01-01")) << "the page sets the value";
    EXPECT_EQ(input.shownText(), QStringLiteral("01/01/2025"));
}

} // namespace
