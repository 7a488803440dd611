/*
 * Gives one widget a tooltip timed by its own single-shot timer, through an event filter on that
 * widget. Entering starts the timer and its timeout shows the text; leaving, pressing or hiding
 * stops it and takes the text away.
 */
#include "ui/kit/delayed_tool_tip.h"

#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace vamlor::ui {

DelayedToolTip::DelayedToolTip(QWidget *widget, int delayMs) : QObject(widget), widget_(widget)
{
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this, &DelayedToolTip::show);
    widget->installEventFilter(this);
}

void DelayedToolTip::setText(const QString &text)
{
    text_ = text;
    if (text_.isEmpty()) {
        timer_.stop();
        // The application has one tooltip at a time, so it is hidden only when the pointer is over
        // this widget.
        if (QToolTip::isVisible() && widget_ && widget_->underMouse())
            QToolTip::hideText();
    }
}

bool DelayedToolTip::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // Qt's own tooltip would come at its own delay; ours decides.
        return true;
    case QEvent::Enter:
        // Time counts from entry; moves within the widget do not restart it.
        if (!text_.isEmpty())
            timer_.start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        timer_.stop();
        // Matching the text leaves another widget's tooltip alone.
        if (QToolTip::isVisible() && QToolTip::text() == text_)
            QToolTip::hideText();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void DelayedToolTip::show()
{
    // The text, the visibility or the pointer may have changed while the timer ran.
    if (!widget_ || text_.isEmpty() || !widget_->isVisible() || !widget_->underMouse())
        return;
    QToolTip::showText(QCursor::pos(), text_, widget_);
}

} // namespace vamlor::ui
