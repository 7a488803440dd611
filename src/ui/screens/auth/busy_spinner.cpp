/*
 * Draws a three-quarter arc that a looping animation turns once every 1100 ms. Each animation step
 * stores the angle and asks for a repaint, and paintEvent() reads it.
 */
#include "ui/screens/auth/busy_spinner.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vamlor::ui {

BusySpinner::BusySpinner(double sizeUnits, QWidget *parent)
    : QWidget(parent), size_(sizeUnits), turn_(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(1100);
    // -1 repeats without end; as a child of the widget, the animation stops when the widget is
    // destroyed.
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        angle_ = value.toDouble();
        update();
    });
    turn_->start();
}

QSize BusySpinner::sizeHint() const
{
    return QSize(px(size_), px(size_));
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by a full stroke, because the pen straddles the arc's path and would be cut off at the
    // widget's edge.
    const double stroke = qMax(2.0, pxF(4));
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    p.setPen(QPen(QColor::fromRgba(AppTheme::kPrimary), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree, counter-clockwise.
    p.drawArc(box, int(-angle_ * 16), 270 * 16);
}

} // namespace vamlor::ui
