/*
 * Shows a barcode, or a placeholder when there is none, on a single line. The setters for the
 * content store a changed value and end in applyState, which brings cursor, tooltip, size and
 * painting into line with it. The size hint and the drawing both start from shownText, so they
 * agree on what is shown. A double click goes to copy, which other widgets can use as well because
 * it is static.
 */
#include "ui/kit/barcode_text.h"

#include "models/kit/barcode_value.h"
#include "ui/kit/delayed_tool_tip.h"
#include "ui/kit/kv_toast.h"

#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTextOption>

#include <cmath>

namespace vamlor::ui {

namespace {

constexpr int kToolTipDelayMs = 600;

} // namespace

BarcodeText::BarcodeText(const js::Value &barcode, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Must exist before applyState runs, which sets its text.
    toolTip_ = new DelayedToolTip(this, kToolTipDelayMs);
    barcode_ = normalize(barcode);
    applyState();
}

std::optional<QString> BarcodeText::normalize(const js::Value &value)
{
    return models::BarcodeValue::normalize(value);
}

void BarcodeText::setBarcode(const js::Value &barcode)
{
    // Compared after normalizing, so two record values that come to the same text cause no new
    // layout.
    const std::optional<QString> normalized = normalize(barcode);
    if (normalized == barcode_)
        return;
    barcode_ = normalized;
    applyState();
}

void BarcodeText::setPlaceholder(const QString &placeholder)
{
    if (placeholder == placeholder_)
        return;
    placeholder_ = placeholder;
    applyState();
}

void BarcodeText::setPrefix(const QString &prefix)
{
    if (prefix == prefix_)
        return;
    prefix_ = prefix;
    applyState();
}

void BarcodeText::setTextColor(const QColor &color)
{
    color_ = color;
    update();
}

QString BarcodeText::shownText() const
{
    return barcode_ ? prefix_ + *barcode_ : placeholder_;
}

QString BarcodeText::drawnText() const
{
    return QFontMetricsF(font()).elidedText(shownText(), Qt::ElideRight, width());
}

// An empty tooltip text turns the tooltip off, so the hint to copy appears only when there is
// something to copy.
void BarcodeText::applyState()
{
    if (barcode_) {
        setCursor(Qt::DragCopyCursor);
        toolTip_->setText(QStringLiteral("نقرتان لنسخ الباركود"));
    } else {
        unsetCursor();
        toolTip_->setText(QString());
    }
    updateGeometry();
    update();
}

void BarcodeText::copy(QWidget *context, const QString &barcode)
{
    // Changing the clipboard emits signals, and a slot may delete the context; the guard then
    // reads null and the toast is left out.
    const QPointer<QWidget> guard(context);
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(barcode);
    if (guard && guard->isVisible())
        kvToast(guard, QStringLiteral("📋 تم نسخ الباركود: ") + barcode, ToastKind::ok);
}

QSize BarcodeText::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Rounded up plus one spare pixel, so that at its hinted width the text is not elided: an
    // advance of 80.3 gives 82.
    return QSize(int(std::ceil(fm.horizontalAdvance(shownText()))) + 1, int(std::ceil(fm.height())));
}

void BarcodeText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(color_);
    // The side is taken from the widget's layout direction here, apart from the text direction set
    // below. A barcode thus stands at the right edge of a right-to-left page while its characters
    // still run left to right.
    QTextOption option(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter));
    option.setWrapMode(QTextOption::NoWrap);
    // Barcodes read left to right even on a right-to-left page.
    option.setTextDirection(barcode_ ? Qt::LeftToRight : layoutDirection());
    p.drawText(QRectF(rect()), drawnText(), option);
}

void BarcodeText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (barcode_ && event->button() == Qt::LeftButton) {
        copy(this, *barcode_);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void BarcodeText::changeEvent(QEvent *event)
{
    // The size hint is measured with the font, so the layout has to ask for it again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

KvGridCell barcodeCell(const QString &key, const js::Value &barcode, const QString &placeholder)
{
    // The first function makes an empty view and the second fills it from captured copies. The
    // static_cast relies on the second being given only widgets made by the first.
    return KvGridCell::widget(
        key, [](QWidget *parent) -> QWidget * { return new BarcodeText(js::Value(), parent); },
        [barcode, placeholder](QWidget *w) {
            auto *text = static_cast<BarcodeText *>(w);
            text->setPlaceholder(placeholder);
            text->setBarcode(barcode);
        });
}

} // namespace vamlor::ui
