#pragma once

class QLineEdit;
class QObject;
class QWidget;

namespace vamlor::ui {

// Every single-line text field that gains the keyboard focus gets its whole
// text selected, so typing replaces the old value (quantities, prices, search
// texts). Works for every field of every window without the screens' help:
// start-up installs it once.
//
// Single-line fields are QLineEdit, including the line edit inside an editable
// QComboBox or a spin box; multi-line editors are tracked but never selected.
// The selection happens on the next turn of the event loop after the focus
// change. When a mouse press gave the focus, the field is selected again after
// the release, because the release would otherwise leave the caret where the
// click landed. Clicking into a field that already has the focus changes
// nothing, so a second click places the caret as usual, and neither does a
// window coming forward again with the field it had focused.
class SelectAllOnFocus
{
public:
    SelectAllOnFocus() = delete;

    // Hooks the application's focus changes and its mouse events. Calling it
    // again changes nothing unless the QApplication was replaced, in which
    // case it hooks the new one and forgets the old fields. Needs a
    // QApplication; without one it does nothing.
    static void install();

private:
    static void onPointer(QObject *receiver, int eventType, bool buttonsStillDown);
    static void onFocusIn(QObject *receiver, int reason);
    static void onFocusChange(QWidget *now);
    static void scheduleSelectAll(QLineEdit *field);
    static void selectAll(QLineEdit *field);

    friend class SelectAllOnFocusHook;
};

} // namespace vamlor::ui
