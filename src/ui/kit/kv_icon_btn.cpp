/*
 * Paints a push button by hand from its fill, border and icon or glyph, with hover tracked by the
 * enter and leave events. Setters that change the look request a repaint only when a value
 * differs. Clicks reach the stored callback through QAbstractButton's clicked signal.
 */
#include "ui/kit/kv_icon_btn.h"

#include "ui/kit/kv_focus_ring.h"
#include "ui/theme/ui_scale.h"

#include <QPainter>

namespace vamlor::ui {

KvIconBtn::KvIconBtn(QWidget *parent) : KvIconBtn(QString(), QColor(0xFF222222), parent) {}

KvIconBtn::KvIconBtn(const QString &glyph, const QColor &glyphColor, QWidget *parent)
    : QAbstractButton(parent), glyph_(glyph), glyphColor_(glyphColor)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFont(appFont(14));
    setIconSize(QSize(px(16), px(16)));
    KvFocusRing::install(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Runs a copy, so an action that calls setOnTap does not destroy the function being
        // executed.
        const auto action = onTap_;
        if (action)
            action();
    });
}

void KvIconBtn::setGlyph(const QString &glyph, const QColor &color)
{
    if (glyph == glyph_ && color == glyphColor_)
        return;
    glyph_ = glyph;
    glyphColor_ = color;
    update();
}

void KvIconBtn::setOnTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
}

void KvIconBtn::setBackground(std::optional<QColor> background)
{
    if (background == background_)
        return;
    background_ = background;
    update();
}

void KvIconBtn::setBorderColor(std::optional<QColor> color)
{
    if (color == borderColor_)
        return;
    borderColor_ = color;
    update();
}

QColor KvIconBtn::shownFill() const
{
    // A set background wins over hover, so hovered_ still changes but the fill does not.
    if (background_)
        return *background_;
    return hovered_ ? QColor(0xFFD4D4D4) : QColor(0xFFE0E0E0);
}

QSize KvIconBtn::sizeHint() const
{
    return QSize(px(26), px(24));
}

void KvIconBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), shownFill());
    p.setPen(QPen(borderColor_.value_or(QColor(0xFFA0A0A0)), 1));
    // The 1-wide pen is centred on its path, so the half-pixel inset keeps the border inside: a
    // width of 26 puts the side lines at 0.5 and 25.5.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // An icon takes precedence; the glyph is drawn only while no icon is set.
    if (!icon().isNull()) {
        const QSize size = iconSize();
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        icon().paint(&p, target);
    } else if (!glyph_.isEmpty()) {
        p.setPen(glyphColor_);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, glyph_);
    }
    // Painted last so that fill, border and icon cannot cover the ring.
    if (KvFocusRing::shows(this))
        KvFocusRing::paint(p, QRectF(rect()), 0);
}

void KvIconBtn::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KvIconBtn::leaveEvent(QEvent *event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace vamlor::ui
