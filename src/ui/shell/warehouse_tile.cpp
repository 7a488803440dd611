#include "ui/shell/warehouse_tile.h"

#include "ui/kit/painted_shadow.h"
#include "ui/kit/vamlor_logo.h"
#include "ui/theme/ui_scale.h"

#include <QMouseEvent>
#include <QPainter>

namespace vamlor::ui {

WarehouseTile::WarehouseTile(QWidget *parent) : QWidget(parent)
{
    setFixedSize(px(92), px(92));
    setToolTip(QStringLiteral("مستودع الأدوية"));
    setCursor(Qt::PointingHandCursor);
    // Painted behind the tile: the frame paints the tile with every page.
    PaintedShadow::under(this, {QColor::fromRgba(0x59000000), 4, 3, 10});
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
    // The program's own logo mark, drawn from its vector picture at the
    // tile's size and the screen's pixel ratio (sharp at the 0.75 scale).
    const int side = px(84);
    const qreal ratio = devicePixelRatioF();
    if (logo_.isNull() || logo_.devicePixelRatio() != ratio || logo_.deviceIndependentSize().toSize() != QSize(side, side))
        logo_ = VamlorLogo::markImage(side, ratio);
    const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
    p.drawImage(box, logo_);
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
