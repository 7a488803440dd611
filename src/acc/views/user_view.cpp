#include "acc/views/user_view.h"

#include "core/js/js_values.h"

namespace vamlor::acc {

QString UserView::textOrEmpty(QLatin1StringView key) const
{
    const js::Value v = record_.value(key);
    return v.isUndefined() || v.isNull() ? QString() : js::jsStr(v);
}

QStringList UserView::texts(QLatin1StringView key) const
{
    const js::Value v = record_.value(key);
    QStringList out;
    if (!v.isArray())
        return out;
    for (const js::Value &e : v.toArray())
        out << js::jsStr(e);
    return out;
}

QString UserView::id() const
{
    return textOrEmpty(kId);
}

QString UserView::name() const
{
    return textOrEmpty(kName);
}

QString UserView::role() const
{
    return textOrEmpty(kRole);
}

bool UserView::isStopped() const
{
    return record_.value(kStatus) == js::Value(stoppedStatus());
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
