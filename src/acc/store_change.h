#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace vamlor::acc {

// What one committed store operation changed, told once after its commit:
// per collection the ids written and removed, and whether the change came
// from this computer or from the server (a pull or a download). Pages
// refresh only what a notice names and keep the user's input as it is.
struct StoreChange
{
    struct Collection
    {
        QString key;            // storage key ("zr_acc_sales"), or the settings/counters map key
        QStringList changedIds; // new or changed records
        QStringList removedIds;
        bool whole = false;     // the whole collection was rewritten: refresh all of it
        bool fromServer = false;
    };
    QList<Collection> collections;

    bool touches(const QString &key) const { return find(key) != nullptr; }
    const Collection *find(const QString &key) const
    {
        for (const Collection &c : collections) {
            if (c.key == key)
                return &c;
        }
        return nullptr;
    }
    // Whether every part of the change came from the server.
    bool fromServer() const
    {
        for (const Collection &c : collections) {
            if (!c.fromServer)
                return false;
        }
        return !collections.isEmpty();
    }
};

} // namespace vamlor::acc

Q_DECLARE_METATYPE(vamlor::acc::StoreChange)
