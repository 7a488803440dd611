#pragma once

#include "core/js/value.h"
#include "ui/kit/kv_grid_cell.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace vamlor::ui {

class DelayedToolTip;

// How every page shows an item's barcode: the barcode (after a prefix such as
// "#") read left to right, copied to the clipboard on a double click with a
// confirming toast; or a plain placeholder ("—" by default) when the item has
// none. The font is the widget's font; the colour setTextColor's.
class BarcodeText : public QWidget
{
    Q_OBJECT

public:
    explicit BarcodeText(const js::Value &barcode = js::Value(), QWidget *parent = nullptr);

    // The barcode as the record holds it (text, number, null or absent).
    void setBarcode(const js::Value &barcode);
    const std::optional<QString> &barcode() const { return barcode_; }
    void setPlaceholder(const QString &placeholder);
    void setPrefix(const QString &prefix);
    void setTextColor(const QColor &color);

    // What the widget shows.
    QString shownText() const;
    // What it draws at its width: shownText, cut at its end with an ellipsis
    // when the width is short of it (a barcode keeps its first digits).
    QString drawnText() const;

    // The record's barcode as text, trimmed; none when missing, blank or "—".
    static std::optional<QString> normalize(const js::Value &value);

    // Puts barcode on the clipboard as plain text and, when context is still
    // on screen, shows the toast "📋 تم نسخ الباركود: " + barcode.
    static void copy(QWidget *context, const QString &barcode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyState();

    std::optional<QString> barcode_;
    QString placeholder_ = QStringLiteral("—");
    QString prefix_;
    QColor color_ = QColor(0xFF222222);
    DelayedToolTip *toolTip_;
};

// A grid cell holding the barcode as a BarcodeText (read left to right,
// copied on a double click), with the placeholder for an item without one
// and no prefix. key names the cell's view (one per row).
KvGridCell barcodeCell(const QString &key, const js::Value &barcode, const QString &placeholder = QString());

} // namespace vamlor::ui
