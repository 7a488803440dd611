#pragma once

#include "acc/acc_persistence.h"

#include <QList>

#include <utility>

namespace vamlor::test {

// Remembers what the store handed to its persistence and the deltas it sent.
class RecordingPersistence final : public acc::AccPersistence
{
public:
    void listWritten(const acc::CollectionChange &change) override { lists.append(change); }
    void mapWritten(const QString &key, const js::Record &map) override { maps.append({key, map}); }
    SendResult sendDelta(const QString &entity, const QList<SyncUpsert> &upserts, const QStringList &deletes, DeltaDone,
                   DeltaRejected) override
    {
        deltas.append({entity, upserts, deletes});
        return queuedAsOne(QStringLiteral("item%1").arg(deltas.size()), upserts, deletes);
    }
    bool hasInFlight() const override { return false; }
    bool hasQueuedWrites() const override { return false; }
    QSet<QString> queuedEntities(const QString &) const override { return {}; }

    // Writes of the key that were not local-only (the ones that synchronise).
    int syncedWrites(const QString &key) const
    {
        int n = 0;
        for (const auto &c : lists)
            n += (c.key == key && !c.localOnly) ? 1 : 0;
        return n;
    }

    struct Delta
    {
        QString entity;
        QList<SyncUpsert> upserts;
        QStringList deletes;
    };
    QList<acc::CollectionChange> lists;
    QList<std::pair<QString, js::Record>> maps;
    QList<Delta> deltas;
};

} // namespace vamlor::test
