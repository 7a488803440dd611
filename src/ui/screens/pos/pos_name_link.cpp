/*
 * Paints a clickable item name with a dotted underline and an optional smaller line of details.
 * The name is the button's own text and the details sit beside it; setTexts() changes both, and
 * sizeHint() and paintEvent() measure them with the same two fonts.
 */
#include "ui/screens/pos/pos_name_link.h"

#include "ui/kit/kv_focus_ring.h"
#include "ui/theme/ui_scale.h"

#include <QPainter>

#include <cmath>

namespace vamlor::ui {

PosNameLink::PosNameLink(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("عرض معلومات الصنف"));
    setFont(appFont(14));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::NoFocus);
    // Reached with Tab, Enter opens it; a click leaves the focus where it was.
    KvFocusRing::install(this);
}

void PosNameLink::setTexts(const QString &name, const QString &details)
{
    // Unchanged texts return here, so a grid refresh costs no new layout or repaint.
    if (text() == name && details_ == details)
        return;
    setText(name);
    details_ = details;
    // The size hint depends on both texts, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize PosNameLink::sizeHint() const
{
    const QFontMetrics fm(font());
    int h = fm.height() + px(2);
    int w = fm.horizontalAdvance(text());
    if (!details_.isEmpty()) {
        const QFontMetrics small(appFont(10));
        h += small.height();
        w = std::max(w, small.horizontalAdvance(details_));
    }
    return {w + 2, h};
}

void PosNameLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    // Leading edge: the painter mirrors it on a right-to-left page.
    const Qt::Alignment align = Qt::AlignLeading | Qt::AlignTop;
    QRect first(0, 0, width(), fm.height());
    p.setPen(QColor::fromRgba(0xFF222222));
    p.setFont(font());
    const QString name = fm.elidedText(text(), Qt::ElideRight, width());
    p.drawText(first, int(align) | Qt::TextSingleLine, name);
    // The dotted underline under the name only.
    const int textWidth = fm.horizontalAdvance(name);
    QPen dots(QColor::fromRgba(0xFF888888), 1, Qt::DotLine);
    p.setPen(dots);
    // Two scaled pixels below the baseline, not below the whole font height.
    const int y = fm.ascent() + px(2);
    // drawLine() is not mirrored as aligned text is, so the ends are worked out by hand: in a
    // width of 200, a name 60 wide is underlined from 140 to 199 right to left, and from 0 to 60
    // left to right.
    const int right = layoutDirection() == Qt::RightToLeft ? width() - 1 : textWidth;
    const int left = layoutDirection() == Qt::RightToLeft ? width() - textWidth : 0;
    p.drawLine(left, y, right, y);
    if (!details_.isEmpty()) {
        const QFont smallFont = appFont(10);
        const QFontMetrics small(smallFont);
        p.setFont(smallFont);
        p.setPen(QColor::fromRgba(0xFF999999));
        p.drawText(QRect(0, fm.height() + px(2), width(), small.height()), int(align) | Qt::TextSingleLine,
                   small.elidedText(details_, Qt::ElideRight, width()));
    }
    if (KvFocusRing::shows(this))
        KvFocusRing::paint(p, QRectF(rect()), 0);
}

} // namespace vamlor::ui
