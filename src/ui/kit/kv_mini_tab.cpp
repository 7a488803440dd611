/*
 * Paints one tab as a checkable-looking button whose selection is set from outside through
 * setSelected(); a click alone does not change it. Selection changes the fill, the text colour and
 * the weight, while the size hint stays the same.
 */
#include "ui/kit/kv_mini_tab.h"

#include "ui/kit/emoji_picture.h"
#include "ui/kit/kv_focus_ring.h"
#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vamlor::ui {

KvMiniTab::KvMiniTab(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setFont(appFont(14));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Reached with Tab; a click leaves the focus where it was.
    KvFocusRing::install(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KvMiniTab::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    setFont(appFont(14, selected_ ? QFont::DemiBold : QFont::Normal));
    updateGeometry();
    update();
}

QSize KvMiniTab::sizeHint() const
{
    // Measured in the bold face so the strip does not shift when the selection moves.
    const QFont bold = appFont(14, QFont::DemiBold);
    const QFontMetricsF fm(bold);
    // Adds 12 units and one frame pixel on each side of the text. The height has a single extra
    // pixel, for the top line, as there is no bottom one.
    return QSize(int(std::ceil(leadTextWidth(text(), bold))) + 2 * px(12) + 2,
                 int(std::ceil(fm.height())) + 2 * px(3) + 1);
}

void KvMiniTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bottom is not inset, so the sides run down to the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
    const double r = pxF(3);
    QPainterPath shape;
    // The path is left open at the bottom: fillPath() closes it for the fill, but drawPath() draws
    // no line there, so the tab joins the strip below.
    shape.moveTo(box.left(), box.bottom());
    shape.lineTo(box.left(), box.top() + r);
    shape.quadTo(box.left(), box.top(), box.left() + r, box.top());
    shape.lineTo(box.right() - r, box.top());
    shape.quadTo(box.right(), box.top(), box.right(), box.top() + r);
    shape.lineTo(box.right(), box.bottom());
    p.fillPath(shape, selected_ ? QColor(0xFFFFFFFF) : QColor(0xFFEAEEF2));
    p.setPen(QPen(QColor(0xFFB9C7D3), 1));
    p.drawPath(shape);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(selected_ ? QColor(0xFF111111) : QColor(0xFF333333));
    p.setFont(font());
    drawLeadText(p, QRectF(rect()), text(), layoutDirection());
    if (KvFocusRing::shows(this))
        KvFocusRing::paint(p, QRectF(rect()), pxF(3));
}

} // namespace vamlor::ui
