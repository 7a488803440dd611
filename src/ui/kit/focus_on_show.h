#pragma once

class QWidget;

namespace vamlor::ui {

// The widget takes the keyboard focus when it is first shown, on the next
// turn of the event loop (after its page is in place and whatever showed it
// has finished with the focus: a quick search that led to the page, a
// layout). Calling focus on a widget before its page is shown does nothing
// for a user, which is why pages ask for it this way.
void focusOnShow(QWidget *widget);

} // namespace vamlor::ui
