#include "ui/kit/kv_date_picker.h"

#include "ui/kit/kv_button.h"
#include "ui/theme/toolkit_texts.h"
#include "ui/theme/ui_scale.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;

KvDatePicker::KvDatePicker(const QDate &initial, const QDate &first, const QDate &last, QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("KvDatePicker { background: white; border: 1px solid #a0a0a0; }"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(pxMargins(4, 4, 4, 6));
    column->setSpacing(px(6));

    calendar_ = new QCalendarWidget(this);
    // Months and weekdays by their Arabic names; the days and the year keep
    // the Western digits every date of the program is written in (the
    // Syrian locale would draw them in Arabic-Indic digits). The days' grid
    // names the weekdays in its own locale: an Arabic one written in Western
    // digits, whose weekday names are the same.
    calendar_->setLocale(toolkitTextLocale());
    if (auto *days = calendar_->findChild<QTableView *>(u"qt_calendar_calendarview"_s))
        days->setLocale(QLocale(QLocale::Arabic, QLocale::Libya));
    if (auto *yearEdit = calendar_->findChild<QSpinBox *>(u"qt_calendar_yearedit"_s))
        yearEdit->setLocale(QLocale::c());
    if (auto *year = calendar_->findChild<QToolButton *>(u"qt_calendar_yearbutton"_s)) {
        const auto westernYear = [year](int shown) { year->setText(QString::number(shown)); };
        westernYear(calendar_->yearShown());
        connect(calendar_, &QCalendarWidget::currentPageChanged, year, [westernYear](int shown, int) { westernYear(shown); });
    }
    // The toolkit marks Saturday and Sunday whatever the locale; the
    // pharmacy's weekend is Friday and Saturday.
    const QTextCharFormat weekend = calendar_->weekdayTextFormat(Qt::Saturday);
    calendar_->setWeekdayTextFormat(Qt::Friday, weekend);
    calendar_->setWeekdayTextFormat(Qt::Sunday, calendar_->weekdayTextFormat(Qt::Monday));
    calendar_->setDateRange(first, last);
    calendar_->setSelectedDate(initial);
    calendar_->setFont(appFont(14));
    calendar_->setGridVisible(false);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(calendar_);

    ok_ = new KvButton(QStringLiteral("موافق"), [this] { confirm(); }, this);
    ok_->setColor(KvBtnColor::green);
    cancel_ = new KvButton(QStringLiteral("إلغاء"), [this] { close(); }, this);
    cancel_->setColor(KvBtnColor::ghost);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(px(8));
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    column->addLayout(buttons);

    // Enter on a day, or a double click on it, confirms that day.
    connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate &date) {
        calendar_->setSelectedDate(date);
        confirm();
    });
    setFocusProxy(calendar_);
}

void KvDatePicker::confirm()
{
    if (done_)
        return;
    done_ = true;
    const QDate date = calendar_->selectedDate();
    close();
    if (date.isValid())
        Q_EMIT confirmed(date);
}

void KvDatePicker::keyPressEvent(QKeyEvent *event)
{
    // Enter anywhere but on a button (which presses it) confirms the day.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace vamlor::ui
