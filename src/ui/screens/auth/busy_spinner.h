#pragma once

#include <QWidget>

class QVariantAnimation;

namespace vamlor::ui {

// An indeterminate circular progress indicator in the primary blue.
class BusySpinner : public QWidget
{
    Q_OBJECT

public:
    explicit BusySpinner(double sizeUnits = 36, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double size_;
    double angle_ = 0;
    QVariantAnimation *turn_;
};

} // namespace vamlor::ui
