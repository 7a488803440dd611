#pragma once

#include <QLayout>
#include <QList>

namespace vamlor::ui {

// A line of widgets that wraps onto further lines when the width runs out,
// in reading order (from the right on a right-to-left page). Each line is
// centred vertically on its tallest item. Spacing is given in pixels.
//
// An item that grows horizontally (an Expanding size policy) takes the room
// left on its line up to its maximum width, never less than its minimum; any
// other item keeps its size hint. An item wider than the whole line is given
// the line's width.
class KvFlowLayout : public QLayout
{
    Q_OBJECT

public:
    // How the items of one line share its free width.
    enum class Spread {
        start,   // packed at the start of the line
        between, // first at the start, last at the end, the rest evenly between
    };

    explicit KvFlowLayout(QWidget *parent = nullptr);
    ~KvFlowLayout() override;

    // Gap between neighbours on a line, and between lines.
    void setItemSpacing(int pixels);
    void setLineSpacing(int pixels);
    int itemSpacing() const { return itemSpacing_; }
    int lineSpacing() const { return lineSpacing_; }
    void setSpread(Spread spread);

    void addItem(QLayoutItem *item) override;
    // Puts a widget at a position among the items (clamped to the end).
    void insertWidget(int index, QWidget *widget);
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // The number of lines the shown items take at a width (margins included).
    int lineCountFor(int width) const;

private:
    struct Placed
    {
        QLayoutItem *item;
        QRect rect; // left to right, relative to the content box
    };
    // Lays the shown items out in a content box of the given width; answers
    // the height used and, when asked, the places and the number of lines.
    int arrange(int width, QList<Placed> *places, int *lines) const;

    QList<QLayoutItem *> items_;
    int itemSpacing_ = 0;
    int lineSpacing_ = 0;
    Spread spread_ = Spread::start;
};

} // namespace vamlor::ui
