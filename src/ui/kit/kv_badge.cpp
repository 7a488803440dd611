/*
 * Paints a short text centred on a rounded coloured fill, in a widget whose fixed size follows
 * from the text and font through sizeHint. Kinds are turned into colour pairs by colorsOf, which
 * the factory method uses, while the constructor takes free colours. The same sizeHint serves
 * columnUnits, so grid columns are measured as the badges themselves are.
 */
#include "ui/kit/kv_badge.h"

#include "ui/kit/grid_column_width.h"
#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vamlor::ui {

KvBadge::KvBadge(const QString &text, const QColor &background, const QColor &foreground,
                 double fontSizeUnits, QWidget *parent)
    : QWidget(parent), text_(text), background_(background), foreground_(foreground)
{
    setFont(appFont(fontSizeUnits, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

KvBadge *KvBadge::of(const QString &text, KvBadgeKind kind, QWidget *parent)
{
    const auto [background, foreground] = colorsOf(kind);
    return new KvBadge(text, background, foreground, 13, parent);
}

double KvBadge::columnUnits(const QStringList &texts, double atLeast)
{
    double widest = atLeast;
    // The widest result so far is passed on as the minimum, so the value can only grow, and an
    // empty list gives atLeast. The temporary badges exist only to be measured, hence the invalid
    // colours.
    for (const QString &text : texts)
        widest = gridColumnUnits(KvBadge(text, QColor(), QColor()).sizeHint().width(), widest);
    return widest;
}

// Names match exactly and in lower case; an empty or unknown one gives the fallback.
KvBadgeKind KvBadge::kindNamed(QStringView name, KvBadgeKind fallback)
{
    if (name == u"green")
        return KvBadgeKind::green;
    if (name == u"red")
        return KvBadgeKind::red;
    if (name == u"blue")
        return KvBadgeKind::blue;
    if (name == u"orange")
        return KvBadgeKind::orange;
    if (name == u"gray")
        return KvBadgeKind::gray;
    return fallback;
}

QPair<QColor, QColor> KvBadge::colorsOf(KvBadgeKind kind)
{
    switch (kind) {
    case KvBadgeKind::green:
        return {QColor(0xFFE8F5E9), QColor(0xFF2E7D32)};
    case KvBadgeKind::red:
        return {QColor(0xFFFFEBEE), QColor(0xFFC62828)};
    case KvBadgeKind::blue:
        return {QColor(0xFFE3F2FD), QColor(0xFF1565C0)};
    case KvBadgeKind::orange:
        return {QColor(0xFFFFF3E0), QColor(0xFFE65100)};
    case KvBadgeKind::gray:
        return {QColor(0xFFECEFF1), QColor(0xFF455A64)};
    }
    return colorsOf(KvBadgeKind::gray);
}

void KvBadge::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    // The size policy is fixed, so the layout must be told to ask for sizeHint again, or the badge
    // would keep the width of its old text.
    updateGeometry();
    update();
}

QSize KvBadge::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Text width is rounded up before the padding is added, so no fraction is lost: at a scale of
    // one, 41.2 becomes 42 and the badge 58 wide.
    return QSize(int(std::ceil(fm.horizontalAdvance(text_))) + 2 * px(8),
                 int(std::ceil(fm.height())) + 2 * px(1));
}

void KvBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background_);
    // The radius stops at half the height: a badge 18 high gets 9 instead of 10, which makes its
    // ends half circles.
    const double radius = std::min(pxF(10), height() / 2.0);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    p.setPen(foreground_);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

} // namespace vamlor::ui
