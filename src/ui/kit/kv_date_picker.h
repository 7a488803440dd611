#pragma once

#include <QDate>
#include <QFrame>

class QCalendarWidget;

namespace vamlor::ui {

class KvButton;

// The date picker the date field opens: a month calendar with "موافق" and
// "إلغاء" under it, as a popup. Clicking a day only selects it, so the user
// can look around and still back out; the date is confirmed by "موافق", by
// Enter or by a double click on a day. "إلغاء", Escape and a click outside
// close it without a date. It deletes itself when closed.
class KvDatePicker : public QFrame
{
    Q_OBJECT

public:
    KvDatePicker(const QDate &initial, const QDate &first, const QDate &last, QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return calendar_; }
    KvButton *okButton() const { return ok_; }
    KvButton *cancelButton() const { return cancel_; }

    // Confirms the selected day (what "موافق" does).
    void confirm();

Q_SIGNALS:
    // At most once, just before the picker closes.
    void confirmed(const QDate &date);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCalendarWidget *calendar_;
    KvButton *ok_;
    KvButton *cancel_;
    bool done_ = false;
};

} // namespace vamlor::ui
