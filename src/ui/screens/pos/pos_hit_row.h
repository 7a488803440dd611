#pragma once

#include <QFrame>
#include <QList>

#include <functional>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vamlor::ui {

// One row of the item box's hit list: lines of plain text, a tap action and,
// for items sold by the unit, a chip with an action of its own. Nothing in
// it takes the focus: a click leaves the keyboard in the item box.
//
// The box shows other hits on every key, so a row is made over rather than
// made again: after reuse() the lines and the chip given replace the row's
// earlier ones in order, in the same labels, and finish() hides what the new
// hit did not use. Widgets made and styled per key were most of a key's time.
class PosHitRow : public QFrame
{
    Q_OBJECT
public:
    explicit PosHitRow(std::function<void()> onTap, QWidget *parent = nullptr);
    // Starts making the row over for another hit.
    void reuse(std::function<void()> onTap);
    // The next line of plain text; returns its label.
    QLabel *addLine(const QString &text, double sizeUnits, unsigned color = 0xFF222222, bool bold = false);
    // The loose-unit chip at the end of the first line; inert without an action.
    void setChip(const QString &text, std::function<void()> onTap);
    void setBackground(unsigned color);
    // Hides the lines and the chip this use of the row did not set.
    void finish();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    // A line's label with what it was last styled with, so that a style
    // sheet is parsed only when its look changes.
    struct Line
    {
        QLabel *label = nullptr;
        double sizeUnits = 0;
        unsigned color = 0;
        bool bold = false;
    };

    std::function<void()> onTap_;
    std::function<void()> onChip_;
    QVBoxLayout *lines_ = nullptr;
    QHBoxLayout *firstLine_ = nullptr;
    QList<Line> labels_;
    int used_ = 0;
    QLabel *chip_ = nullptr;
    bool chipUsed_ = false;
    QGraphicsOpacityEffect *chipDim_ = nullptr;
    unsigned background_ = 0xFFFFFFFF;
};

} // namespace vamlor::ui
