/*
 * Draws styled pieces of text as one wrapped row and turns a left click inside it into an action.
 * heightForWidth and paintEvent both go through layoutText with the width left inside the padding,
 * so the height measured matches the lines drawn. Setters that change the text's metrics call
 * updateGeometry as well as update, while colours and the highlight need just a repaint. Hover and
 * highlight are separate flags that share one fill, so the row stays lit until both are off.
 */
#include "ui/kit/kv_suggest_item.h"

#include "ui/theme/ui_scale.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace vamlor::ui {

KvSuggestItem::KvSuggestItem(const QString &text, QWidget *parent)
    : KvSuggestItem(QList<KvTextSpan>{KvTextSpan{text, std::nullopt, false}}, parent)
{
}

KvSuggestItem::KvSuggestItem(const QList<KvTextSpan> &spans, QWidget *parent) : QWidget(parent), spans_(spans)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFont(baseFont());
    updateCursor();
}

void KvSuggestItem::setOnTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    updateCursor();
}

void KvSuggestItem::activate()
{
    // The signal goes out whether or not there is an action, and before the action runs.
    emit tapped();
    // A copy: the action usually replaces the list and deletes this row.
    const auto action = onTap_;
    if (action)
        action();
}

void KvSuggestItem::setPadding(double horizontal, double vertical)
{
    padH_ = horizontal;
    padV_ = vertical;
    updateGeometry();
    update();
}

void KvSuggestItem::setFontSize(double units)
{
    fontSize_ = units;
    setFont(baseFont());
    updateGeometry();
    update();
}

void KvSuggestItem::setTextColor(std::optional<QColor> color)
{
    color_ = color;
    update();
}

void KvSuggestItem::setHoverColor(const QColor &color)
{
    hoverColor_ = color;
    update();
}

void KvSuggestItem::setHighlighted(bool highlighted)
{
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    update();
}

// Joins the spans with nothing between them; layoutText relies on this when it counts format
// positions.
QString KvSuggestItem::text() const
{
    QString out;
    for (const KvTextSpan &span : spans_)
        out += span.text;
    return out;
}

QFont KvSuggestItem::baseFont() const
{
    return appFont(fontSize_);
}

// Breaks the text into lines no wider than width, places them from y = 0 down and returns their
// total height in pixels. The layout must already hold text().
double KvSuggestItem::layoutText(QTextLayout &layout, double width) const
{
    // Alignment and direction come from the widget, so a row starts at the same edge whatever
    // script its first letter belongs to.
    QTextOption option(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading));
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());

    QList<QTextLayout::FormatRange> formats;
    int at = 0;
    for (const KvTextSpan &span : spans_) {
        // A span without emphasis gets no range and is drawn in the row's font and the painter's
        // pen. For "ab" followed by a bold "cde", the one range has start 2 and length 3.
        if (span.color || span.bold || span.size) {
            QTextLayout::FormatRange range;
            range.start = at;
            range.length = int(span.text.size());
            if (span.color)
                range.format.setForeground(*span.color);
            // Sets the font before the weight below, so that bold is applied on top of the span's
            // font.
            if (span.size)
                range.format.setFont(appFont(*span.size, span.bold ? QFont::Bold : QFont::Normal),
                                     QTextCharFormat::FontPropertiesSpecifiedOnly);
            if (span.bold)
                range.format.setFontWeight(QFont::Bold);
            formats.append(range);
        }
        at += int(span.text.size());
    }
    // Formats must be in place before the lines are created, because bold or larger text changes
    // where they break.
    layout.setFormats(formats);

    double y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Padding can use up a narrow row and leave a width of zero or less; at least 1 pixel is
        // kept for the line.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int KvSuggestItem::heightForWidth(int width) const
{
    QTextLayout layout(text());
    const double textHeight = layoutText(layout, width - 2 * pxF(padH_));
    // Rounded up, so a fractional line height does not cut off the last line.
    return int(std::ceil(textHeight + 2 * pxF(padV_)));
}

QSize KvSuggestItem::sizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(text()) + 2 * pxF(padH_))),
                 int(std::ceil(fm.height() + 2 * pxF(padV_))));
}

// Zero width lets the list make the row narrower than its text, which then wraps; the height
// leaves room for one line.
QSize KvSuggestItem::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(0, int(std::ceil(fm.height() + 2 * pxF(padV_))));
}

void KvSuggestItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), hovered_ || highlighted_ ? hoverColor_ : QColor(0xFFFFFFFF));
    const QRectF area = QRectF(rect()).adjusted(pxF(padH_), pxF(padV_), -pxF(padH_), -pxF(padV_));
    QTextLayout layout(text());
    layoutText(layout, area.width());
    // The pen colours the spans that set no colour of their own.
    p.setPen(color_.value_or(QColor(0xFF222222)));
    layout.draw(&p, area.topLeft());
}

void KvSuggestItem::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void KvSuggestItem::leaveEvent(QEvent *event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void KvSuggestItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Accepted even without an action, so the click does not travel on to the parent.
        pressed_ = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void KvSuggestItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && pressed_) {
        // Cleared before the action runs, so one press gives at most one activation.
        pressed_ = false;
        event->accept();
        // A press that is dragged off the row and released outside is dropped.
        if (rect().contains(event->position().toPoint()) && onTap_)
            activate();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void KvSuggestItem::changeEvent(QEvent *event)
{
    // layoutText reads the direction at each paint, so a repaint is enough to move the text to the
    // other edge.
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}

void KvSuggestItem::updateCursor()
{
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace vamlor::ui
