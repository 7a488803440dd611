#include "ui/kit/select_all_on_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

namespace vamlor::ui {

// The application-wide listener. Lives as a child of the QApplication it
// watches, so it goes with it.
class SelectAllOnFocusHook : public QObject
{
public:
    explicit SelectAllOnFocusHook(QApplication *app) : QObject(app)
    {
        connect(app, &QApplication::focusChanged, this,
                [](QWidget *, QWidget *now) { SelectAllOnFocus::onFocusChange(now); });
        app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            SelectAllOnFocus::onPointer(watched, event->type(),
                                        static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton);
            break;
        case QEvent::TouchCancel:
            SelectAllOnFocus::onPointer(watched, event->type(), false);
            break;
        case QEvent::FocusIn:
            // Sent just before the focus change is announced; the announcement
            // does not say why the focus moved.
            SelectAllOnFocus::onFocusIn(watched, static_cast<QFocusEvent *>(event)->reason());
            break;
        default:
            break;
        }
        return false;
    }
};

namespace {

struct State
{
    QPointer<QApplication> observedApp;
    QPointer<SelectAllOnFocusHook> hook;
    // A mouse counts as one pointer however many buttons it holds. Kept as a
    // flag rather than a count: the same press reaches the filter at the
    // window and again at every widget it propagates through.
    bool pointerDown = false;
    // The editable text holding the focus: a QLineEdit, or a multi-line
    // editor that is tracked but never selected.
    QPointer<QWidget> tracked;
    // A tracked field that took the focus while the mouse was down; selected
    // again once the mouse is released.
    QPointer<QLineEdit> pending;
    // The widget that received the latest focus-in, and why.
    QPointer<QObject> lastFocusIn;
    Qt::FocusReason lastFocusInReason = Qt::OtherFocusReason;
};

State &state()
{
    static State s;
    return s;
}

// The editable text that holds the focus when `focus` has it, or null.
QWidget *editableAround(QWidget *focus)
{
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<QLineEdit *>(w))
            return line;
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            if (combo->isEditable() && combo->lineEdit())
                return combo->lineEdit();
        }
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
            if (auto *line = spin->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly))
                return line;
        }
        if (qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

void SelectAllOnFocus::install()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    State &s = state();
    if (s.observedApp == app && s.hook)
        return;
    delete s.hook.data();
    s.hook = new SelectAllOnFocusHook(app);
    s.observedApp = app;
    s.pointerDown = false;
    s.tracked = nullptr;
    s.pending = nullptr;
}

void SelectAllOnFocus::onPointer(QObject *receiver, int eventType, bool buttonsStillDown)
{
    // Platform mouse events reach the filter first at the window and then at
    // the widget (after the press has already moved the focus). The window
    // delivery keeps the pointer state right even when a modal window blocks
    // the widget delivery; only the widget delivery says where a release
    // landed.
    const bool atWidget = receiver->isWidgetType();
    if (!atWidget && !receiver->isWindowType())
        return;
    State &s = state();
    if (eventType == QEvent::MouseButtonPress || eventType == QEvent::MouseButtonDblClick) {
        s.pointerDown = true;
        // A new press at the window, before any focus moves: a field still
        // pending from an earlier press whose release never reached a widget
        // is stale.
        if (!atWidget)
            s.pending = nullptr;
        return;
    }
    if (eventType == QEvent::MouseButtonRelease && buttonsStillDown)
        return; // another button is still held: the pointer is not up yet
    s.pointerDown = false;
    if (!atWidget)
        return;
    QPointer<QLineEdit> field = s.pending;
    s.pending = nullptr;
    if (!field || eventType != QEvent::MouseButtonRelease)
        return;
    // A release that another window took (a dialog grabbed the mouse) ends the
    // press without the click having landed in the field: the first
    // selection stands and nothing is scheduled.
    if (static_cast<QWidget *>(receiver)->window() != field->window())
        return;
    scheduleSelectAll(field);
}

void SelectAllOnFocus::onFocusIn(QObject *receiver, int reason)
{
    // Only widgets: other objects (the style among them) get focus events too.
    if (!receiver->isWidgetType())
        return;
    State &s = state();
    s.lastFocusIn = receiver;
    s.lastFocusInReason = Qt::FocusReason(reason);
}

void SelectAllOnFocus::onFocusChange(QWidget *now)
{
    State &s = state();
    QWidget *field = editableAround(now);
    if (!field) {
        s.tracked = nullptr;
        return;
    }
    if (field == s.tracked)
        return;
    s.tracked = field;
    const Qt::FocusReason reason = s.lastFocusIn == now ? s.lastFocusInReason : Qt::OtherFocusReason;
    // A window that comes forward gives the focus back to the widget that had
    // it inside that window. For the user nothing moved: the caret they left
    // there stays.
    if (reason == Qt::ActiveWindowFocusReason)
        return;
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        scheduleSelectAll(line);
        // A press moves the focus before the widget (and this filter) sees
        // the press itself, so the focus reason also tells of a held mouse.
        if (s.pointerDown || reason == Qt::MouseFocusReason)
            s.pending = line;
    }
}

void SelectAllOnFocus::scheduleSelectAll(QLineEdit *field)
{
    // The field as context: a field deleted before the turn comes is skipped.
    QTimer::singleShot(0, field, [field] { selectAll(field); });
}

void SelectAllOnFocus::selectAll(QLineEdit *field)
{
    if (!field || state().tracked != field || field->text().isEmpty())
        return;
    field->setSelection(0, int(field->text().size()));
}

} // namespace vamlor::ui
