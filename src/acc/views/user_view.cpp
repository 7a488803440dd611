/*
 * Reads user fields through the shared RecordView readers. Only the stopped test compares the
 * stored value itself, so it needs that exact text.
 */
#include "acc/views/user_view.h"

namespace vamlor::acc {

QString UserView::id() const
{
    return text(kId);
}

QString UserView::name() const
{
    return text(kName);
}

QString UserView::role() const
{
    return text(kRole);
}

bool UserView::isStopped() const
{
    return raw(kStatus) == js::Value(stoppedStatus());
}

QStringList UserView::hiddenPages() const
{
    return texts(kHiddenPages);
}

QStringList UserView::hiddenSections() const
{
    return texts(kHiddenSections);
}

} // namespace vamlor::acc
