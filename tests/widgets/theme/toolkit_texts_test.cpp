// The toolkit's own texts in Arabic: with its translations installed, the
// print dialog's labels and buttons are no longer English, and the date
// picker names its months and weekdays in Arabic while its days keep the
// Western digits of every date the program writes.

#include "ui/kit/kv_date_picker.h"
#include "ui/theme/toolkit_texts.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vamlor::ui;

namespace {

QStringList shownTexts(QWidget *root)
{
    QStringList texts;
    for (auto *label : root->findChildren<QLabel *>())
        texts << label->text();
    for (auto *button : root->findChildren<QAbstractButton *>())
        texts << button->text();
    for (QString &text : texts)
        text.remove(u'&');
    return texts;
}

bool hasLatinWord(const QString &text)
{
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{3,}"));
    return text.contains(latin);
}

TEST(ToolkitTexts, ThePrintDialogSpeaksArabic)
{
    ASSERT_TRUE(installToolkitTranslations()) << "qtbase_ar.qm missing (scripts/setup installs it)";
    QPrinter printer;
    QPrintDialog dialog(&printer);
    dialog.show();
    const QStringList texts = shownTexts(&dialog);
    ASSERT_FALSE(texts.isEmpty());
    for (const char *english : {"Printer", "Properties", "Print", "Cancel", "Options"})
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english << " is still English";
    EXPECT_TRUE(texts.contains(QStringLiteral("اطبع"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("ألغِ"))) << texts.join(u'|').toStdString();
}

TEST(ToolkitTexts, TheDatePickerNamesMonthsAndWeekdaysInArabic)
{
    KvDatePicker picker(QDate(2026, 12, 15), QDate(1900, 1, 1), QDate(2200, 1, 1));
    picker.show();
    auto *calendar = picker.findChild<QCalendarWidget *>();
    ASSERT_NE(calendar, nullptr);
    auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), toolkitTextLocale().standaloneMonthName(12));
    EXPECT_FALSE(hasLatinWord(month->text()));

    auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel *days = view->model();
    QStringList weekdays;
    for (int column = 0; column < days->columnCount(); ++column)
        weekdays << days->data(days->index(0, column)).toString();
    for (const QString &weekday : weekdays)
        EXPECT_FALSE(weekday.isEmpty() || hasLatinWord(weekday)) << weekdays.join(u'|').toStdString();
    // The days are drawn in the view's locale, the year on its button.
    EXPECT_EQ(view->locale().toString(15), QStringLiteral("15"));
    auto *year = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->text(), QStringLiteral("2026"));
    calendar->showNextYear();
    EXPECT_EQ(year->text(), QStringLiteral("2027"));
}

// The pharmacy's weekend is Friday and Saturday: those two days are marked
// as the toolkit marks a weekend, Sunday as a working day.
TEST(ToolkitTexts, TheDatePickerMarksFridayAndSaturdayAsTheWeekend)
{
    KvDatePicker picker(QDate(2026, 12, 15), QDate(1900, 1, 1), QDate(2200, 1, 1));
    const QCalendarWidget *calendar = picker.calendar();
    const QBrush working = calendar->weekdayTextFormat(Qt::Monday).foreground();
    const QBrush weekend = calendar->weekdayTextFormat(Qt::Saturday).foreground();
    ASSERT_NE(weekend, working);
    EXPECT_EQ(calendar->weekdayTextFormat(Qt::Friday).foreground(), weekend);
    EXPECT_EQ(calendar->weekdayTextFormat(Qt::Sunday).foreground(), working);
    for (const Qt::DayOfWeek day : {Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday})
        EXPECT_EQ(calendar->weekdayTextFormat(day).foreground(), working) << day;
}

} // namespace
