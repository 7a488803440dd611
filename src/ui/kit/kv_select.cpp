/*
 * Draws a form select by hand and reports its size to layouts. width_ decides between a fixed
 * width and one the parent chooses, and setWidth() and both size hints follow it. naturalWidth()
 * measures with the same 14-unit font the constructor sets, so its result fits the text
 * paintEvent() draws.
 */
#include "ui/kit/kv_select.h"

#include "models/kit/kv_select_metrics.h"
#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace vamlor::ui {

namespace {

constexpr QRgb kBorder = 0xFFA0A0A0;
constexpr QRgb kText = 0xFF222222;
constexpr QRgb kArrow = 0xFF666666;
constexpr double kArrowUnits = 10;

} // namespace

KvSelect::KvSelect(QWidget *parent) : KvComboBox(parent)
{
    setFont(appFont(14));
    setFixedHeight(px(24));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
}

void KvSelect::setWidth(std::optional<double> units)
{
    if (units == width_)
        return;
    width_ = units;
    if (width_) {
        setFixedWidth(px(*width_));
    } else {
        // Undoes both limits of an earlier setFixedWidth(), so the parent can size the select
        // again.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    updateGeometry();
}

// Static, so it builds the font itself and can be called before any select exists.
double KvSelect::naturalWidth(const QStringList &labels)
{
    const QFontMetricsF fm(appFont(14));
    return models::KvSelectMetrics::selectNaturalWidth(
        labels, [&fm](const QString &label) { return unitsFromPx(fm.horizontalAdvance(label)); });
}

QSize KvSelect::sizeHint() const
{
    if (width_)
        return QSize(px(*width_), px(24));
    QStringList labels;
    for (const KvOption &option : options())
        labels.append(option.label);
    return QSize(px(naturalWidth(labels)), px(24));
}

QSize KvSelect::minimumSizeHint() const
{
    // Without a set width the select may shrink to 27.6 units, the natural width for no labels;
    // paintEvent() shortens the label to match.
    return QSize(width_ ? px(*width_) : px(27.6), px(24));
}

void KvSelect::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFFFFFFFF));
    p.setPen(QPen(QColor(kBorder), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // Focused: the 2-pixel blue frame of the inputs.
    if (hasFocus()) {
        p.setPen(QPen(QColor(0xFF2A75C6), 2));
        // Inset by 1, the 2-pixel pen covers the two outermost pixels and so hides the grey frame
        // drawn before.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int arrowSide = px(kArrowUnits);
    const int startInset = px(6);
    const int endInset = px(4);
    // Arrow box at the end of the line.
    const int arrowX = rtl ? endInset : width() - endInset - arrowSide;
    const QRectF arrowBox(arrowX, (height() - arrowSide) / 2.0, arrowSide, arrowSide);
    // The drop-down arrow glyph: a triangle of 10 x 5 in a 24 box.
    const double s = arrowSide / 24.0;
    // With an arrow side of 10 pixels, s is about 0.417, so the triangle comes out about 4.2
    // pixels wide and 2.1 high.
    QPainterPath triangle;
    triangle.moveTo(arrowBox.left() + 7 * s, arrowBox.top() + 10 * s);
    triangle.lineTo(arrowBox.left() + 12 * s, arrowBox.top() + 15 * s);
    triangle.lineTo(arrowBox.left() + 17 * s, arrowBox.top() + 10 * s);
    triangle.closeSubpath();
    // Smoothing is on only for the triangle's slanted edges.
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(triangle, QColor(kArrow));
    p.setRenderHint(QPainter::Antialiasing, false);

    const int index = currentIndex();
    // With nothing selected, the frame and arrow are still drawn.
    if (index < 0)
        return;
    QRect textRect = rect().adjusted(0, 0, 0, 0);
    if (rtl)
        textRect.adjust(endInset + arrowSide, 0, -startInset, 0);
    else
        textRect.adjust(startInset, 0, -(endInset + arrowSide), 0);
    p.setFont(font());
    p.setPen(QColor(kText));
    // The label gets the width left after both insets and the arrow: at one pixel per unit, 100
    // pixels leave 100 - 6 - 4 - 10 = 80.
    const QString label = QFontMetrics(font()).elidedText(itemText(index), Qt::ElideRight, textRect.width());
    p.drawText(textRect,
               int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter)) |
                   Qt::TextSingleLine,
               label);
}

} // namespace vamlor::ui
