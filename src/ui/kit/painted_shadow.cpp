/*
 * Paints a soft shadow from a sibling widget kept under its target. An event filter on the target
 * calls follow, which copies the target's geometry, stacking and visibility; paintEvent then draws
 * the layers. Shadows are found again by searching the target's siblings, so no separate list has
 * to be kept in step.
 */
#include "ui/kit/painted_shadow.h"

#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace vamlor::ui {

PaintedShadow *PaintedShadow::under(QWidget *target, const Look &look)
{
    // Keeps one shadow per target: a second call replaces the first. Deleting the null that of
    // returns for a target without one does nothing.
    delete of(target);
    return new PaintedShadow(target, look);
}

PaintedShadow *PaintedShadow::of(const QWidget *target)
{
    if (!target || !target->parentWidget())
        return nullptr;
    for (PaintedShadow *shadow : target->parentWidget()->findChildren<PaintedShadow *>(Qt::FindDirectChildrenOnly))
        if (shadow->target_ == target)
            return shadow;
    return nullptr;
}

PaintedShadow::PaintedShadow(QWidget *target, const Look &look)
    : QWidget(target->parentWidget()), target_(target), look_(look)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target->installEventFilter(this);
    // A child of the same parent: its parent may outlive the target.
    connect(target, &QObject::destroyed, this, [this] { delete this; });
    follow();
}

void PaintedShadow::setOpacity(double opacity)
{
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

void PaintedShadow::follow()
{
    QWidget *target = target_;
    if (!target)
        return;
    // Never a window of its own: without the target's parent it stays hidden.
    if (!parentWidget() || !target->isVisibleTo(parentWidget()) || target->isWindow()) {
        hide();
        return;
    }
    const int spread = std::max(1, px(look_.spreadUnits));
    const int offset = px(look_.offsetUnits);
    // With a spread of 8 and an offset of 4 pixels, a target at (100, 100) of 200 by 50 gets a
    // shadow at (92, 96) of 216 by 66.
    setGeometry(target->geometry().adjusted(-spread, -spread + offset, spread, spread + offset));
    stackUnder(target);
    show();
}

bool PaintedShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::ParentChange:
            if (parentWidget() != target_->parentWidget()) {
                hide();
                // A shadow belongs beside its target, so it changes parent too. setParent leaves
                // it hidden; follow shows it again if the target is visible there.
                setParent(target_->parentWidget());
            }
            follow();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PaintedShadow::paintEvent(QPaintEvent *)
{
    if (opacity_ <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(opacity_);
    const int layers = std::max(1, px(look_.spreadUnits));
    QColor layer = look_.color;
    // The alpha is shared out because the layers overlap: 0.3 over 8 layers gives about 0.04 each,
    // which add up to nearly 0.3 under the widget.
    layer.setAlphaF(look_.color.alphaF() / layers);
    painter.setBrush(layer);
    const double radius = pxF(look_.radiusUnits);
    // Each layer inside the one before adds to it: darkest under the widget.
    const QRectF box = QRectF(rect()).adjusted(layers, layers, -layers, -layers);
    // Goes from the full rect inwards to one pixel outside the target-sized box. The radius
    // shrinks by the same step, so the corners stay concentric.
    for (int i = layers; i > 0; --i)
        painter.drawRoundedRect(box.adjusted(-i, -i, i, i), radius + i, radius + i);
}

} // namespace vamlor::ui
