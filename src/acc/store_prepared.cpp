// Whole-list writes made off the interface thread: the write runs over a
// copy of the collection in a store of its own, the rows it changes are
// written to the local database ahead, and the collection it leaves takes
// the place of the live one in one short step.

#include "acc/accounting_db.h"

#include "core/async/off_thread.h"

#include <QDebug>

#include <memory>
#include <utility>

namespace vamlor::acc {

StoreCore::PreparedList StoreCore::copyForWrite(const QString &key) const
{
    PreparedList p;
    p.key = key;
    p.writesBefore = keyWrites_.value(key);
    if (const Collection *c = collectionFor(key)) {
        p.collection = *c;
        p.existed = true;
    }
    return p;
}

void StoreCore::prepareLists(std::vector<PreparedList> &lists,
                             const std::function<List(const StoreCore &copies, const PreparedList &list)> &records)
{
    // A store of its own, without persistence: its lookups are defined as
    // the live store's are, so the write files the records as there.
    AccountingDB copies;
    for (PreparedList &p : lists)
        if (p.existed)
            copies.collections_.insert(p.key, p.collection);
    for (PreparedList &p : lists) {
        if (records)
            p.records = records(copies, p);
        p.change = copies.storeList(p.key, p.records, false);
        p.records = List();
        p.collection = std::move(copies.collections_[p.key]);
        p.wantsRebuild = copies.rebuildKeys_.contains(p.key);
    }
}

bool StoreCore::prepareEdits(PreparedList &list, const QList<std::pair<qsizetype, Record>> &replaced,
                             const List &added)
{
    if (!list.existed)
        return false;
    AccountingDB copies;
    copies.collections_.insert(list.key, list.collection);
    std::optional<CollectionChange> change = copies.storeEdits(list.key, replaced, added);
    if (!change)
        return false;
    list.change = std::move(*change);
    list.collection = std::move(copies.collections_[list.key]);
    list.wantsRebuild = copies.rebuildKeys_.contains(list.key);
    return true;
}

namespace {

// The rows a prepared change writes, as listWritten would write them.
StagedRows stagedRowsOf(const CollectionChange &change)
{
    StagedRows rows;
    rows.key = change.key;
    rows.whole = change.wholeList;
    rows.newAtFront = change.newAtFront;
    const js::List source = change.wholeList ? change.list : change.changedRecords;
    rows.count = source.size();
    rows.records = StagedRows::partsOf(source);
    if (!change.wholeList)
        rows.removedIds = change.removedIds;
    return rows;
}

bool writesRows(const CollectionChange &change)
{
    return change.wholeList || !change.changedIds.isEmpty() || !change.removedIds.isEmpty();
}

} // namespace

QCoro::Task<> StoreCore::stagePrepared(std::vector<PreparedList> &lists)
{
    for (PreparedList &p : lists) {
        if (!persistence || p.stage || !writesRows(p.change) || keyWrites_.value(p.key) != p.writesBefore)
            continue;
        try {
            // Named before it is awaited: g++ 12 destroys a temporary of a
            // co_await expression twice.
            QCoro::Task<std::optional<qint64>> staging = persistence->stageRows(stagedRowsOf(p.change));
            p.stage = co_await staging;
        } catch (const std::exception &e) {
            // The operation writes these rows itself, as it always could.
            qWarning().noquote() << "rows of" << p.key << "could not be written ahead:" << e.what();
        }
    }
}

void StoreCore::dropStages(std::vector<PreparedList> &lists)
{
    for (PreparedList &p : lists)
        if (const std::optional<qint64> stage = std::exchange(p.stage, std::nullopt); stage && persistence)
            persistence->dropStaged(*stage);
}

bool StoreCore::putPrepared(PreparedList &p)
{
    if (keyWrites_.value(p.key) != p.writesBefore)
        return false;
    Operation op(self());
    beginWrite(p.key);
    p.change.staged = std::exchange(p.stage, std::nullopt);
    auto old = std::make_shared<Collection>(std::exchange(collections_[p.key], std::move(p.collection)));
    finishWrite(p.change);
    if (p.wantsRebuild)
        wantRebuild(p.key);
    // The collection replaced and the change (every record of a whole
    // write) take a while to free: not on the interface thread.
    auto spent = std::make_shared<CollectionChange>(std::exchange(p.change, CollectionChange()));
    auto release = [old = std::move(old), spent = std::move(spent)]() mutable {
        old.reset();
        spent.reset();
    };
    async::offThread(std::move(release));
    return true;
}

} // namespace vamlor::acc
