#pragma once

#include <QObject>

class QWidget;

namespace vamlor::models {
class StaffAccessScope;
}

namespace vamlor::ui {

// Finds the staff access scope that lies above a widget and tells the widget
// when what it hides may have changed. The shell gives the routed page's host
// widget a StaffAccessScope as a direct child (QObject parent); every widget
// below that host, up to its window, sees it. The search stops at the window,
// so a dialog opened with a page as its parent sees no scope and hides
// nothing, like any element outside a page.
class StaffScopeWatcher : public QObject
{
    Q_OBJECT

public:
    // The nearest scope at or above widget within its window, or null.
    static models::StaffAccessScope *maybeOf(const QWidget *widget);

    // Watches the scope above owner (which also owns the watcher). Looks again
    // when owner is re-parented or shown; emits changed() when the scope found
    // is another one or the scope itself reports a change.
    explicit StaffScopeWatcher(QWidget *owner);

    models::StaffAccessScope *scope() const { return scope_; }

    // Looks for the scope again now; emits changed() when it differs.
    void refresh();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind(models::StaffAccessScope *scope);

    QWidget *owner_;
    // Cleared by the scope's destroyed() signal.
    models::StaffAccessScope *scope_ = nullptr;
    QMetaObject::Connection changedConnection_;
    QMetaObject::Connection destroyedConnection_;
};

} // namespace vamlor::ui
