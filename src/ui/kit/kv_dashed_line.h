#pragma once

#include <QColor>
#include <QWidget>

namespace vamlor::ui {

// A dashed separator across the full width, one pixel high: 3-unit dashes
// every 6 units from the left edge, the last cut at the right edge.
class KvDashedLine : public QWidget
{
    Q_OBJECT

public:
    explicit KvDashedLine(const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
};

} // namespace vamlor::ui
