/*
 * Paints a horizontal dashed rule, working out the dash spans afresh from the current width on
 * every repaint, so a resize leaves nothing stale.
 */
#include "ui/kit/kv_dashed_line.h"

#include "models/kit/dash_pattern.h"
#include "ui/theme/ui_scale.h"

#include <QPainter>

namespace vamlor::ui {

KvDashedLine::KvDashedLine(const QColor &color, QWidget *parent) : QWidget(parent), color_(color)
{
    setFixedHeight(std::max(1, px(1)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KvDashedLine::setColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void KvDashedLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Flat caps end each dash exactly at its span; square ones would lengthen it by half a pixel
    // at both ends.
    p.setPen(QPen(color_, 1, Qt::SolidLine, Qt::FlatCap));
    const double y = height() / 2.0;
    const auto dashes = models::DashPattern::dashes(width(), pxF(3), pxF(3));
    for (const auto &[from, to] : dashes)
        p.drawLine(QPointF(from, y), QPointF(to, y));
}

} // namespace vamlor::ui
