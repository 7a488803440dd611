/*
 * Paints a pill whose fill is animated between two blues and whose enabled state follows from
 * having an action. setOnPressed() stores the action and switches the state; Qt then reports the
 * switch to changeEvent(), which picks the fill for it. Pointer events and state changes both go
 * through fadeTo(), and the animation writes the fill that paintEvent() uses.
 */
#include "ui/screens/auth/login_button.h"

#include "ui/kit/kv_focus_ring.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace vamlor::ui {

LoginButton::LoginButton(const QString &label, std::function<void()> onPressed, double fontSizeUnits,
                         std::optional<QColor> border, QWidget *parent)
    : QAbstractButton(parent), border_(std::move(border)), fill_(QColor::fromRgba(AppTheme::kPrimary)),
      fade_(new QVariantAnimation(this))
{
    setText(label);
    setFont(appFont(fontSizeUnits, QFont::Bold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fade_->setDuration(200);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        fill_ = value.value<QColor>();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may replace itself or delete the button.
        const auto action = onPressed_;
        if (action)
            action();
    });
    setOnPressed(std::move(onPressed));
    KvFocusRing::install(this);
}

void LoginButton::setOnPressed(std::function<void()> onPressed)
{
    // Stored first: the parameter is moved from, so the test below must read the member.
    onPressed_ = std::move(onPressed);
    setEnabled(bool(onPressed_));
}

void LoginButton::setLabel(const QString &label)
{
    if (text() == label)
        return;
    setText(label);
    updateGeometry();
    update();
}

void LoginButton::setBorder(std::optional<QColor> border)
{
    if (border_ == border)
        return;
    border_ = std::move(border);
    update();
}

// Room for the label plus padding on both sides: with px() at 1:1, a text 100 wide and 20 high
// gives 140 by 48.
QSize LoginButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + px(40), metrics.height() + px(28));
}

QSize LoginButton::minimumSizeHint() const
{
    // The same as the hint, so a layout does not squeeze the button below its label.
    return sizeHint();
}

void LoginButton::fadeTo(const QColor &target)
{
    // Stopped before the comparison: if the pointer leaves before the first step, the fill still
    // equals the target, yet the running fade would go on to dark blue.
    fade_->stop();
    if (fill_ == target)
        return;
    // Starts from the colour now drawn, so a fade reversed halfway does not jump.
    fade_->setStartValue(fill_);
    fade_->setEndValue(target);
    fade_->start();
}

void LoginButton::applyCursor()
{
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LoginButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Recorded even while disabled, so changeEvent() can restore the hover fill if the button is
    // enabled under a resting pointer.
    hovered_ = true;
    if (isEnabled())
        fadeTo(QColor::fromRgba(AppTheme::kDarkBlue));
}

void LoginButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    fadeTo(QColor::fromRgba(AppTheme::kPrimary));
}

void LoginButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        applyCursor();
        if (!isEnabled())
            fadeTo(QColor::fromRgba(AppTheme::kPrimary));
        else if (hovered_)
            fadeTo(QColor::fromRgba(AppTheme::kDarkBlue));
    }
}

void LoginButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the height as radius makes the ends semicircles: a widget 48 high has a box 47 high and
    // a radius of 23.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    p.setBrush(fill_);
    if (border_)
        p.setPen(QPen(*border_, qMax(1.0, pxF(2))));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, radius, radius);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
    if (KvFocusRing::shows(this))
        KvFocusRing::paint(p, QRectF(rect()), radius);
}

} // namespace vamlor::ui
