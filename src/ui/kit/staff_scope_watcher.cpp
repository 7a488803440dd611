/*
 * Keeps scope_ in step with the scope that the walk up the parent chain finds, and folds two kinds
 * of news into changed(): another scope, or a change within the bound one. The constructor,
 * refresh() and the destroyed() handler all go through bind(), which swaps the pointer and both
 * connections together.
 */
#include "ui/kit/staff_scope_watcher.h"

#include "models/access/staff_access_scope.h"

#include <QEvent>
#include <QWidget>

namespace vamlor::ui {

models::StaffAccessScope *StaffScopeWatcher::maybeOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *scope = w->findChild<models::StaffAccessScope *>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
        // The window's own direct children were searched just above, so a scope on the window
        // itself is still found.
        if (w->isWindow())
            break;
    }
    return nullptr;
}

StaffScopeWatcher::StaffScopeWatcher(QWidget *owner) : QObject(owner), owner_(owner)
{
    owner->installEventFilter(this);
    bind(maybeOf(owner));
}

void StaffScopeWatcher::refresh()
{
    models::StaffAccessScope *found = maybeOf(owner_);
    if (found == scope_)
        return;
    bind(found);
    emit changed();
}

void StaffScopeWatcher::bind(models::StaffAccessScope *scope)
{
    disconnect(changedConnection_);
    disconnect(destroyedConnection_);
    scope_ = scope;
    if (!scope)
        return;
    changedConnection_ =
        connect(scope, &models::StaffAccessScope::changed, this, &StaffScopeWatcher::changed);
    destroyedConnection_ = connect(scope, &QObject::destroyed, this, [this] {
        // Unbinding before the emit lets slots that call scope() see null instead of the dying
        // object.
        bind(nullptr);
        emit changed();
    });
}

bool StaffScopeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == owner_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace vamlor::ui
