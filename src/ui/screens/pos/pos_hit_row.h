#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace vamlor::ui {

// One row of the item box's hit list: lines of plain text, a tap action and,
// for items sold by the unit, a chip with an action of its own. Nothing in
// it takes the focus: a click leaves the keyboard in the item box.
class PosHitRow : public QFrame
{
    Q_OBJECT
public:
    explicit PosHitRow(std::function<void()> onTap, QWidget *parent = nullptr);
    // A line of plain text; returns its label for colour and size.
    QLabel *addLine(const QString &text, double sizeUnits, unsigned color = 0xFF222222, bool bold = false);
    // The loose-unit chip at the end of the first line; inert without an action.
    void setChip(const QString &text, std::function<void()> onTap);
    void setBackground(unsigned color);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void()> onTap_;
    std::function<void()> onChip_;
    QVBoxLayout *lines_ = nullptr;
    QLabel *chip_ = nullptr;
};

} // namespace vamlor::ui
