/*
 * Draws one line of text and cuts it while painting, so no shortened copy is kept and a resize
 * needs no bookkeeping. A change of text or font asks the parent layout for a new size as well as
 * a repaint, while colour, alignment and direction only repaint.
 */
#include "ui/kit/kv_elided_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

#include <cmath>

namespace vamlor::ui {

KvElidedLabel::KvElidedLabel(const QString &text, QWidget *parent)
    : QWidget(parent), text_(text), color_(0xFF222222)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KvElidedLabel::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void KvElidedLabel::setTextColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void KvElidedLabel::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void KvElidedLabel::setTextDirection(Qt::LayoutDirection direction)
{
    textDirection_ = direction;
    update();
}

// Measured afresh from the current font and contents width, so the result can differ after a
// resize.
QString KvElidedLabel::shownText() const
{
    return QFontMetricsF(font()).elidedText(text_, Qt::ElideRight, contentsRect().width());
}

QSize KvElidedLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Rounded up because advances are fractional: a text 40.2 wide asks for 41, as 40 would
    // already cut it.
    return QSize(int(std::ceil(fm.horizontalAdvance(text_))), int(std::ceil(fm.height())));
}

QSize KvElidedLabel::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("…")))), int(std::ceil(fm.height())));
}

void KvElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(color_);
    p.setFont(font());
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment_));
    option.setWrapMode(QTextOption::NoWrap);
    // Auto is resolved to the widget's direction here; handed on as it is, the text's own
    // characters would decide.
    option.setTextDirection(textDirection_ == Qt::LayoutDirectionAuto ? layoutDirection() : textDirection_);
    p.drawText(QRectF(contentsRect()), shownText(), option);
}

void KvElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace vamlor::ui
