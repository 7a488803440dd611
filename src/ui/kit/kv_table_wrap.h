#pragma once

#include <QWidget>

namespace vamlor::ui {

// The white frame pages put a grid in: a 1-pixel line 0xFFB9C7D3 on its
// right, bottom and left, none on top, where the grid's header closes it.
class KvTableWrap : public QWidget
{
public:
    explicit KvTableWrap(QWidget *child = nullptr, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return child_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *child_ = nullptr;
};

} // namespace vamlor::ui
