/*
 * Keeps the list of opened pages and tells listeners through changed() when it is altered.
 * registerTab() adds at the end, and close() removes one tab and answers where to go next, leaving
 * the navigation to the caller. Both find a tab by its exact location, so "/app/stock" and
 * "/app/stock?filter=low" are two tabs, whereas the dashboard is recognised with any query or
 * fragment.
 */
#include "models/shell/open_tabs.h"

#include "models/shell/shell_config.h"

namespace vamlor::models {

OpenTabs::OpenTabs(QObject *parent) : QObject(parent) {}

OpenTabs &OpenTabs::instance()
{
    static auto *tabs = new OpenTabs;
    return *tabs;
}

bool OpenTabs::isDashboard(const QString &location)
{
    QString base = location;
    if (const qsizetype q = base.indexOf(u'?'); q >= 0)
        base.truncate(q);
    if (const qsizetype h = base.indexOf(u'#'); h >= 0)
        base.truncate(h);
    return base == QLatin1StringView(ShellConfig::kDashboard);
}

void OpenTabs::registerTab(const QString &location, const QString &label)
{
    if (isDashboard(location))
        return;
    for (const OpenTab &tab : std::as_const(tabs_)) {
        if (tab.location == location)
            return;
    }
    tabs_.append(OpenTab{location, label});
    if (tabs_.size() > ShellConfig::kTabLimit) {
        // The new page sits last, so the thirteenth tab pushes out index 0. The comparison keeps
        // the page just added from being the one removed.
        for (qsizetype i = 0; i < tabs_.size(); ++i) {
            if (tabs_.at(i).location != location) {
                tabs_.removeAt(i);
                break;
            }
        }
    }
    Q_EMIT changed();
}

std::optional<QString> OpenTabs::close(const QString &location, const QString &current)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < tabs_.size(); ++i) {
        if (tabs_.at(i).location == location) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return std::nullopt;
    const bool wasCurrent = location == current;
    tabs_.removeAt(index);
    Q_EMIT changed();
    if (!wasCurrent)
        return std::nullopt;
    // The removal has moved the right-hand neighbour to index. In [A, B, C], closing B (index 1)
    // finds C there; closing C (index 2) runs past the end and falls back to B.
    if (index < tabs_.size())
        return tabs_.at(index).location;
    if (index - 1 >= 0)
        return tabs_.at(index - 1).location;
    return QString::fromLatin1(ShellConfig::kDashboard);
}

void OpenTabs::clear()
{
    tabs_.clear();
    Q_EMIT changed();
}

} // namespace vamlor::models
