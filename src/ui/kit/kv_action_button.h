#pragma once

#include "ui/kit/kv_button.h"

#include <QAbstractButton>
#include <QIcon>

#include <functional>

namespace vamlor::ui {

// A large icon tile (74 by 52 layout units) of an operations bar: the icon
// above a white label on a coloured fill. Only green, red, blue, teal and gray
// have their own colours; every other kind is the primary blue, which does not
// change under the pointer.
class KvActionButton : public QAbstractButton
{
    Q_OBJECT

public:
    KvActionButton(const QString &label, const QIcon &icon, KvBtnColor color, QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    void setColor(KvBtnColor color);
    KvBtnColor color() const { return color_; }

    QColor shownFill() const;
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    KvBtnColor color_;
    std::function<void()> onTap_;
    bool hovered_ = false;
};

} // namespace vamlor::ui
