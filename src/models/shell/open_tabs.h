#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vamlor::models {

struct OpenTab
{
    QString location; // path with its query, as the frame registered it
    QString label;
    friend bool operator==(const OpenTab &, const OpenTab &) = default;
};

// The pages the user has opened, like a browser's tabs, oldest first: no two
// with the same location, never the dashboard (the bar shows it as a fixed
// first tab), at most twelve. One list for the process: it survives leaving
// the frame and is emptied only by clear() (sign-out).
//
// UI thread only.
class OpenTabs : public QObject
{
    Q_OBJECT

public:
    explicit OpenTabs(QObject *parent = nullptr);
    static OpenTabs &instance();

    QList<OpenTab> tabs() const { return tabs_; }

    // Adds the page when its location is new; the oldest tab makes room for
    // a thirteenth. Tells the listeners only when something changed.
    void registerTab(const QString &location, const QString &label);
    // Removes the tab of the location. Where to go after it: none to stay;
    // when the closed tab was the current page, its right-hand neighbour in
    // the list (the tab that followed), else the one before, else the
    // dashboard.
    std::optional<QString> close(const QString &location, const QString &current);
    void clear();

    static bool isDashboard(const QString &location);

Q_SIGNALS:
    void changed();

private:
    QList<OpenTab> tabs_;
};

} // namespace vamlor::models
