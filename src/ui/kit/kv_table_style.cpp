/*
 * Holds grid and section sizes for the widgets inside it, which find them by walking up their
 * parents with nearest or of.
 */
#include "ui/kit/kv_table_style.h"

#include <QVBoxLayout>

namespace vamlor::ui {

KvTableStyle::KvTableStyle(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Runs after the layout is created, since setChild adds to it.
    setChild(child);
}

void KvTableStyle::setChild(QWidget *child)
{
    if (child == child_)
        return;
    // Deleted later, so the old child may itself trigger the swap.
    if (child_)
        child_->deleteLater();
    child_ = child;
    if (child)
        layout()->addWidget(child);
}

void KvTableStyle::setValues(const Values &values)
{
    if (values == values_)
        return;
    // Stored before the signal, so a listener that calls values() or of() gets the new sizes.
    values_ = values;
    emit changed();
}

KvTableStyle *KvTableStyle::nearest(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        // Tested before the window check, so a scope that is itself a window is still found.
        if (auto *scope = qobject_cast<KvTableStyle *>(const_cast<QWidget *>(w)))
            return scope;
        // A dialog or another window opened from a page does not see the
        // page's scope.
        if (w->isWindow())
            break;
    }
    return nullptr;
}

KvTableStyle::Values KvTableStyle::of(const QWidget *widget)
{
    const KvTableStyle *scope = nearest(widget);
    return scope ? scope->values() : Values();
}

} // namespace vamlor::ui
