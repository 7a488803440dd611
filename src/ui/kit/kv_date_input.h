#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include <QCalendarWidget>

namespace vamlor::ui {

// The date field: the stored ISO date shown as dd/mm/yyyy (a grey
// "dd/mm/yyyy" when empty) with a calendar glyph, 24 layout units high. A
// click opens a calendar under the field on the stored date (today when it
// has none), limited to 1 January 1900 - 1 January 2200; picking a day sends
// it as yyyy-mm-dd through changed(); closing the calendar otherwise changes
// nothing. The field shows what the page sets, not what was picked.
class KvDateInput : public QWidget
{
    Q_OBJECT

public:
    explicit KvDateInput(QWidget *parent = nullptr);

    // "yyyy-mm-dd", possibly followed by a time, or empty.
    void setValue(const QString &value);
    const QString &value() const { return value_; }

    // Width in layout units; none: the natural width.
    void setWidth(std::optional<double> units);

    // The text shown ("" when the value has no date part).
    QString shownText() const;

    // Opens the calendar (what a click does). A stored date outside the
    // calendar's range opens it on the nearest bound.
    void openPicker();
    // The open calendar, or null.
    QCalendarWidget *picker() const { return picker_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed(const QString &isoDate);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void confirm(const QDate &date);

    QString value_;
    std::optional<double> width_;
    QPointer<QCalendarWidget> picker_;
};

} // namespace vamlor::ui
