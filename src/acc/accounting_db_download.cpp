// The store's full download of one collection, put in place without holding
// the interface up: the answer is read as it streams (DownloadedRecords), the
// collection it leaves is made off the interface thread (merged with the
// unsent local work, filed under its ids, compared with the local one), its
// rows are written to the local database ahead of time in short steps, and
// only then it replaces the local collection, in one short operation.

#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "acc/acc_error.h"
#include "acc/server_record_check.h"
#include "acc/sync_keys.h"

#include "core/async/off_thread.h"
#include "core/js/js_values.h"

#include <QDebug>
#include <QScopeGuard>

#include <exception>
#include <utility>

namespace vamlor::acc {
namespace {

using namespace synckeys;

const QList<QLatin1StringView> kIdAndPharmacy = {kId, kPharmacyId};

std::optional<QString> presentIdText(const js::Value &id)
{
    return id.isUndefined() || id.isNull() ? std::nullopt : std::optional<QString>(js::jsStr(id));
}

// The id and pharmacy of a stored record, read without decoding a packed one.
QList<js::Value> idAndPharmacy(bool packed, const QByteArray &row, const js::Record &record)
{
    return packed ? js::packedFields(row, kIdAndPharmacy)
                  : QList<js::Value>{record.value(kId), record.value(kPharmacyId)};
}

} // namespace

std::shared_ptr<AccountingDB::PreparedDownload>
StoreSync::prepareDownload(const QString &pt, const Collection &local, const QHash<QString, MarkState> &marks,
                              const std::map<QString, IndexDef> &indexDefs, DownloadedRecords &fetched,
                              bool setsAside, const std::optional<BehindCheck> &behind)
{
    fetched.dropRepeated();
    const QString &key = fetched.key();
    const bool packed = fetched.isPacked();
    auto out = std::make_shared<PreparedDownload>();

    QSet<QString> seen;
    for (const Record &r : std::as_const(fetched.records))
        seen.insert(idTextOf(r));
    for (const js::PackedRecord &r : std::as_const(fetched.packedRecords))
        seen.insert(r.idText.value_or(QString()));

    // The new collection in order, as maps or as packed records.
    List list;
    QList<js::PackedRecord> rows;
    const auto keepLocal = [&](qsizetype i, const std::optional<QString> &id, const Value &pid) {
        if (packed)
            rows.append(js::PackedRecord{local.rows.at(i), id, pid});
        else
            list.append(local.list.at(i));
    };
    // The local record of this pharmacy the store finds under the id text
    // (its id the text or that number).
    const auto ownLocal = [&](const QString &id) -> const Slot * {
        const auto it = local.byId.constFind(id);
        if (it == local.byId.cend())
            return nullptr;
        const QList<Value> fields = idAndPharmacy(local.packed, it->packed, it->record);
        bool numeric = false;
        const qint64 n = id.toLongLong(&numeric);
        if (fields.at(0) != Value(id) && !(numeric && fields.at(0) == Value(n)))
            return nullptr;
        return pidText(fields.at(1)) == pt ? &*it : nullptr;
    };

    // Unsent local work stays: a changed record keeps its local form, a
    // deleted one stays deleted, a record the server has not seen yet stays.
    // A record the server lacks with nothing to send is set aside, not lost
    // (one without an id, which could not be put back, stays).
    const auto fieldsAt = [&](qsizetype i) {
        return local.packed ? idAndPharmacy(true, local.rows.at(i), {})
                            : idAndPharmacy(false, {}, local.list.at(i).toMap());
    };
    std::vector<qsizetype> unsentNew;
    for (qsizetype i = 0; i < sizeOf(local); ++i) {
        const QList<Value> fields = fieldsAt(i);
        const std::optional<QString> id = presentIdText(fields.at(0));
        if (pidText(fields.at(1)) != pt) {
            keepLocal(i, id, fields.at(1));
            continue;
        }
        ++out->own;
        const QString idText = id.value_or(QString());
        if (seen.contains(idText))
            continue;
        const auto m = marks.constFind(idText);
        if (m != marks.cend()) {
            if (!m->mark.deleted)
                unsentNew.push_back(i);
        } else if (idText.isEmpty() || !setsAside) {
            unsentNew.push_back(i);
        } else {
            out->missing.append(local.packed ? Value(js::unpackRecord(local.rows.at(i))) : local.list.at(i));
        }
    }
    for (const qsizetype i : unsentNew) {
        const QList<Value> fields = fieldsAt(i);
        keepLocal(i, presentIdText(fields.at(0)), fields.at(1));
    }
    // Of the server's records, the local form of one changed here.
    const auto localVersion = [&](const QString &id, bool &skip) -> const Slot * {
        const auto m = marks.constFind(id);
        if (m == marks.cend() || m->mark.pid != pt)
            return nullptr;
        skip = m->mark.deleted;
        return skip ? nullptr : ownLocal(id);
    };
    // From a server found behind, what the books hold in another form, or
    // removed, is not taken without the user's answer: the books' form
    // stays (Keep), a record whose removal the server took stays out
    // (LeaveOut); what the user let go is taken.
    enum class Server { Take, Keep, LeaveOut };
    const auto fromServerBehind = [&](const QString &id, const Record &server) {
        if (!behind)
            return Server::Take;
        if (const Slot *own = ownLocal(id)) {
            const Record mine = local.packed ? js::unpackRecord(own->packed) : own->record;
            Record theirs = server;
            theirs.insert(kId, mine.value(kId)); // compared in the stored form
            const QByteArray json = syncJson(theirs);
            if (json == syncJson(mine))
                return Server::Take;
            if (behind->accepted.contains(id)) {
                out->replaced.append(Value(mine));
                return Server::Take;
            }
            out->older.append(id);
            out->serverForms.insert(id, json);
            return Server::Keep;
        }
        if (local.byId.contains(id) || !behind->removed.contains(id))
            return Server::Take;
        if (behind->accepted.contains(id)) {
            out->backTaken.append(id);
            return Server::Take;
        }
        out->back.append(id);
        out->serverForms.insert(id, syncJson(server));
        return Server::LeaveOut;
    };
    for (Record &r : fetched.records) {
        bool skip = false;
        const QString id = idTextOf(r);
        if (const Slot *mine = localVersion(id, skip)) {
            list.append(mine->record);
        } else if (!skip) {
            const Server taken = fromServerBehind(id, r);
            if (taken == Server::Keep)
                list.append(ownLocal(id)->record);
            else if (taken == Server::Take)
                list.append(std::move(r));
        }
    }
    for (js::PackedRecord &r : fetched.packedRecords) {
        bool skip = false;
        const QString id = r.idText.value_or(QString());
        if (const Slot *mine = localVersion(id, skip)) {
            rows.append(js::PackedRecord{mine->packed, r.idText, r.pharmacyId});
        } else if (!skip) {
            const Server taken = behind ? fromServerBehind(id, js::unpackRecord(r.bytes)) : Server::Take;
            if (taken == Server::Keep)
                rows.append(js::PackedRecord{ownLocal(id)->packed, r.idText, r.pharmacyId});
            else if (taken == Server::Take)
                rows.append(std::move(r));
        }
    }
    fetched.records.clear();
    fetched.packedRecords.clear();
    prepareReplacement(*out, key, local, std::move(list), std::move(rows), indexDefs);
    return out;
}

void StoreSync::prepareReplacement(PreparedDownload &prepared, const QString &key, const Collection &local, List list,
                                   QList<js::PackedRecord> rows, const std::map<QString, IndexDef> &indexDefs)
{
    const bool packed = local.packed;
    PreparedDownload *out = &prepared;
    // Each record's id, then the collection as start-up builds one.
    const qsizetype count = packed ? rows.size() : list.size();
    std::vector<std::optional<QString>> ids;
    ids.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        ids.push_back(packed ? rows.at(i).idText : presentIdText(list.at(i).toMap().value(kId)));
    QList<QByteArray> packedRows;
    if (packed) {
        packedRows.reserve(count);
        for (const js::PackedRecord &r : std::as_const(rows))
            packedRows.append(r.bytes);
        out->collection = loadedPackedCollection(std::move(rows), out->newestIdMs);
    } else {
        out->collection = loadedCollection(list, out->newestIdMs);
        list = List();
    }
    Collection &c = out->collection;
    // Records are added at the front; the room for them is made here, while
    // the lists are this collection's alone (the change and the staged rows
    // share them below).
    giveFrontRoom(c);

    // What differs from the local collection. Rows can be written record by
    // record when the records it kept keep their order and the new ones all
    // come before or all after them, as with any write of the store.
    QStringList changedIds;
    List changedRecords;
    QList<QByteArray> changedRows;
    std::vector<qsizetype> added;
    qsizetype firstKept = -1;
    qsizetype lastKept = -1;
    qint64 lastSeq = -1;
    bool ordered = true;
    for (qsizetype i = 0; i < count; ++i) {
        if (!ids[size_t(i)])
            continue;
        const QString &id = *ids[size_t(i)];
        const auto stored = local.byId.constFind(id);
        const bool existed = stored != local.byId.cend();
        bool same = false;
        if (existed) {
            if (firstKept >= 0 && stored->seq <= lastSeq)
                ordered = false;
            lastSeq = stored->seq;
            if (firstKept < 0)
                firstKept = i;
            lastKept = i;
            if (packed) {
                same = c.rows.at(i) == stored->packed;
            } else {
                const Record m = c.list.at(i).toMap();
                same = js::sharesData(stored->record, m) || stored->record == m;
            }
        } else {
            added.push_back(i);
        }
        if (same)
            continue;
        changedIds.append(id);
        out->changed.insert(id);
        if (packed)
            changedRows.append(c.rows.at(i));
        else
            changedRecords.append(c.list.at(i));
    }
    QStringList removedIds;
    for (auto it = local.byId.cbegin(); it != local.byId.cend(); ++it) {
        if (!c.byId.contains(it.key())) {
            removedIds.append(it.key());
            out->removed.insert(it.key());
        }
    }
    bool front = true;
    bool back = true;
    for (const qsizetype i : added) {
        if (firstKept >= 0 && i > firstKept)
            front = false;
        if (lastKept >= 0 && i < lastKept)
            back = false;
    }
    const bool whole = local.hasUnindexed || c.hasUnindexed || !ordered || (!front && !back);
    out->unchanged = !whole && changedIds.isEmpty() && removedIds.isEmpty();

    CollectionChange &change = out->change;
    change.key = key;
    change.localOnly = true;
    change.wholeList = whole;
    change.newAtFront = front;
    change.changedIds = changedIds;
    change.removedIds = removedIds;
    // A packed collection's records are not decoded for this: its rows are
    // written from the staged ones.
    if (!packed) {
        change.list = c.list;
        change.changedRecords = changedRecords;
    }

    StagedRows &staged = out->rows;
    staged.key = key;
    staged.whole = whole;
    staged.newAtFront = front;
    if (!whole)
        staged.removedIds = removedIds;
    if (packed) {
        const QList<QByteArray> source = whole ? packedRows : changedRows;
        staged.count = source.size();
        staged.records = [source](qsizetype from, qsizetype n) {
            List part;
            for (qsizetype i = from; i < from + n; ++i)
                part.append(js::unpackRecord(source.at(i)));
            return part;
        };
    } else {
        const List source = whole ? c.list : changedRecords;
        staged.count = source.size();
        staged.records = StagedRows::partsOf(source);
    }

    // The lookups in use are ready with it.
    for (auto it = local.indexes.cbegin(); it != local.indexes.cend(); ++it) {
        if (const auto def = indexDefs.find(it.key()); def != indexDefs.end())
            indexOf(c, it.key(), def->second);
    }
}

QCoro::Task<std::optional<QString>> StoreSync::putInPlace(QString key, Value pid,
                                                             std::shared_ptr<DownloadedRecords> fetched,
                                                             qint64 tookSinceAsked, Behind behind)
{
    const QString pt = pidText(pid);
    const QString entity = accEntityOf(key);
    const quint64 writesBefore = keyWrites_.value(key);
    Collection local;
    local.packed = isPackedKey(key);
    if (const Collection *now = collectionFor(key))
        local = *now;
    QHash<QString, MarkState> marks = marks_.value(key);
    // A record the server took after it was asked for the list has no mark
    // left, and the list may hold it as it was before: the books' form wins,
    // as for a mark (a record removed here stays removed).
    for (const QString &id : tookSince(key, tookSinceAsked))
        if (!marks.contains(id))
            marks.insert(id, MarkState{UploadMark{key, id, pt, std::nullopt, !ownRecordById(key, id), false, 0}, {}});
    const std::map<QString, IndexDef> defs = indexDefs_.value(key);
    // Written or rebound meanwhile: the download may lack that write, so the
    // local collection stays until the next download.
    const auto moved = [&] { return pidText(pharmacyId) != pt || keyWrites_.value(key) != writesBefore; };

    std::optional<BehindCheck> check;
    if (behind) {
        check.emplace();
        check->removed = behind->removed.value(key);
        if (const auto accepted = dropsAccepted_.constFind(key);
            accepted != dropsAccepted_.cend() && accepted->pid == pt)
            check->accepted = accepted->ids;
    }
    std::shared_ptr<PreparedDownload> prepared;
    try {
        // Named before they are awaited: g++ 12 destroys a temporary of a
        // co_await expression twice.
        const bool setsAside = persistence && persistence->keepsSetAside();
        auto work = [pt, local, marks, defs, fetched, setsAside, check] {
            return prepareDownload(pt, local, marks, defs, *fetched, setsAside, check);
        };
        QFuture<std::shared_ptr<PreparedDownload>> making = async::offThread(std::move(work));
        prepared = co_await making;
    } catch (const std::exception &e) {
        qWarning().noquote() << "the download of" << entity << "could not be put in place:" << e.what();
        co_return entity;
    }
    local = Collection();
    QStringList refusals;
    for (const RecordRefusal &r : std::as_const(fetched->refused))
        refusals.append(refusalText(key, r.id, r.reason));
    // What the reading kept takes a while to free: not on the interface
    // thread.
    auto releaseFetched = [f = std::move(fetched)]() mutable { f.reset(); };
    async::offThread(std::move(releaseFetched));
    const auto done = qScopeGuard([&] { reportRefusals(refusals); });
    if (behind) {
        // Put in place once every collection is made.
        behind->made.append(BehindRound::Made{key, pt, writesBefore, std::move(prepared)});
        co_return std::nullopt;
    }
    if (prepared->unchanged || moved())
        co_return std::nullopt;
    // Held for the user's answer: nothing changes, and that is no failure.
    if (!prepared->missing.isEmpty() && !mayDrop(key, prepared->missing, prepared->own))
        co_return std::nullopt;

    try {
        QCoro::Task<bool> placing = stageAndSwapIn(key, std::move(prepared), moved);
        co_await placing;
    } catch (const std::exception &e) {
        qWarning().noquote() << "the download of" << entity << "could not be saved:" << e.what();
        co_return entity;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> StoreSync::stageAndSwapIn(QString key, std::shared_ptr<PreparedDownload> prepared,
                                              std::function<bool()> moved)
{
    std::optional<qint64> stage;
    if (persistence) {
        StagedRows rows = std::exchange(prepared->rows, StagedRows());
        stage = co_await persistence->stageRows(std::move(rows));
    }
    if (moved()) {
        if (stage)
            persistence->dropStaged(*stage);
        co_return false;
    }
    try {
        swapIn(key, *prepared, stage);
    } catch (...) {
        if (stage)
            persistence->dropStaged(*stage);
        throw;
    }
    // What the change held (every record of a whole download) takes a while
    // to free: not on the interface thread either.
    auto releasePrepared = [p = std::move(prepared)]() mutable { p.reset(); };
    async::offThread(std::move(releasePrepared));
    co_return true;
}

std::shared_ptr<AccountingDB::PreparedDownload>
StoreSync::prepareCustomers(const QString &pt, const Collection &local, const List &downloaded,
                            const std::map<QString, IndexDef> &indexDefs, const std::optional<BehindCheck> &behind)
{
    const QString key = kCustomers();
    auto out = std::make_shared<PreparedDownload>();
    List list;
    for (const Value &v : local.list)
        if (pidText(v.toMap().value(kPharmacyId)) != pt)
            list.append(v);
        else
            ++out->own;
    QSet<QString> seen;
    for (const Value &v : downloaded) {
        // One equal to the stored customer stays the stored record; another
        // is held to the rules of any write of the books.
        const Record r = v.toMap();
        const QString id = idTextOf(r);
        seen.insert(id);
        const auto stored = local.byId.constFind(id);
        if (stored != local.byId.cend() && stored->record == r) {
            list.append(stored->record);
            continue;
        }
        // A server found behind: the fields it keeps of a customer of ours
        // compared (the books may keep more; one it sends without a date of
        // creation is dated by the download).
        if (behind && stored != local.byId.cend() && pidText(stored->record.value(kPharmacyId)) == pt &&
            !behind->accepted.contains(id)) {
            Record theirs = r;
            theirs.remove(QLatin1StringView("createdAt"));
            Record mine;
            for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
                mine.insert(it.key(), stored->record.value(it.key()));
            if (syncJson(mine) != syncJson(theirs)) {
                out->older.append(id);
                out->serverForms.insert(id, syncJson(r));
                list.append(stored->record);
                continue;
            }
        }
        const Record clean = cleanRecord(r);
        if (const std::optional<QString> field = ServerRecordCheck::unholdableNumberField(key, clean))
            throw AccError(badNumberMessage(*field));
        list.append(clean);
    }
    // Those it lacks stay: they cannot be sent to it again under their ids.
    if (behind)
        for (const Value &v : local.list)
            if (pidText(v.toMap().value(kPharmacyId)) == pt && !seen.contains(idTextOf(v.toMap())))
                list.append(v);
    prepareReplacement(*out, key, local, std::move(list), {}, indexDefs);
    return out;
}

void StoreSync::swapIn(const QString &key, PreparedDownload &prepared, std::optional<qint64> stage)
{
    // What the download lacks is set aside in the operation that drops it
    // from the collection: a crash keeps either both or neither.
    List missing = std::exchange(prepared.missing, List());
    for (const Value &v : std::exchange(prepared.replaced, List()))
        missing.append(v);
    const QStringList backTaken = std::exchange(prepared.backTaken, {});
    const auto setAside = [&] {
        if (!persistence)
            return;
        if (!missing.isEmpty())
            persist([&] { persistence->setAside(key, missing, nowMs()); });
        if (!backTaken.isEmpty())
            persist([&] { persistence->forgetRemovals(key, backTaken); });
    };
    auto old = std::make_shared<Collection>();
    {
        Operation op(self());
        beginWrite(key);
        setAside();
        if (stage) {
            *old = std::exchange(collections_[key], std::move(prepared.collection));
            raiseIdFloor(prepared.newestIdMs);
            prepared.change.staged = *stage;
            finishWrite(prepared.change, std::move(prepared.changed), std::move(prepared.removed));
        } else {
            // A persistence that writes only at operations.
            const Collection &c = prepared.collection;
            List all = c.list;
            if (c.packed)
                for (const QByteArray &row : c.rows)
                    all.append(js::unpackRecord(row));
            accWriteAllLocal(key, all);
        }
        opChange_.collections[key].replaced = true; // pages read a downloaded collection whole
    }
    // Committed: the user's answer for this collection is spent. A download
    // that met it too finds the collection written since and stays out.
    dropsAccepted_.remove(key);
    if (!missing.isEmpty())
        downloadSetAside_.append({key, missing.size()});
    // A large collection takes a while to free: not on the interface thread.
    auto release = [old = std::move(old)]() mutable { old.reset(); };
    async::offThread(std::move(release));
}

} // namespace vamlor::acc
