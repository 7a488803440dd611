/*
 * Paints three line icons with QPainter paths and shapes. Each public method passes a lambda with
 * its shapes to one shared helper, which prepares the pixmap, scale and pen and wraps the result
 * as a QIcon. The lambdas work in 24-unit grid coordinates and take the colour from the painter's
 * pen, so they need to know neither the size nor the colour asked for.
 */
#include "ui/screens/auth/auth_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace vamlor::ui {
namespace {

// Draws on a 24 by 24 grid scaled to the icon, at twice the pixels for sharp
// edges on high-density screens.
QIcon drawn(const QColor &colour, int sizePx, const std::function<void(QPainter &)> &draw)
{
    const int device = sizePx * 2;
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    // A 24-pixel icon gets a 48 by 48 pixmap, but with this ratio the painter still works in 24
    // logical pixels, so the scale below uses sizePx and not device.
    pixmap.setDevicePixelRatio(2.0);
    {
        // The inner scope ends the painter before the pixmap is handed to the icon; a pixmap
        // should not be copied while it is being painted on.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen width is in grid units as well: at 48 pixels the scale is 2 and the 1.8 line
        // becomes 3.6 wide.
        p.scale(sizePx / 24.0, sizePx / 24.0);
        p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw(p);
    }
    return QIcon(pixmap);
}

} // namespace

QIcon AuthIcons::shopFront(const QColor &colour, int sizePx)
{
    return drawn(colour, sizePx, [](QPainter &p) {
        // Awning with scallops, the shop's walls and its door.
        QPainterPath awning;
        awning.moveTo(3, 9);
        awning.lineTo(4.5, 4);
        awning.lineTo(19.5, 4);
        awning.lineTo(21, 9);
        // Four half circles, 4.5 wide, run from right to left: their right ends are at 21, 16.5,
        // 12 and 7.5, and the last one ends at x = 3, where the path began. Each box is centred on
        // y = 9, so an arc starts where the previous one stopped; the negative sweep takes it
        // through the bottom.
        for (int i = 0; i < 4; ++i) {
            const double right = 21 - i * 4.5;
            awning.arcTo(QRectF(right - 4.5, 6.75, 4.5, 4.5), 0, -180);
        }
        p.drawPath(awning);
        p.drawLine(QPointF(4.5, 11), QPointF(4.5, 20));
        p.drawLine(QPointF(19.5, 11), QPointF(19.5, 20));
        p.drawLine(QPointF(3, 20), QPointF(21, 20));
        p.drawRect(QRectF(9.5, 14, 5, 6));
    });
}

QIcon AuthIcons::deliveryTruck(const QColor &colour, int sizePx)
{
    return drawn(colour, sizePx, [](QPainter &p) {
        // Cargo box, cab with its window, two wheels.
        p.drawRect(QRectF(2, 6, 12, 10));
        QPainterPath cab;
        cab.moveTo(14, 9);
        cab.lineTo(18, 9);
        cab.lineTo(21.5, 12.5);
        cab.lineTo(21.5, 16);
        cab.lineTo(14, 16);
        p.drawPath(cab);
        p.drawLine(QPointF(17, 9.5), QPointF(17, 12.5));
        p.drawLine(QPointF(17, 12.5), QPointF(21, 12.5));
        // The brush is set only now, so the wheels are solid while the box and cab stay outlines.
        p.setBrush(p.pen().color());
        p.drawEllipse(QPointF(6.5, 17.5), 2, 2);
        p.drawEllipse(QPointF(17.5, 17.5), 2, 2);
    });
}

QIcon AuthIcons::networkSettings(const QColor &colour, int sizePx)
{
    return drawn(colour, sizePx, [](QPainter &p) {
        // A globe with a meridian and two parallels, and a small gear.
        p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
        p.drawEllipse(QPointF(10, 10), 3.2, 7.5);
        p.drawLine(QPointF(2.5, 10), QPointF(17.5, 10));
        // Four units above the centre the circle is about 6.3 wide to each side, so a line
        // reaching 6 ends just inside it.
        p.drawLine(QPointF(4, 6), QPointF(16, 6));
        p.drawLine(QPointF(4, 14), QPointF(16, 14));
        const QPointF gear(18, 18);
        p.setBrush(p.pen().color());
        p.drawEllipse(gear, 3.3, 3.3);
        // Eight teeth, 45 degrees apart, run from the disc's edge at 3.3 out to 5. The first goes
        // from (21.3, 18) to (23, 18), which leaves room for the round line end inside the grid.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(gear + QPointF(std::cos(a) * 3.3, std::sin(a) * 3.3),
                       gear + QPointF(std::cos(a) * 5, std::sin(a) * 5));
        }
        // The hub is painted last, over the filled disc, and in white, so it does not let the
        // background through. Without a pen it keeps its exact radius.
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(gear, 1.3, 1.3);
    });
}

} // namespace vamlor::ui
