#include "ui/kit/item_details_with_barcode.h"

#include "ui/kit/barcode_text.h"
#include "ui/kit/emoji_picture.h"
#include "ui/kit/kv_flow_layout.h"

#include <QEvent>
#include <QFontMetricsF>

#include <cmath>

namespace vamlor::ui {

ItemDetailsWithBarcode::ItemDetailsWithBarcode(const QString &text, const js::Value &barcode, QWidget *parent)
    : QWidget(parent), text_(text)
{
    // The barcode follows the text on its line, or opens the next one when
    // the width runs out; a text longer than the line wraps.
    auto *layout = new KvFlowLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setItemSpacing(0);
    layout->setLineSpacing(0);
    label_ = new KvEmojiLabel(QString(), this);
    // One line while it fits (a wrapping label would ask for a narrower,
    // balanced box); wrapped only when the line is too short for it.
    label_->setWordWrap(false);
    label_->setMinimumWidth(1);
    barcode_ = new BarcodeText(barcode, this);
    barcode_->setPrefix(QStringLiteral("#"));
    layout->addWidget(label_);
    layout->addWidget(barcode_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    apply();
}

void ItemDetailsWithBarcode::setDetails(const QString &text, const js::Value &barcode)
{
    text_ = text;
    barcode_->setBarcode(barcode);
    apply();
}

void ItemDetailsWithBarcode::setTextColor(const QColor &color)
{
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, color);
    label_->setPalette(pal);
    barcode_->setTextColor(color);
}

void ItemDetailsWithBarcode::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        apply();
    if (event->type() == QEvent::FontChange)
        fitText();
}

void ItemDetailsWithBarcode::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitText();
}

void ItemDetailsWithBarcode::fitText()
{
    const QMargins margins = label_->contentsMargins();
    const int oneLine = int(std::ceil(QFontMetricsF(label_->font()).horizontalAdvance(label_->text()))) +
                        margins.left() + margins.right() + 2 * label_->margin() + 1;
    const bool wrap = oneLine > width();
    if (label_->wordWrap() != wrap)
        label_->setWordWrap(wrap);
}

void ItemDetailsWithBarcode::apply()
{
    const bool hasBarcode = barcode_->barcode().has_value();
    QString line = text_;
    if (hasBarcode && !text_.isEmpty())
        line += QStringLiteral(" · ");
    // The line reads in the widget's direction, so that " · " leads into the
    // barcode beside it also when the text opens with a Latin name.
    if (isRightToLeft() && !line.isEmpty() && !line.isRightToLeft()) {
        const QChar mark(0x200F);
        if (const auto lead = splitLeadingEmoji(line))
            line = lead->emoji + u' ' + mark + lead->rest;
        else
            line.prepend(mark);
    }
    label_->setLeadText(line);
    label_->setVisible(!line.isEmpty());
    barcode_->setVisible(hasBarcode);
    fitText();
}

} // namespace vamlor::ui
