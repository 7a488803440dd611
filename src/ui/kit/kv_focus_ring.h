#pragma once

#include <QObject>
#include <QRectF>

class QAbstractButton;
class QPainter;
class QWidget;

namespace vamlor::ui {

// Keyboard focus on buttons and tabs. A button that the user reached with
// the keyboard (Tab, Shift+Tab, a shortcut, or a key pressed while it has
// the focus) shows a focus ring in the blue of the inputs' focus frame, with
// a white inner line so it shows on blue fills too; a click gives no ring,
// as in a web form. Enter and Return press a focused button as Space does.
//
// Custom-painted buttons call paint() at the end of their paintEvent when
// shows() is true. Style-sheet buttons can match the property
// kvKeyboardFocus="true" together with :focus.
class KvFocusRing : public QObject
{
    Q_OBJECT

public:
    // Tracks focus and handles Enter for this button. Buttons that took no
    // focus at all become reachable with Tab (a click still leaves the focus
    // where it was).
    static void install(QAbstractButton *button);

    // The ring is due: the widget has the focus and got it from the keyboard.
    static bool shows(const QWidget *widget);

    // Draws the ring just inside box, following its corner radius.
    static void paint(QPainter &painter, const QRectF &box, double radius);

    static constexpr const char *kProperty = "kvKeyboardFocus";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    static KvFocusRing &instance();
    static void setKeyboardFocus(QWidget *widget, bool keyboard);
};

} // namespace vamlor::ui
