#include "ui/kit/item_details_with_barcode.h"

#include "ui/kit/barcode_text.h"

#include <QHBoxLayout>

namespace vamlor::ui {

ItemDetailsWithBarcode::ItemDetailsWithBarcode(const QString &text, const js::Value &barcode, QWidget *parent)
    : QWidget(parent), text_(text)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label_ = new KvEmojiLabel(QString(), this);
    barcode_ = new BarcodeText(barcode, this);
    barcode_->setPrefix(QStringLiteral("#"));
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addWidget(barcode_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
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

void ItemDetailsWithBarcode::apply()
{
    const bool hasBarcode = barcode_->barcode().has_value();
    QString line = text_;
    if (hasBarcode && !text_.isEmpty())
        line += QStringLiteral(" · ");
    label_->setLeadText(line);
    label_->setVisible(!line.isEmpty());
    barcode_->setVisible(hasBarcode);
}

} // namespace vamlor::ui
