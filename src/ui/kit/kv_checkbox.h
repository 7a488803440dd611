#pragma once

#include <QAbstractButton>

class QPainter;

namespace vamlor::ui {

// A small check box (13 by 13 layout units) drawn like a browser's. It shows
// the value the page sets; a click only reports the opposite value through
// changed(), and the page sets it if it takes it.
class KvCheckbox : public QAbstractButton
{
    Q_OBJECT

public:
    explicit KvCheckbox(QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const { return value_; }

    // Draws a box at box (13 units square) in the given state.
    static void paintBox(QPainter &painter, const QRectF &box, bool checked);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void changed(bool value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool value_ = false;
};

} // namespace vamlor::ui
