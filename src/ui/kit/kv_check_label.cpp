/*
 * Draws a check box and its label as one button, borrowing the square from KvCheckbox::paintBox().
 * A click only emits changed() with the opposite value; the picture changes when setValue() is
 * called. sizeHint() and paintEvent() both count on a 13 unit box and a 4 unit gap, so these must
 * change together.
 */
#include "ui/kit/kv_check_label.h"

#include "ui/kit/kv_focus_ring.h"
#include "ui/kit/kv_checkbox.h"
#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace vamlor::ui {

KvCheckLabel::KvCheckLabel(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setFont(appFont(fontSize_));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    KvFocusRing::install(this);
    // value_ stays as it is here, so two clicks without a setValue() between them report the same
    // value twice.
    connect(this, &QAbstractButton::clicked, this, [this] { emit changed(!value_); });
}

void KvCheckLabel::setValue(bool value)
{
    if (value == value_)
        return;
    value_ = value;
    update();
}

void KvCheckLabel::setFontSize(double units)
{
    if (units == fontSize_)
        return;
    fontSize_ = units;
    setFont(appFont(fontSize_));
    updateGeometry();
}

void KvCheckLabel::setTextColor(const QColor &color)
{
    color_ = color;
    update();
}

QSize KvCheckLabel::sizeHint() const
{
    // At one pixel per unit, a label 50.2 wide gives 13 + 4 + 51 + 6 = 74.
    const QFontMetricsF fm(font());
    // Room at the text's end too: the focus ring is drawn on the edge and
    // would otherwise cover the last letters.
    const int width = px(13) + px(4) + int(std::ceil(fm.horizontalAdvance(text()))) + px(6);
    const int height = std::max(px(13), int(std::ceil(fm.height())));
    return QSize(width, height);
}

void KvCheckLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int side = px(13);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box(rtl ? width() - side : 0, (height() - side) / 2.0, side, side);
    KvCheckbox::paintBox(p, box, value_);
    // Right to left, the box sits at the right edge and the text ends a gap before it: in 60
    // pixels the box starts at 47 and the text takes 0 to 43.
    const QRect textRect = rtl ? QRect(0, 0, width() - side - px(4), height())
                               : QRect(side + px(4), 0, width() - side - px(4), height());
    p.setPen(color_);
    p.setFont(font());
    p.drawText(textRect,
               int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter)) |
                   Qt::TextSingleLine,
               text());
    if (KvFocusRing::shows(this))
        KvFocusRing::paint(p, QRectF(rect()), pxF(2));
}

} // namespace vamlor::ui
