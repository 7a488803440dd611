#pragma once

#include "ui/kit/kv_input.h"

namespace vamlor::ui {

class KvIconBtn;

// The browse tab's search field: a grey magnifier inside it at its start and
// a camera button inside it at its end, reached with Tab after the field.
class WhSearchBox : public KvInput
{
    Q_OBJECT

public:
    explicit WhSearchBox(QWidget *parent = nullptr);

    KvIconBtn *cameraButton() const { return camera_; }

signals:
    void cameraPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeIcons();
    QRect magnifierRect() const;

    KvIconBtn *camera_;
};

} // namespace vamlor::ui
