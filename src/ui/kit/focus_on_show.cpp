/*
 * Focuses a visible widget at once; for a hidden one, a one-shot event filter waits for the first
 * Show event and sets the focus from a zero timer. The filter is the widget's child, so it is
 * deleted with a widget that never shows.
 */
#include "ui/kit/focus_on_show.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vamlor::ui {

namespace {

class FocusOnShow : public QObject
{
public:
    explicit FocusOnShow(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            const QPointer<QWidget> widget = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, widget, [widget] {
                // The widget may have been hidden or disabled again before the timer fires.
                if (widget && widget->isVisible() && widget->isEnabled())
                    widget->setFocus(Qt::OtherFocusReason);
            });
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void focusOnShow(QWidget *widget)
{
    if (!widget)
        return;
    if (widget->isVisible())
        widget->setFocus(Qt::OtherFocusReason);
    else
        new FocusOnShow(widget);
}

} // namespace vamlor::ui
