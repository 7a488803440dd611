/*
 * Paints a coloured box behind a text label or a widget given by the page. The kind is the shared
 * state: applyColors puts its text colour into the palette, from which the children inherit it,
 * and paintEvent looks up fill and border from the same kind. The space below the box is part of
 * the widget's own height, left unpainted.
 */
#include "ui/kit/kv_alert.h"

#include "ui/kit/kv_emoji_label.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vamlor::ui {

KvAlertPalette KvAlertPalette::of(KvAlertKind kind)
{
    switch (kind) {
    case KvAlertKind::warn:
        return {QColor(0xFFFFF8E1), QColor(0xFFFFB300), QColor(0xFF7A5200)};
    case KvAlertKind::info:
        return {QColor(0xFFE3F2FD), QColor(0xFF1E88E5), QColor(0xFF0D47A1)};
    case KvAlertKind::error:
        return {QColor(0xFFFFEBEE), QColor(0xFFE53935), QColor(0xFFA52222)};
    case KvAlertKind::ok:
        return {QColor(0xFFE8F5E9), QColor(0xFF43A047), QColor(0xFF1B5E20)};
    }
    // Reached only by a value outside the enumerators, which then looks like info.
    return of(KvAlertKind::info);
}

KvAlert::KvAlert(KvAlertKind kind, const QString &text, double bottomMarginUnits, QWidget *parent)
    : QWidget(parent), kind_(kind), bottomMargin_(bottomMarginUnits)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout_ = new QVBoxLayout(this);
    // Each side has one pixel more for the border, and the bottom also holds the outer space: at a
    // scale of one with a margin of 4, the left is 11, the top 7 and the bottom 11.
    layout_->setContentsMargins(px(10) + 1, px(6) + 1, px(10) + 1, px(6) + 1 + px(bottomMargin_));
    layout_->setSpacing(0);
    // Alerts often open with an emoji: it is drawn from its shared picture
    // rather than unpacked each time the wrapped text is measured.
    // Its font comes before its text, which measures the emoji in it.
    label_ = new KvEmojiLabel(QString(), this);
    label_->setFont(appFont(14));
    label_->setLeadText(text);
    layout_->addWidget(label_);
    applyColors();
}

void KvAlert::setText(const QString &text)
{
    label_->setLeadText(text);
}

QString KvAlert::text() const
{
    return label_->leadText();
}

void KvAlert::setKind(KvAlertKind kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    applyColors();
}

void KvAlert::setChild(QWidget *child)
{
    // Without this check, setting the same child again would schedule the widget for deletion and
    // then put it back in the layout.
    if (child == child_)
        return;
    if (child_) {
        layout_->removeWidget(child_);
        child_->deleteLater();
    }
    child_ = child;
    if (child_) {
        child_->setParent(this);
        child_->setFont(appFont(14));
        layout_->addWidget(child_);
    }
    // The label keeps its text while hidden, so passing null brings the message back.
    label_->setVisible(!child_);
    applyColors();
}

void KvAlert::applyColors()
{
    const KvAlertPalette colors = KvAlertPalette::of(kind_);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colors.text);
    pal.setColor(QPalette::Text, colors.text);
    setPalette(pal);
    update();
}

void KvAlert::paintEvent(QPaintEvent *)
{
    const KvAlertPalette colors = KvAlertPalette::of(kind_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel pen on whole pixels, which keeps the border sharp
    // and inside the widget.
    const QRectF box = QRectF(0, 0, width(), height() - px(bottomMargin_)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.background);
    p.drawRoundedRect(box, pxF(2), pxF(2));
}

} // namespace vamlor::ui
