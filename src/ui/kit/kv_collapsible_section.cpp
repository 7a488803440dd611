/*
 * Folds a body widget under a painted title bar. A click flips open_ and starts two animations,
 * one for the share of the body shown and one for the arrow. Each step of the slide places the
 * body again and calls updateGeometry(); sizeHint() counts in the same share, so the surrounding
 * layout grows or shrinks the section along with it. titleBarHeight() is used for measuring,
 * placing, painting and the click test, which keeps them in agreement.
 */
#include "ui/kit/kv_collapsible_section.h"

#include "ui/theme/ui_scale.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVariantAnimation>

#include <cmath>

namespace vamlor::ui {

namespace {

constexpr QRgb kFrame = 0xFFB9C7D3;

// Used for both measuring and painting, so the letter spacing counts in the title's width.
QFont titleFont()
{
    QFont font = appFont(14, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, pxF(0.2));
    return font;
}

// The "ease" curve of style sheets: cubic-bezier(0.25, 0.1, 0.25, 1).
QEasingCurve easeCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

KvCollapsibleSection::KvCollapsibleSection(QWidget *body, const QString &title, QWidget *parent)
    : QWidget(parent), body_(body), title_(title)
{
    // The section becomes the body's parent and so deletes it with itself.
    body_->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    bodyAnimation_ = new QVariantAnimation(this);
    bodyAnimation_->setDuration(280);
    bodyAnimation_->setEasingCurve(easeCurve());
    connect(bodyAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        bodyShown_ = value.toDouble();
        layoutBody();
        updateGeometry();
    });

    arrowAnimation_ = new QVariantAnimation(this);
    arrowAnimation_->setDuration(200);
    connect(arrowAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        arrowTurns_ = value.toDouble();
        update();
    });
    // bodyShown_ is still 0, so this hides the body before the section is first shown.
    layoutBody();
}

void KvCollapsibleSection::setTitle(const QString &title)
{
    if (title == title_)
        return;
    title_ = title;
    update();
}

void KvCollapsibleSection::setHeaderColor(const QColor &color)
{
    headerColor_ = color;
    update();
}

int KvCollapsibleSection::titleBarHeight() const
{
    const QFontMetrics fm(titleFont());
    // The last 1 is the dark line along the bar's lower edge: a font 18 high with 3 pixel margins
    // gives 18 + 6 + 1 = 25.
    return fm.height() + 2 * px(3) + 1;
}

int KvCollapsibleSection::bodyFullHeight(int width) const
{
    // The 2 is the frame's left and right pixel; a body that wraps is measured at the width it
    // will really get.
    const int inner = std::max(0, width - 2);
    return body_->hasHeightForWidth() ? body_->heightForWidth(inner) : body_->sizeHint().height();
}

QSize KvCollapsibleSection::sizeHint() const
{
    const QFontMetrics fm(titleFont());
    const int titleWidth = fm.horizontalAdvance(title_) + px(8) + px(16) + 2 * px(8) + 2;
    const int width = std::max(titleWidth, body_->sizeHint().width() + 2);
    const int bodyHeight =
        int(std::round(bodyFullHeight(this->width() > 0 ? this->width() : width) * bodyShown_));
    // The outer ones are the frame's top and bottom rows: a 25 pixel bar and a 200 pixel body half
    // open give 1 + 25 + 100 + 1 = 127.
    return QSize(width, 1 + titleBarHeight() + bodyHeight + 1);
}

QSize KvCollapsibleSection::minimumSizeHint() const
{
    // Width 0 lets a layout squeeze the section below its title, which paintEvent() then cuts; the
    // height is not given up.
    return QSize(0, sizeHint().height());
}

void KvCollapsibleSection::layoutBody()
{
    const int top = 1 + titleBarHeight();
    const int full = bodyFullHeight(width());
    const int shown = int(std::round(full * bodyShown_));
    // The body keeps its full height and is clipped from below by being
    // placed inside our rectangle: it slides open anchored at its top.
    body_->setGeometry(1, top, std::max(0, width() - 2), full);
    body_->setVisible(shown > 0);
    // Limits the body to the rows open so far, 50 of 200 at a share of 0.25.
    if (shown > 0)
        body_->setMask(QRegion(0, 0, body_->width(), shown));
    update();
}

void KvCollapsibleSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBody();
}

void KvCollapsibleSection::mouseReleaseEvent(QMouseEvent *event)
{
    // Releases the body ignores are passed up to this widget, so the height test keeps a click on
    // the body from folding the section.
    if (event->button() != Qt::LeftButton || event->position().y() > 1 + titleBarHeight()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    open_ = !open_;
    bodyAnimation_->stop();
    // Starting from the present share lets a click in the middle of a slide turn it round without
    // a jump.
    bodyAnimation_->setStartValue(bodyShown_);
    bodyAnimation_->setEndValue(open_ ? 1.0 : 0.0);
    bodyAnimation_->start();
    arrowAnimation_->stop();
    arrowAnimation_->setStartValue(arrowTurns_);
    arrowAnimation_->setEndValue(open_ ? 0.0 : -0.25);
    arrowAnimation_->start();
    update();
    // Sent as the slide begins, so openFraction() has not yet reached its new end.
    emit toggled(open_);
}

void KvCollapsibleSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFFFFFFFF));
    const int barHeight = titleBarHeight();
    const QRect bar(1, 1, width() - 2, barHeight);
    p.fillRect(bar, headerColor_);
    // A red header gets the darker red; any other colour gets the dark blue that suits the default
    // header.
    const QColor line = headerColor_.rgba() == 0xFFD32F2F ? QColor(0xFFA72525) : QColor(0xFF1F5FA3);
    p.fillRect(QRect(bar.left(), bar.bottom(), bar.width(), 1), line);

    // Title at the start, then an 8 unit gap and the arrow.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFont font = titleFont();
    const QFontMetrics fm(font);
    const QRect inner = bar.adjusted(px(8), px(3), -px(8), -px(3) - 1);
    const int arrowSide = px(11) + 2;
    // A long title is cut so that the gap and arrow still fit: 200 pixels inside with a 13 pixel
    // arrow leave 179.
    const int titleWidth = std::min(fm.horizontalAdvance(title_), inner.width() - px(8) - arrowSide);
    QRect titleRect(rtl ? inner.right() - titleWidth + 1 : inner.left(), inner.top(), titleWidth,
                    inner.height());
    p.setFont(font);
    p.setPen(QColor(0xFFFFFFFF));
    p.drawText(titleRect,
               int(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft)) |
                   Qt::TextSingleLine,
               title_);

    const int arrowX = rtl ? titleRect.left() - px(8) - arrowSide : titleRect.right() + 1 + px(8);
    const QRectF arrowBox(arrowX, inner.top() + (inner.height() - arrowSide) / 2.0, arrowSide, arrowSide);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(arrowBox.center());
    // Closed, -0.25 turns is -90 degrees, which points the down arrow to the right.
    p.rotate(arrowTurns_ * 360.0);
    p.setFont(appFont(11));
    p.drawText(QRectF(-arrowSide / 2.0, -arrowSide / 2.0, arrowSide, arrowSide), Qt::AlignCenter,
               QStringLiteral("▾"));
    p.restore();

    p.setPen(QPen(QColor(kFrame), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

bool KvCollapsibleSection::event(QEvent *event)
{
    // The body asks for another size (its content changed).
    if (event->type() == QEvent::LayoutRequest) {
        // The section has no QLayout, so a size change in the body arrives here as an event and
        // must be measured and passed on by hand.
        layoutBody();
        updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace vamlor::ui
