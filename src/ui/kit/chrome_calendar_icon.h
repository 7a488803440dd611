#pragma once

#include <QWidget>

namespace vamlor::ui {

// The small calendar glyph of a date field (12 by 12 layout units): an
// outlined page with a filled header bar and five day squares, as a browser
// draws it.
class ChromeCalendarIcon : public QWidget
{
    Q_OBJECT

public:
    explicit ChromeCalendarIcon(QWidget *parent = nullptr);

    // Paints the glyph into box (any size; the figure scales with it).
    static void paint(QPainter &painter, const QRectF &box);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vamlor::ui
