#pragma once

#include "ui/kit/kv_date_picker.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vamlor::ui {

// The box a date field is drawn in, sizes in layout units.
struct KvDateBox
{
    double height = 24;
    double radius = 0;
    double padding = 6; // at both ends
    QColor fill = QColor(0xFFFFFFFF);
    QColor border = QColor(0xFFA0A0A0);
};

// The date field: the stored ISO date shown as dd/mm/yyyy (a grey
// "dd/mm/yyyy" when empty) with a calendar glyph, 24 layout units high. A
// click opens the date picker under the field on the stored date (today when
// it has none), limited to 1 January 1900 - 1 January 2200; a confirmed day
// is sent as yyyy-mm-dd through changed(); cancelling the picker changes
// nothing. The field shows what the page sets, not what was picked.
class KvDateInput : public QWidget
{
    Q_OBJECT

public:
    explicit KvDateInput(QWidget *parent = nullptr);

    // "yyyy-mm-dd", possibly followed by a time, or empty.
    void setValue(const QString &value);
    const QString &value() const { return value_; }

    // Another box than the kit's square white one (the focus frame stays).
    void setBox(const KvDateBox &box);

    // Width in layout units; none: the natural width.
    void setWidth(std::optional<double> units);

    // The text shown ("" when the value has no date part).
    QString shownText() const;

    // Opens the picker (what a click does). A stored date outside the
    // calendar's range opens it on the nearest bound.
    void openPicker();
    // The open picker, or null.
    KvDatePicker *picker() const { return picker_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed(const QString &isoDate);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void confirmed(const QDate &date);

    QString value_;
    std::optional<double> width_;
    KvDateBox box_;
    QPointer<KvDatePicker> picker_;
};

} // namespace vamlor::ui
