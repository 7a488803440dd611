/*
 * Paints and measures a flat button whose look is worked out on each paint from the colour kind,
 * an optional background and the hover flag. Setters leave early on an equal value, then either
 * repaint or, where the size can change, go through applyMetrics() to renew font, height and
 * layout. Measures left unset are resolved against small_ when read, so switching the small size
 * keeps the explicit ones. The action decides the enabled state: setOnPressed() stores it, and the
 * click handler connected in the constructor looks it up at click time.
 */
#include "ui/kit/kv_button.h"

#include "ui/kit/kv_focus_ring.h"
#include "ui/kit/delayed_tool_tip.h"
#include "ui/kit/emoji_picture.h"
#include "ui/theme/ui_scale.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vamlor::ui {

namespace {

constexpr QRgb kGhostBorder = 0xFFA0A0A0;
constexpr int kToolTipDelayMs = 500;

} // namespace

KvBtnPalette KvBtnPalette::of(KvBtnColor color)
{
    switch (color) {
    case KvBtnColor::primary:
        return {QColor(0xFF2A75C6), QColor(0xFF1F5FA3), QColor(0xFFFFFFFF)};
    case KvBtnColor::green:
        return {QColor(0xFF43A047), QColor(0xFF388E3C), QColor(0xFFFFFFFF)};
    case KvBtnColor::red:
        return {QColor(0xFFD32F2F), QColor(0xFFA72525), QColor(0xFFFFFFFF)};
    case KvBtnColor::blue:
        return {QColor(0xFF1E88E5), QColor(0xFF1976D2), QColor(0xFFFFFFFF)};
    case KvBtnColor::teal:
        return {QColor(0xFF26A69A), QColor(0xFF00897B), QColor(0xFFFFFFFF)};
    case KvBtnColor::gray:
        return {QColor(0xFF90A4AE), QColor(0xFF78909C), QColor(0xFFFFFFFF)};
    case KvBtnColor::yellow:
        return {QColor(0xFFFFCA28), QColor(0xFFFFB300), QColor(0xFF333333)};
    case KvBtnColor::ghost:
        return {QColor(0xFFFFFFFF), QColor(0xFFF0F0F0), QColor(0xFF222222)};
    }
    // Reached only by a value outside the enumeration, which then gets the primary colours.
    return of(KvBtnColor::primary);
}

KvButton::KvButton(const QString &label, QWidget *parent) : KvButton(label, {}, parent) {}

KvButton::KvButton(const QString &label, std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may delete this button (closing its dialog).
        const auto action = onPressed_;
        if (action)
            action();
    });
    // Runs for an empty action too, which is how a button built from a label alone starts out
    // disabled.
    setOnPressed(std::move(onPressed));
    applyMetrics();
    KvFocusRing::install(this);
}

void KvButton::setOnPressed(std::function<void()> onPressed)
{
    onPressed_ = std::move(onPressed);
    setEnabled(bool(onPressed_));
    // Needed although changeEvent() does the same: Qt sends EnabledChange only when the state
    // really changes, and a new button given an action is enabled already.
    updateCursor();
    update();
}

void KvButton::setColor(KvBtnColor color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void KvButton::setBackground(std::optional<QColor> background)
{
    if (background == background_)
        return;
    background_ = background;
    update();
}

void KvButton::setSmall(bool small)
{
    if (small == small_)
        return;
    small_ = small;
    applyMetrics();
}

void KvButton::setBold(bool bold)
{
    if (bold == bold_)
        return;
    bold_ = bold;
    applyMetrics();
}

void KvButton::setFontSize(std::optional<double> units)
{
    if (units == fontSize_)
        return;
    fontSize_ = units;
    applyMetrics();
}

void KvButton::setHPadding(std::optional<double> units)
{
    if (units == hPadding_)
        return;
    hPadding_ = units;
    applyMetrics();
}

void KvButton::setButtonHeight(std::optional<double> units)
{
    if (units == height_)
        return;
    height_ = units;
    applyMetrics();
}

void KvButton::setRadius(double units)
{
    if (units == radius_)
        return;
    radius_ = units;
    update();
}

void KvButton::setTooltipText(const QString &text)
{
    // The tooltip object is made on the first non-empty text; after that an empty text is handed
    // to it as well, to clear the old one.
    if (!toolTip_) {
        if (text.isEmpty())
            return;
        toolTip_ = new DelayedToolTip(this, kToolTipDelayMs);
    }
    toolTip_->setText(text);
}

QColor KvButton::shownFill() const
{
    const KvBtnPalette palette = KvBtnPalette::of(color_);
    // An own background wins over the hover fill, so such a button does not darken under the
    // pointer.
    if (background_)
        return *background_;
    return hovered_ && isEnabled() ? palette.hoverFill : palette.fill;
}

QColor KvButton::textColor() const
{
    return background_ ? QColor(0xFFFFFFFF) : KvBtnPalette::of(color_).text;
}

bool KvButton::hasBorder() const
{
    return color_ == KvBtnColor::ghost && !background_;
}

double KvButton::fontSizeUnits() const
{
    // Only an unset size falls back; an explicit value, even 0, is kept whatever small_ says.
    return fontSize_.value_or(small_ ? 13 : 14);
}

double KvButton::hPaddingUnits() const
{
    return hPadding_.value_or(small_ ? 8 : 12);
}

double KvButton::heightUnits() const
{
    return height_.value_or(small_ ? 22 : 26);
}

void KvButton::applyMetrics()
{
    setFont(appFont(fontSizeUnits(), bold_ ? QFont::Bold : QFont::Normal));
    setFixedHeight(px(heightUnits()));
    // A change of padding or boldness alters the width while the fixed height may stay at 26
    // units, so the layout has to be told separately.
    updateGeometry();
    update();
}

void KvButton::updateCursor()
{
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize KvButton::sizeHint() const
{
    const double textWidth = leadTextWidth(text(), font());
    // Rounding up keeps the last letter whole, and the 2 leaves a border pixel at each side: at
    // one pixel per unit, a text 40.3 wide gives 41 + 24 + 2 = 67. KvCountButton works its padding
    // back out of this sum, so both must change together.
    const int width = int(std::ceil(textWidth)) + 2 * px(hPaddingUnits()) + 2;
    return QSize(width, px(heightUnits()));
}

QSize KvButton::minimumSizeHint() const
{
    return sizeHint();
}

void KvButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset lets the 1 pixel border cover whole pixels instead of blurring over
    // two; the borderless fill below uses the full rectangle.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = pxF(radius_);
    p.setBrush(shownFill());
    p.setPen(hasBorder() ? QPen(QColor(kGhostBorder), 1) : Qt::NoPen);
    if (hasBorder())
        p.drawRoundedRect(box, radius, radius);
    else
        p.drawRoundedRect(QRectF(rect()), radius, radius);

    p.setPen(textColor());
    p.setFont(font());
    drawLeadText(p, QRectF(rect()), text(), layoutDirection());
    if (KvFocusRing::shows(this))
        KvFocusRing::paint(p, QRectF(rect()), radius);
}

void KvButton::enterEvent(QEnterEvent *event)
{
    // Follows the pointer even while disabled; shownFill() adds the enabled test.
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KvButton::leaveEvent(QEvent *event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void KvButton::changeEvent(QEvent *event)
{
    // Also catches enabling from elsewhere, such as a parent widget being disabled.
    if (event->type() == QEvent::EnabledChange)
        updateCursor();
    QAbstractButton::changeEvent(event);
}

} // namespace vamlor::ui
