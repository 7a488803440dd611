/*
 * Frames one child widget on white with lines at the left, right and bottom, drawn in the margin
 * the layout leaves free.
 */
#include "ui/kit/kv_table_wrap.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vamlor::ui {

KvTableWrap::KvTableWrap(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // One pixel for each painted side and none on top; without it the child would cover the lines.
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(0);
    setChild(child);
}

void KvTableWrap::setChild(QWidget *child)
{
    if (child == child_)
        return;
    if (child_)
        child_->deleteLater();
    // A null child leaves the frame empty.
    child_ = child;
    if (child)
        layout()->addWidget(child);
}

void KvTableWrap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, Qt::white);
    const QColor line(0xFFB9C7D3);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), line);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), line);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), line);
}

} // namespace vamlor::ui
