/*
 * Paints a fixed-size tile by hand, while QAbstractButton keeps the label and icon and detects the
 * clicks. The pointer events and setColor only change the state that shownFill reads, so each of
 * them must ask for a repaint to make the new fill visible.
 */
#include "ui/kit/kv_action_button.h"

#include "ui/kit/kv_focus_ring.h"
#include "ui/theme/ui_scale.h"

#include <QPainter>

#include <algorithm>

namespace vamlor::ui {

KvActionButton::KvActionButton(const QString &label, const QIcon &icon, KvBtnColor color, QWidget *parent)
    : QAbstractButton(parent), color_(color)
{
    setText(label);
    setIcon(icon);
    setFont(appFont(14));
    // The size comes from the layout scale alone and is set once, so a long label has to wrap
    // inside the tile.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    KvFocusRing::install(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The call goes through a copy, because the action may replace onTap_ or delete the button
        // while it runs, which would destroy the function being executed.
        const auto action = onTap_;
        if (action)
            action();
    });
}

void KvActionButton::setOnTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
}

void KvActionButton::setColor(KvBtnColor color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

QColor KvActionButton::shownFill() const
{
    switch (color_) {
    case KvBtnColor::green:
    case KvBtnColor::red:
    case KvBtnColor::blue:
    case KvBtnColor::teal:
    case KvBtnColor::gray: {
        const KvBtnPalette palette = KvBtnPalette::of(color_);
        return hovered_ ? palette.hoverFill : palette.fill;
    }
    default:
        return QColor(0xFF2A75C6);
    }
}

QSize KvActionButton::sizeHint() const
{
    return QSize(px(74), px(52));
}

void KvActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shownFill());
    p.drawRoundedRect(QRectF(rect()), pxF(2), pxF(2));

    const QRect inner = rect().adjusted(px(4), px(4), -px(4), -px(4));
    const QFontMetrics fm(font());
    const int lineHeight = fm.height();
    const QRect textBounds = fm.boundingRect(inner, Qt::AlignHCenter | Qt::TextWordWrap, text());
    // An empty label still reserves one line, so its icon stands as high as on a tile with a
    // one-line label.
    const int textHeight = std::max(lineHeight, textBounds.height());

    // The icon shrinks when the label leaves it less than its full box.
    const int gap = px(3);
    // At a scale of one the inner height is 44: a label 17 high leaves 24, capped to an icon of
    // 20; a label 34 high leaves 7; one 51 high gives a negative rest, clamped to 0, and no icon
    // is drawn.
    const int iconSide = std::clamp(inner.height() - textHeight - gap, 0, px(20));
    const int contentHeight = iconSide + gap + textHeight;
    const int top = inner.top() + (inner.height() - contentHeight) / 2;
    if (iconSide > 0 && !icon().isNull()) {
        const QRect iconBox(inner.left() + (inner.width() - iconSide) / 2, top, iconSide, iconSide);
        icon().paint(&p, iconBox);
    }
    p.setPen(QColor(0xFFFFFFFF));
    p.setFont(font());
    const QRect textBox(inner.left(), top + iconSide + gap, inner.width(), textHeight);
    p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    if (KvFocusRing::shows(this))
        KvFocusRing::paint(p, QRectF(rect()), pxF(2));
}

void KvActionButton::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KvActionButton::leaveEvent(QEvent *event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace vamlor::ui
