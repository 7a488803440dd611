#pragma once

#include <QAbstractButton>
#include <QColor>

namespace vamlor::ui {

// A check box with its label beside it, as narrow as its content. A click
// anywhere on the row (the gap included) reports the opposite value once
// through changed(); the page sets the value.
class KvCheckLabel : public QAbstractButton
{
    Q_OBJECT

public:
    explicit KvCheckLabel(const QString &label, QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const { return value_; }

    // Label size in layout units (12, 13 or 14).
    void setFontSize(double units);
    void setTextColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void changed(bool value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool value_ = false;
    double fontSize_ = 14;
    QColor color_ = QColor(0xFF222222);
};

} // namespace vamlor::ui
