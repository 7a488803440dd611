/*
 * Draws a check box by hand and turns clicks into requests: changed() carries the opposite value,
 * and the box looks different only after setValue(). The drawing is static, so KvCheckLabel paints
 * the same box inside its own row.
 */
#include "ui/kit/kv_checkbox.h"

#include "ui/kit/kv_focus_ring.h"
#include "ui/theme/ui_scale.h"

#include <QPainter>
#include <QPainterPath>

namespace vamlor::ui {

KvCheckbox::KvCheckbox(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    KvFocusRing::install(this);
    connect(this, &QAbstractButton::clicked, this, [this] { emit changed(!value_); });
}

void KvCheckbox::setValue(bool value)
{
    if (value == value_)
        return;
    value_ = value;
    update();
}

QSize KvCheckbox::sizeHint() const
{
    return QSize(px(13), px(13));
}

void KvCheckbox::paintBox(QPainter &p, const QRectF &box, bool checked)
{
    // The painter belongs to the caller, who goes on drawing with it, so pen, brush and
    // antialiasing are put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = pxF(2);
    // Half a pixel in, so that the 1 pixel outline falls on whole pixels.
    const QRectF frame = box.adjusted(0.5, 0.5, -0.5, -0.5);
    if (checked) {
        p.setPen(QPen(QColor(0xFF0075FF), 1));
        p.setBrush(QColor(0xFF0075FF));
        p.drawRoundedRect(frame, radius, radius);
        // A white check mark filling an 11-unit square in the middle.
        const double side = box.width() * 11.0 / 13.0;
        // In a 13 pixel box the mark's square is 11 wide and runs from 1 to 12.
        const QRectF mark(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        QPainterPath path;
        path.moveTo(mark.left() + side * 0.18, mark.top() + side * 0.52);
        path.lineTo(mark.left() + side * 0.40, mark.top() + side * 0.74);
        path.lineTo(mark.left() + side * 0.82, mark.top() + side * 0.28);
        // The stroke scales with the mark, 1.76 for a side of 11, but never gets thinner than one
        // pixel.
        p.setPen(QPen(QColor(0xFFFFFFFF), std::max(1.0, side * 0.16), Qt::SolidLine, Qt::SquareCap,
                      Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    } else {
        p.setPen(QPen(QColor(0xFF767676), 1));
        p.setBrush(QColor(0xFFFFFFFF));
        p.drawRoundedRect(frame, radius, radius);
    }
    p.restore();
}

void KvCheckbox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBox(p, QRectF(rect()), value_);
    if (KvFocusRing::shows(this))
        KvFocusRing::paint(p, QRectF(rect()), pxF(2));
}

} // namespace vamlor::ui
