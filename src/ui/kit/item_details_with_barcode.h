#pragma once

#include "core/js/value.h"
#include "ui/kit/kv_emoji_label.h"

#include <QWidget>

namespace vamlor::ui {

class BarcodeText;

// An item's detail line (manufacturer · strength · form, joined by the
// page) followed by " · " and its barcode as "#barcode", which copies itself on
// a double click. Without a barcode the line shows alone, without " · ". A
// line may open with a colour emoji ("🏭 "); the barcode goes to the next
// line when the width runs out.
class ItemDetailsWithBarcode : public QWidget
{
    Q_OBJECT

public:
    ItemDetailsWithBarcode(const QString &text, const js::Value &barcode, QWidget *parent = nullptr);

    void setDetails(const QString &text, const js::Value &barcode);
    void setTextColor(const QColor &color);

    KvEmojiLabel *textLabel() const { return label_; }
    BarcodeText *barcodeText() const { return barcode_; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();
    void fitText();

    QString text_;
    KvEmojiLabel *label_;
    BarcodeText *barcode_;
};

} // namespace vamlor::ui
