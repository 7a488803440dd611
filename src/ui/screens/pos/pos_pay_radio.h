#pragma once

#include <QRadioButton>

namespace vamlor::ui {

// One payment choice of the bottom bar: a 13 x 13 painted circle (a white
// disc, a ring blue when chosen and grey otherwise, a blue dot when chosen),
// a small gap and the label. The arrows choose along the group in reading
// order, round from the last choice to the first: Left and Down go on right
// to left, Right and Up back.
class PosPayRadio : public QRadioButton
{
    Q_OBJECT
public:
    explicit PosPayRadio(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace vamlor::ui
