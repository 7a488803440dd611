#pragma once

#include "ui/kit/kv_combo_box.h"

#include <QColor>
#include <QStringList>

#include <optional>

namespace vamlor::ui {

// Inner spacing of a native-looking select, in layout units.
struct KvSelectPadding
{
    double left = 6;
    double right = 6;
    double top = 0;
    double bottom = 0;
};

// A select drawn like a browser's native select box (list filters, compact
// choices): its own width from the widest label unless it expands, its own
// height from the font, a thin chevron at the end. Values are texts; a value
// that matches no option shows the first option, so it is never empty.
class KvNativeSelect : public KvComboBox
{
    Q_OBJECT

public:
    explicit KvNativeSelect(QWidget *parent = nullptr);

    // (value, label) pairs; pages never pass an empty list.
    void setTextOptions(const QList<QPair<QString, QString>> &options);
    void setValue(const QString &value);
    QString shownValue() const;

    void setPadding(const KvSelectPadding &padding);
    void setRadius(double units);
    void setFontSize(double units);
    void setBorderColor(const QColor &color);
    void setMinWidth(std::optional<double> units);
    // None: from the font size and the screen's device pixel ratio.
    void setBoxHeight(std::optional<double> units);
    // True fills the width the parent gives; false is exactly the natural width.
    void setExpand(bool expand);
    void setTextColor(const QColor &color);
    void setFill(const QColor &color);

    // The natural width and the height in layout units, as laid out now.
    double naturalWidthUnits() const;
    double heightUnits() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void pickedText(const QString &value);

protected:
    int shownIndex() const override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyMetrics();

    KvSelectPadding padding_;
    double radius_ = 0;
    double fontSize_ = 14;
    QColor borderColor_ = QColor(0xFFA0A0A0);
    std::optional<double> minWidth_;
    std::optional<double> height_;
    bool expand_ = false;
    QColor textColor_ = QColor(0xFF000000);
    QColor fill_ = QColor(0xFFFFFFFF);
};

} // namespace vamlor::ui
