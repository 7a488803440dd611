#include "ui/shell/warehouse_tile.h"

#include "ui/kit/vamlor_logo.h"
#include "ui/theme/ui_scale.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>

namespace vamlor::ui {

WarehouseTile::WarehouseTile(QWidget *parent) : QWidget(parent)
{
    setFixedSize(px(92), px(92));
    setToolTip(QStringLiteral("مستودع الأدوية"));
    setCursor(Qt::PointingHandCursor);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgba(0x59000000));
    shadow->setOffset(0, pxF(3));
    shadow->setBlurRadius(pxF(8));
    setGraphicsEffect(shadow);
}

void WarehouseTile::setCurrent(bool current)
{
    if (current_ != current) {
        current_ = current;
        update();
    }
}

QColor WarehouseTile::shownColor() const
{
    if (current_)
        return QColor::fromRgba(0xFF43A047);
    return QColor::fromRgba(hovered_ ? 0xFF1F5FA3 : 0xFF2A75C6);
}

void WarehouseTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(shownColor());
    p.drawRoundedRect(rect(), pxF(10), pxF(10));
    static const QImage logo(QString::fromLatin1(VamlorLogo::kImageResource));
    const int side = px(84);
    const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
    if (!logo.isNull()) {
        p.drawImage(box, logo);
        return;
    }
    // Without the picture: a white cross of the trade.
    p.setBrush(Qt::white);
    const double arm = side * 0.18;
    const QPointF c = QRectF(box).center();
    p.drawRoundedRect(QRectF(c.x() - arm, c.y() - side * 0.32, 2 * arm, side * 0.64), 3, 3);
    p.drawRoundedRect(QRectF(c.x() - side * 0.32, c.y() - arm, side * 0.64, 2 * arm), 3, 3);
}

void WarehouseTile::enterEvent(QEnterEvent *)
{
    hovered_ = true;
    update();
}

void WarehouseTile::leaveEvent(QEvent *)
{
    hovered_ = false;
    update();
}

void WarehouseTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

} // namespace vamlor::ui
