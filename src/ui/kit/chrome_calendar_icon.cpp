/*
 * Draws a calendar glyph from plain shapes. The static paint maps a fixed grid onto the box it is
 * given, and the widget is a thin shell of fixed size that calls it with its own rectangle.
 */
#include "ui/kit/chrome_calendar_icon.h"

#include "ui/theme/ui_scale.h"

#include <QPainter>
#include <QPainterPath>

namespace vamlor::ui {

ChromeCalendarIcon::ChromeCalendarIcon(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    // Clicks pass through the glyph to what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ChromeCalendarIcon::sizeHint() const
{
    return QSize(px(12), px(12));
}

void ChromeCalendarIcon::paint(QPainter &p, const QRectF &box)
{
    // The figure is drawn on a 12 x 12 grid.
    const double w = 12;
    const double h = 12;
    p.save();
    p.translate(box.topLeft());
    // Each axis has its own factor: a 24 x 24 box doubles everything, outline included, and a box
    // that is not square stretches the figure.
    p.scale(box.width() / w, box.height() / h);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color(0xFF1F1F1F);

    p.setPen(QPen(color, 1));
    // The pen is centred on its path, so the half-unit inset keeps the whole outline inside the
    // box.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(QPointF(0.5, 0.5), QPointF(w - 0.5, h - 0.5)), 1.2, 1.2);

    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRect(QRectF(QPointF(0.5, 0.5), QPointF(w - 0.5, 2.9)));
    // Columns are 2.6 apart and the squares 1.6 wide, which leaves gaps of 1.
    for (const QPointF &corner :
         {QPointF(2.6, 4.8), QPointF(5.2, 4.8), QPointF(7.8, 4.8), QPointF(2.6, 7.6), QPointF(5.2, 7.6)})
        p.drawRect(QRectF(corner, QSizeF(1.6, 1.6)));
    p.restore();
}

void ChromeCalendarIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()));
}

} // namespace vamlor::ui
