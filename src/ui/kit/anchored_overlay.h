#pragma once

#include <QColor>
#include <QFrame>
#include <QObject>
#include <QPointer>

class QScrollArea;
class QVBoxLayout;

namespace vamlor::ui {

// A list box that hangs under a field, inside the field's window: its top
// right corner on the field's bottom right corner (the start edge of a
// right-to-left page), as wide as the field (200 layout units before the field
// has been laid out), as high as its rows up to a maximum, scrolling beyond.
// It follows the field when the field or any of its ancestors moves, resizes,
// scrolls, hides or shows.
//
// It is a frameless child of the window raised above its siblings, never a
// popup: a popup would grab the mouse and the keyboard. Nothing in it takes
// the focus, so a press on the list leaves the keyboard in the field. While it
// is wanted it reports each mouse press outside both the field and the list.
class AnchoredOverlay : public QObject
{
    Q_OBJECT

public:
    // Owned by field (QObject child).
    explicit AnchoredOverlay(QWidget *field);
    ~AnchoredOverlay() override;

    // The rows' container: a vertical layout without margins or spacing. Rows
    // added here get Qt::NoFocus (with their children) on the next show.
    QWidget *rowsContainer() const;
    QVBoxLayout *rowsLayout() const;

    // The box itself, for tests and for sizing; null until first shown.
    QFrame *box() const { return box_; }
    QScrollArea *scrollArea() const { return scroll_; }

    // In layout units.
    void setMaxHeight(double units);
    // Never narrower than this (layout units), also before the field has a size.
    void setMinWidth(double units);
    // Exactly this wide (layout units), whatever the field's width.
    void setFixedWidth(double units);
    // Hang from the field's bottom left corner instead of its bottom right.
    void setLeftAligned(bool left);
    void setBorder(const QColor &color, double radiusUnits);
    void setShadow(bool shadow, const QColor &color = QColor::fromRgba(0x1A000000));

    // Whether the list is wanted. A wanted list shows whenever the field is
    // visible and reports outside presses.
    void setWanted(bool wanted);
    bool isWanted() const { return wanted_; }
    // Whether the box is on screen now.
    bool isShowing() const;

    // Lays the box out again (after rows changed).
    void relayout();
    // Makes the box, hidden, in the field's window ahead of its first use, so
    // that rows made into it in advance are styled as they will be shown.
    void prepare();

signals:
    // A mouse press outside the field and the list while the list is wanted.
    void outsidePressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureBox();
    void watchAncestors();
    void unwatchAncestors();
    void place();
    bool isInside(const QPointF &globalPos) const;

    QWidget *field_;
    QPointer<QFrame> box_;
    QScrollArea *scroll_ = nullptr;
    QPointer<QWidget> rows_;
    QVBoxLayout *rowsLayout_ = nullptr;
    QList<QPointer<QWidget>> watched_;
    bool wanted_ = false;
    bool filteringApp_ = false;
    double maxHeightUnits_ = 200;
    double minWidthUnits_ = 0;
    double fixedWidthUnits_ = 0;
    bool leftAligned_ = false;
    QColor borderColor_ = QColor(0xFFB9C7D3);
    double radiusUnits_ = 3;
    bool shadow_ = true;
    QColor shadowColor_ = QColor::fromRgba(0x1A000000);
    // The last press reported, so that one press travelling up through the
    // parents of the widget it hit counts once.
    quint64 lastPressTimestamp_ = 0;
    QPointF lastPressPos_;
    bool hasLastPress_ = false;
};

} // namespace vamlor::ui
