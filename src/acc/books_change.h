#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace vamlor::acc {

// What one committed store operation changed, so that a page refreshes only
// what it shows of it. Ids are record ids as text.
struct BooksChange
{
    struct Ids
    {
        QSet<QString> changed; // new or changed records
        QSet<QString> removed; // records the collection no longer holds
        // The collection was replaced wholesale (a full download, an import,
        // a purge): the ids above may be many, and what a page read before
        // is no guide. Pages read it again whole.
        bool replaced = false;
    };
    QHash<QString, Ids> collections; // storage key -> ids
    bool settings = false;           // the settings map was written
    bool counters = false;           // the counters map was written
    // Every write came from the server (a download, a pull, a merged answer)
    // rather than from an operation on this computer.
    bool fromServer = true;
    // A step of a change pull that goes on: the remote revision is raised
    // once the pull ends, so a page that reads everything again on it may
    // leave this notice to that.
    bool pullGoesOn = false;

    bool isEmpty() const { return collections.isEmpty() && !settings && !counters; }
    bool touches(const QString &key) const { return collections.contains(key); }
    bool replaces(const QString &key) const
    {
        const auto it = collections.constFind(key);
        return it != collections.cend() && it->replaced;
    }
    // The ids of one collection the change names (none when untouched).
    Ids idsOf(const QString &key) const { return collections.value(key); }
};

} // namespace vamlor::acc
