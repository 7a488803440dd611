// The store's server binding, upload half: operations (one transaction each),
// upload marks, upload passes, and what the server's answers to them do.
//
// What the server has not acknowledged is kept as a mark per record, stored
// with the books in the operation that changed the record. A pass uploads
// the marked records as they are then; an acknowledgement clears the marks
// of the versions it carried. So a failed, lost or damaged outbox item, or a
// restart, only delays an upload, and deletes reach the server only for
// records an operation removed.

#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "acc/server_record_check.h"
#include "acc/sync_keys.h"

#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "core/js/js_values.h"
#include "core/js/json.h"

#include <QDebug>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace vamlor::acc {
namespace {

using namespace synckeys;

const QString kUnsentText = QStringLiteral(
    "تعذّر إرسال التغييرات إلى الخادم لعدم وجود جلسة صالحة؛ ستُرسل مع التعديل التالي بعد تسجيل الدخول");

bool isSingletonKey(const QString &key)
{
    return key == AccountingDB::kSettings() || key == AccountingDB::kCounters();
}

QString entityOfSingletonKey(const QString &key)
{
    return key == AccountingDB::kSettings() ? kSettingsEntity : kCountersEntity;
}

// A version of a record as JSON text with its id as text, none for no
// version. Queued batches carry ids as text while the books and the marks
// keep them as stored: versions of one record are compared in this form.
std::optional<QByteArray> versionText(const js::Value &version, const QString &id)
{
    if (!version.isMap())
        return std::nullopt;
    js::Record r = version.toMap();
    r.insert(kId, id);
    return acc::syncJson(r);
}

std::optional<QByteArray> versionText(const std::optional<QByteArray> &json, const QString &id)
{
    return json ? versionText(decodeJson(*json), id) : std::nullopt;
}

// One version of a record in a queued batch.
struct QueuedVersion
{
    QString itemId;
    AccPersistence::SyncUpsert upsert;
};

// Of a record's queued versions (oldest first), the one the server will
// hold once the queue has gone out, given the version it acknowledged last;
// none when no queued batch will still change it. The versions that count
// start at the first one sent against that acknowledged version. One sent
// against an older version was answered already (the process ended before
// its item left the queue): the server knows its key and will not apply it
// again.
const QueuedVersion *pendingVersion(const QList<QueuedVersion> &queued, const std::optional<QByteArray> &acknowledged,
                                    const QString &id)
{
    const std::optional<QByteArray> base = versionText(acknowledged, id);
    const QueuedVersion *last = nullptr;
    for (const QueuedVersion &q : queued)
        if (last || versionText(q.upsert.base, id) == base)
            last = &q;
    return last;
}

// Whether a mark stored for the record is the row the next form of it would
// write: the same fields, under the same number.
bool sameRow(const UploadMark &stored, const UploadMark &next, const QString &key, const QString &id)
{
    return stored.key == key && stored.id == id && stored.pid == next.pid && stored.base == next.base &&
           stored.deleted == next.deleted && stored.held == next.held && stored.made == next.made;
}

} // namespace

// ---- operations ------------------------------------------------------------------------

// A change naming this many records or more is freed off the interface thread.
constexpr qsizetype kIdsFreedAside = 10000;

QString StoreCore::saveFailedMessage()
{
    return QStringLiteral("تعذّر حفظ العملية على القرص، ولم يُحفظ شيء منها. تحقّق من المساحة "
                          "الفارغة على القرص ثم أعد المحاولة.");
}

StoreCore::Operation::Operation(StoreCore &db) : db_(db), exceptionsAtStart_(std::uncaught_exceptions())
{
    // A write never sees half the books (a refusal here changes nothing).
    db_.wholeBooks();
    ++db_.opDepth_;
}

StoreCore::Operation::~Operation() noexcept(false)
{
    if (--db_.opDepth_ > 0)
        return;
    db_.endOperation(std::uncaught_exceptions() > exceptionsAtStart_);
}

void StoreCore::persist(const std::function<void()> &write)
{
    try {
        write();
    } catch (const AccError &) {
        throw;
    } catch (const std::exception &e) {
        // The operation is rolled back as this leaves it; the user is told
        // in words that nothing of it was kept. Should a caller catch this
        // and go on, the operation still cannot commit half of its writes.
        qWarning().noquote() << "a write of the books failed:" << e.what();
        opWriteFailed_ = true;
        throw AccError(saveFailedMessage());
    }
}

void StoreCore::beginWrite(const QString &key)
{
    ++booksGeneration_;
    if (!key.isEmpty())
        ++keyWrites_[key];
    if (!opBegun_ && persistence) {
        persist([this] { persistence->beginOperation(); });
        opBegun_ = true;
    }
    if (key == kSettings()) {
        if (!opSettings_)
            opSettings_ = settingsByPharmacy;
    } else if (key == kCounters()) {
        if (!opCounters_)
            opCounters_ = counters;
    } else if (!key.isEmpty()) {
        opKeys_.insert(key);
    }
}

void StoreCore::endOperation(bool failed)
{
    if (failed) {
        rollbackOperation();
        return;
    }
    if (opWriteFailed_) {
        rollbackOperation();
        throw AccError(saveFailedMessage());
    }
    if (std::exchange(opBegun_, false)) {
        try {
            persistence->commitOperation();
        } catch (const std::exception &e) {
            qWarning().noquote() << "an operation could not be saved and was undone:" << e.what();
            rollbackOperation();
            throw AccError(saveFailedMessage());
        }
    }
    opKeys_.clear();
    opStages_.clear();
    opSettings_.reset();
    opCounters_.reset();
    self().opMarks_.clear();
    self().opSingletons_.clear();
    BooksChange change = std::exchange(opChange_, BooksChange());
    if (std::exchange(opUpload_, false))
        self().requestUpload();
    if (self().onCommitted && !change.isEmpty()) {
        try {
            self().onCommitted(change);
        } catch (const std::exception &e) {
            qWarning().noquote() << "a listener of committed changes failed:" << e.what();
        }
    }
    // The ids of a collection replaced by a download take a while to free:
    // not on the interface thread.
    qsizetype named = 0;
    for (const BooksChange::Ids &ids : std::as_const(change.collections))
        named += ids.changed.size() + ids.removed.size();
    if (named >= kIdsFreedAside) {
        auto release = [c = std::move(change)]() mutable { c = BooksChange(); };
        async::offThread(std::move(release));
    }
}

void StoreCore::rollbackOperation()
{
    if (std::exchange(opBegun_, false)) {
        try {
            persistence->rollbackOperation();
        } catch (const std::exception &e) {
            qWarning().noquote() << "rollback:" << e.what();
        }
    }
    // Rows written ahead that the operation would have committed: their
    // parts would otherwise wait for the next start to be dropped.
    for (const qint64 stage : std::exchange(opStages_, {}))
        if (persistence)
            persistence->dropStaged(stage);
    // The books return to what the database holds: what it held before the
    // operation, since every earlier operation was committed.
    for (const QString &key : std::as_const(opKeys_)) {
        if (std::optional<List> stored = persistence ? persistence->storedList(key) : std::nullopt) {
            AccPersistence *const keep = std::exchange(persistence, nullptr);
            accLoadLocal(key, AccountingDB::withNormalisedPids(*stored));
            persistence = keep;
        } else {
            qWarning().noquote() << "the books of" << key << "could not be put back after a failed operation";
        }
    }
    if (opSettings_)
        settingsByPharmacy = *opSettings_;
    if (opCounters_)
        counters = *opCounters_;
    for (auto k = self().opMarks_.cbegin(); k != self().opMarks_.cend(); ++k) {
        for (auto m = k->cbegin(); m != k->cend(); ++m) {
            if (*m)
                self().marks_[k.key()].insert(m.key(), **m);
            else if (auto it = self().marks_.find(k.key()); it != self().marks_.end())
                it->remove(m.key());
        }
    }
    for (auto it = self().opSingletons_.cbegin(); it != self().opSingletons_.cend(); ++it) {
        if (it->pid.isNull())
            self().singletonBaselines_.remove(it.key());
        else
            self().singletonBaselines_.insert(it.key(), *it);
    }
    opKeys_.clear();
    opSettings_.reset();
    opCounters_.reset();
    self().opMarks_.clear();
    self().opSingletons_.clear();
    opChange_ = BooksChange();
    opUpload_ = false;
    opWriteFailed_ = false;
}

// ---- marks ---------------------------------------------------------------------------------

AccountingDB::MarkState *StoreSync::markFor(const QString &key, const QString &id)
{
    const auto k = marks_.find(key);
    if (k == marks_.end())
        return nullptr;
    const auto m = k->find(id);
    return m == k->end() ? nullptr : &*m;
}

std::optional<UploadMark> StoreSync::uploadMarkOf(const QString &key, const QString &id) const
{
    const auto k = marks_.constFind(key);
    if (k == marks_.cend())
        return std::nullopt;
    const auto m = k->constFind(id);
    return m == k->cend() ? std::nullopt : std::optional<UploadMark>(m->mark);
}

std::optional<AccountingDB::Record> StoreSync::ownRecordById(const QString &key, const QString &idText) const
{
    std::optional<Record> found = findById(key, Value(idText));
    if (!found) {
        bool numeric = false;
        const qint64 n = idText.toLongLong(&numeric);
        if (numeric)
            found = findById(key, Value(n));
    }
    if (found && pidText(found->value(kPharmacyId)) != pidText(pharmacyId))
        return std::nullopt;
    return found;
}

bool StoreSync::hasUnsyncedChanges(const QString &key) const
{
    const QString pt = pidText(pharmacyId);
    const auto k = marks_.constFind(key);
    if (k == marks_.cend())
        return false;
    return std::any_of(k->cbegin(), k->cend(), [&pt](const MarkState &m) { return m.mark.pid == pt; });
}

void StoreSync::putMark(const QString &key, const QString &id, const MarkState &state)
{
    Operation op(self());
    beginWrite(QString());
    const MarkState *was = markFor(key, id);
    const qint64 replacedMade = was ? was->mark.made : 0;
    auto &undo = opMarks_[key];
    if (!undo.contains(id))
        undo.insert(id, was ? std::optional<MarkState>(*was) : std::nullopt);
    MarkState &stored = marks_[key][id];
    // The marks held are the rows stored: a mark written again as it is
    // (a record changed again before its upload) has its row already.
    const bool rowAsIs = was && sameRow(stored.mark, state.mark, key, id);
    stored = state;
    stored.mark.key = key;
    stored.mark.id = id;
    if (persistence && !rowAsIs)
        persist([this, &stored, replacedMade] { persistence->markWritten(stored.mark, replacedMade); });
}

void StoreSync::clearMark(const QString &key, const QString &id)
{
    const MarkState *was = markFor(key, id);
    if (!was)
        return;
    Operation op(self());
    beginWrite(QString());
    auto &undo = opMarks_[key];
    if (!undo.contains(id))
        undo.insert(id, *was);
    const UploadMark cleared = was->mark;
    marks_[key].remove(id);
    if (persistence)
        persist([this, &cleared] { persistence->markCleared(cleared); });
}

bool StoreSync::wantsPrevious(const QString &key, const QString &id) const
{
    if (!deltaEntityOf(key) || pharmacyId.isNull() || pharmacyId.isUndefined())
        return false;
    const auto k = marks_.constFind(key);
    return k == marks_.cend() || !k->contains(id);
}

void StoreSync::markChanges(const CollectionChange &change)
{
    if (!deltaEntityOf(change.key) || pharmacyId.isNull() || pharmacyId.isUndefined())
        return;
    const QString &key = change.key;
    const QString pt = pidText(pharmacyId);
    const auto previousJson = [&](const QString &id) -> std::optional<QByteArray> {
        const auto it = change.previous.constFind(id);
        if (it == change.previous.cend() || pidText(it->value(kPharmacyId)) != pt)
            return std::nullopt;
        return syncJson(*it);
    };

    for (qsizetype i = 0; i < change.changedIds.size(); ++i) {
        const QString &id = change.changedIds.at(i);
        const Record record = i < change.changedRecords.size() ? change.changedRecords.at(i).toMap() : Record();
        if (pidText(record.value(kPharmacyId)) != pt)
            continue;
        const MarkState *was = markFor(key, id);
        MarkState next = was ? *was : MarkState{UploadMark{key, id, pt, previousJson(id), false, false, ++markSeq_}, {}};
        next.mark.pid = pt;
        next.mark.deleted = false;
        next.mark.held = false;
        next.queuedItem.clear();
        putMark(key, id, next);
        opUpload_ = true;
    }

    const QSet<QString> trimmed(change.trimmedIds.cbegin(), change.trimmedIds.cend());
    const Collection *c = collectionFor(key);
    for (const QString &id : change.removedIds) {
        if (trimmed.contains(id) || (c && c->byId.contains(id)))
            continue;
        const MarkState *was = markFor(key, id);
        if (was && was->mark.pid != pt)
            continue;
        if (!was) {
            const auto prev = change.previous.constFind(id);
            if (prev == change.previous.cend() || pidText(prev->value(kPharmacyId)) != pt)
                continue;
        }
        // Never seen by the server and not on its way: nothing to delete there.
        if (was && !was->mark.base && was->queuedItem.isEmpty() && !was->mark.deleted) {
            clearMark(key, id);
            continue;
        }
        MarkState next = was ? *was : MarkState{UploadMark{key, id, pt, previousJson(id), true, false, ++markSeq_}, {}};
        next.mark.deleted = true;
        next.mark.held = false;
        next.mark.made = ++markSeq_;
        next.queuedItem.clear();
        putMark(key, id, next);
        opUpload_ = true;
    }
}

void StoreSync::markSingleton(const QString &entity, const QByteArray &json)
{
    const QString key = entity == kSettingsEntity ? kSettings() : kCounters();
    const QString pt = pidText(pharmacyId);
    const MarkState *was = markFor(key, kDefaultId);
    if (was && was->mark.pid != pt)
        clearMark(key, kDefaultId); // another pharmacy's, from before a switch
    was = markFor(key, kDefaultId);
    const auto sb = singletonBaselines_.constFind(entity);
    const std::optional<QByteArray> acknowledged =
        was ? was->mark.base
            : (sb != singletonBaselines_.cend() && sb->pid == pt ? std::optional<QByteArray>(sb->json) : std::nullopt);
    if (acknowledged && *acknowledged == json) {
        if (was && was->queuedItem.isEmpty())
            clearMark(key, kDefaultId);
        return;
    }
    MarkState next = was ? *was : MarkState{UploadMark{key, kDefaultId, pt, acknowledged, false, false, ++markSeq_}, {}};
    next.mark.held = false;
    next.queuedItem.clear();
    putMark(key, kDefaultId, next);
    if (opDepth_ > 0)
        opUpload_ = true;
    else
        requestUpload();
}

void StoreCore::syncSingletonToServer(const QString &entity, const Record &map)
{
    if (pharmacyId.isNull() || pharmacyId.isUndefined() || !persistence)
        return;
    self().markSingleton(entity, syncJson(withDefaultId(cloneRecord(map))));
}

AccountingDB::Record StoreSync::singletonRecord(const QString &entity) const
{
    const QString pt = pidText(pharmacyId);
    if (entity == kSettingsEntity) {
        const Value mine = settingsByPharmacy.value(pt);
        return withDefaultId(mine.isMap() ? cloneRecord(mine.toMap()) : Record());
    }
    const QString prefix = pt + u'_';
    Record mine;
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        if (it.key().isString() && it.key().toString().startsWith(prefix))
            mine.insert(it.key(), it.value());
    return withDefaultId(mine);
}

StoreSync::FiledMarks StoreSync::markTableOf(const QList<UploadMark> &marks)
{
    const FiledMarks filed = std::make_shared<std::pair<MarkTable, qint64>>(MarkTable(), 0);
    std::pair<MarkTable, qint64> &out = *filed;
    // Each key's table sized once: growing it step by step would copy it
    // into new memory at each step. The marks of a key come in runs (a day
    // offline writes a sale's collections in turn): the key's table is
    // looked up once per run.
    QHash<QString, qsizetype> counts;
    for (const UploadMark &m : marks)
        ++counts[m.key];
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.first[it.key()].reserve(it.value());
    QHash<QString, MarkState> *table = nullptr;
    const QString *tableKey = nullptr;
    for (const UploadMark &m : marks) {
        if (!tableKey || *tableKey != m.key) {
            table = &out.first[m.key];
            tableKey = &m.key;
        }
        table->insert(m.id, MarkState{m, {}});
        out.second = std::max(out.second, m.made);
    }
    return filed;
}

void StoreSync::readUploadMarksAhead()
{
    marksAhead_.reset();
    if (!persistence)
        return;
    // Filed on the thread that read them.
    marksAhead_ = persistence->storedMarksAside().then(&StoreSync::markTableOf);
}

void StoreSync::loadUploadMarks()
{
    marks_.clear();
    markSeq_ = 0;
    std::optional<QFuture<FiledMarks>> ahead = std::exchange(marksAhead_, std::nullopt);
    if (!persistence)
        return;
    FiledMarks read;
    try {
        read = ahead ? ahead->result() : markTableOf(persistence->storedMarks());
    } catch (const std::exception &e) {
        // Read aside and failed there: the interface thread reads them.
        qWarning().noquote() << "upload marks could not be read aside:" << e.what();
        read = markTableOf(persistence->storedMarks());
    }
    marks_ = std::move(read->first);
    markSeq_ = read->second;
}

// ---- upload passes -----------------------------------------------------------------------

QCoro::Task<> StoreSync::uploadWhenWhole()
{
    const QPointer<QObject> alive(life_.get());
    try {
        QCoro::Task<> ready = booksReady();
        co_await ready;
    } catch (const AccError &) {
        // Unread books send nothing: their marks wait for the next start.
        co_return;
    }
    if (alive)
        requestUpload();
}

void StoreSync::requestUpload()
{
    // The persistence outlives books of a test or a restart: a pass still
    // queued when these books end is dropped.
    if (persistence)
        persistence->requestUpload([this, alive = QPointer<QObject>(life_.get())] {
            if (alive)
                uploadNow();
        });
}

void StoreSync::uploadNow()
{
    if (booksLoading()) {
        // A pass sends records of the books: it is asked for again once
        // they are whole.
        async::detach(uploadWhenWhole());
        return;
    }
    if (pharmacyId.isNull() || pharmacyId.isUndefined() || !remoteEnabled || !persistence)
        return;
    const QString pt = pidText(pharmacyId);
    const std::optional<QSet<QString>> live = persistence->queuedItemIds();
    // One batch of an entity at a time: while one waits in the outbox, the
    // entity's newer changes wait as marks (on the disk with the books) and
    // go out together once it is answered. A day offline so queues a batch
    // per entity rather than one per operation, and a pass skips a waiting
    // entity without looking at its marks, whatever their number.
    const std::optional<QSet<QString>> queuedEntities = persistence->queuedDeltaEntities(pt);
    // Keys in the order of their oldest waiting mark.
    QList<std::pair<qint64, QString>> order;
    for (auto k = marks_.cbegin(); k != marks_.cend(); ++k) {
        const std::optional<QString> entity =
            isSingletonKey(k.key()) ? std::optional<QString>(entityOfSingletonKey(k.key())) : deltaEntityOf(k.key());
        if (!entity || (queuedEntities && queuedEntities->contains(*entity)))
            continue;
        marksVisited_ += k->size();
        qint64 oldest = -1;
        for (const MarkState &m : *k) {
            const bool waiting = m.mark.pid == pt && !m.mark.held &&
                                 (m.queuedItem.isEmpty() || (live && !live->contains(m.queuedItem)));
            if (waiting && (oldest < 0 || m.mark.made < oldest))
                oldest = m.mark.made;
        }
        if (oldest >= 0)
            order.append({oldest, k.key()});
    }
    std::sort(order.begin(), order.end());
    Operation op(self());
    for (const auto &[made, key] : std::as_const(order)) {
        if (isSingletonKey(key))
            uploadSingleton(entityOfSingletonKey(key), live);
        else if (const std::optional<QString> entity = deltaEntityOf(key))
            uploadKey(key, *entity, live);
    }
}

void StoreSync::uploadKey(const QString &key, const QString &entity, const std::optional<QSet<QString>> &live)
{
    const QString pt = pidText(pharmacyId);
    const Collection *c = collectionFor(key);
    QList<std::pair<qint64, SyncUpsert>> upserts; // by place in the collection
    QList<std::pair<qint64, QString>> deletes;    // by the order of the deletions
    QStringList stale;
    QList<std::pair<QString, QString>> ties; // record id -> queued item that will bring the server to it
    const auto k = marks_.constFind(key);
    if (k == marks_.cend())
        return;
    const auto waiting = [&](const MarkState &s) {
        return s.mark.pid == pt && !s.mark.held && (s.queuedItem.isEmpty() || (live && !live->contains(s.queuedItem)));
    };
    // The waiting marks in the order they go: records by their place in the
    // collection, deletions by when they were made. A pass sends at most one
    // batch of each, so its work is bounded whatever the backlog; the rest
    // goes once that batch is answered (the entity waits meanwhile).
    QList<std::pair<qint64, QString>> toSend;
    marksVisited_ += k->size();
    for (auto m = k->cbegin(); m != k->cend(); ++m) {
        if (!waiting(*m))
            continue;
        if (m->mark.deleted)
            deletes.append({m->mark.made, m.key()});
        else
            toSend.append({c ? c->byId.value(m.key()).seq : 0, m.key()});
    }
    std::stable_sort(toSend.begin(), toSend.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::sort(deletes.begin(), deletes.end());
    if (toSend.size() > AccPersistence::kBatchSize)
        toSend.resize(AccPersistence::kBatchSize);
    if (deletes.size() > AccPersistence::kBatchSize)
        deletes.resize(AccPersistence::kBatchSize);

    // What queued batches still carry of the waiting records, oldest first.
    // The server will hold the last of those versions before this upload
    // reaches it, so that version is the upload's base: against the
    // acknowledged one, a field changed and changed back would look
    // untouched, and the server's merge would keep the queued value.
    QHash<QString, QList<QueuedVersion>> queued;
    if (!toSend.isEmpty()) {
        QSet<QString> ids;
        for (const auto &[place, id] : std::as_const(toSend))
            ids.insert(id);
        if (const auto batches = persistence->queuedBatches(pt))
            for (const auto &[batchEntity, batch] : *batches)
                if (batchEntity == entity)
                    for (const SyncUpsert &u : batch.upserts)
                        if (const QString id = idTextOf(u.record); ids.contains(id))
                            queued[id].append(QueuedVersion{batch.itemId, u});
    }
    for (const auto &[place, id] : std::as_const(toSend)) {
        const MarkState &s = *k->constFind(id);
        const std::optional<Record> record = ownRecordById(key, id);
        if (!record) {
            stale.append(id); // cut by a cap or replaced by server data: nothing to send
            continue;
        }
        const QByteArray json = syncJsonOf(key, *record);
        const auto carried = queued.constFind(id);
        const QueuedVersion *pending = carried == queued.cend() ? nullptr : pendingVersion(*carried, s.mark.base, id);
        if (pending) {
            Record then = pending->upsert.record;
            then.insert(kId, record->value(kId)); // compared in the stored form
            if (syncJson(then) == json) {
                // On its way already: that batch's answer settles the mark.
                ties.append({id, pending->itemId});
                continue;
            }
        } else if (s.mark.base && *s.mark.base == json) {
            // Back to what the server acknowledged. A batch answered before
            // but still queued is answered again first; the next pass then
            // finds nothing carrying the record.
            if (carried == queued.cend())
                stale.append(id);
            continue;
        }
        Record sent = *record;
        sent.insert(kId, id);
        const Value base = pending ? Value(pending->upsert.record)
                                   : s.mark.base ? decodeJson(*s.mark.base) : Value(nullptr);
        upserts.append({place, SyncUpsert{sent, base, json}});
    }
    for (const auto &[id, itemId] : std::as_const(ties))
        if (MarkState *m = markFor(key, id))
            m->queuedItem = itemId;
    for (const QString &id : std::as_const(stale))
        clearMark(key, id);
    if (upserts.isEmpty() && deletes.isEmpty())
        return;
    QList<SyncUpsert> ups;
    for (const auto &u : std::as_const(upserts))
        ups.append(u.second);
    QStringList dels;
    for (const auto &d : std::as_const(deletes))
        dels.append(d.second);

    const AccPersistence::SendResult result = persistence->sendDelta(entity, ups, dels, doneFor(key), rejectedFor(key));
    for (const AccPersistence::QueuedBatch &batch : result.queued) {
        for (const SyncUpsert &u : batch.upserts)
            if (MarkState *m = markFor(key, idTextOf(u.record)))
                m->queuedItem = batch.itemId;
        for (const QString &id : batch.deletes)
            if (MarkState *m = markFor(key, id))
                m->queuedItem = batch.itemId;
    }
    if (!result.all)
        reportUnsent(key, kUnsentText, /*resync=*/false);
}

void StoreSync::uploadSingleton(const QString &entity, const std::optional<QSet<QString>> &live)
{
    const QString key = entity == kSettingsEntity ? kSettings() : kCounters();
    MarkState *m = markFor(key, kDefaultId);
    if (!m || m->mark.held || (!m->queuedItem.isEmpty() && (!live || live->contains(m->queuedItem))))
        return;
    const Record record = singletonRecord(entity);
    const QByteArray json = syncJson(record);
    // As for the records of a collection: the last queued version is the
    // base, and a version back at it is on its way already.
    QList<QueuedVersion> carried;
    if (const auto batches = persistence->queuedBatches(pidText(pharmacyId)))
        for (const auto &[batchEntity, batch] : *batches)
            if (batchEntity == entity)
                for (const SyncUpsert &u : batch.upserts)
                    carried.append(QueuedVersion{batch.itemId, u});
    const QueuedVersion *pending = pendingVersion(carried, m->mark.base, kDefaultId);
    if (pending) {
        if (syncJson(pending->upsert.record) == json) {
            m->queuedItem = pending->itemId;
            return;
        }
    } else if (m->mark.base && *m->mark.base == json) {
        if (carried.isEmpty())
            clearMark(key, kDefaultId);
        return;
    }
    const Value base = pending ? Value(pending->upsert.record)
                               : m->mark.base ? decodeJson(*m->mark.base) : Value(nullptr);
    const AccPersistence::SendResult result =
        persistence->sendDelta(entity, {SyncUpsert{record, base, json}}, {}, doneFor(key), rejectedFor(key));
    if (MarkState *again = markFor(key, kDefaultId); again && !result.queued.isEmpty())
        again->queuedItem = result.queued.first().itemId;
    if (!result.all)
        reportUnsent(key, kUnsentText, /*resync=*/false);
}

void StoreSync::reportUnsent(const QString &key, const QString &message, bool resync)
{
    if (resync)
        lastLocalWriteMs.insert(key, 0); // the fresh download must not be held back for this key
    if (onSyncRejected)
        onSyncRejected(message);
    if (resync && onResyncNeeded)
        onResyncNeeded();
}

// ---- answers -------------------------------------------------------------------------------

AccPersistence::DeltaDone StoreSync::doneFor(const QString &key)
{
    const Value pid = pharmacyId;
    // An answer that comes after these books ended is theirs, not the next
    // books': the marks it clears stay on the disk and go out again.
    return [this, key, pid, alive = QPointer<QObject>(life_.get())](const AccPersistence::QueuedBatch &batch,
                                                                     const QList<Record> &merged,
                                                                     std::optional<qint64> reach) {
        if (!alive)
            return;
        try {
            acknowledge(key, pid, batch, merged, reach);
        } catch (const std::exception &e) {
            // The marks stay; the records go out again with the next pass.
            qWarning().noquote() << "an acknowledged upload of" << key << "could not be recorded:" << e.what();
        }
    };
}

AccPersistence::DeltaRejected StoreSync::rejectedFor(const QString &key)
{
    return [this, key, alive = QPointer<QObject>(life_.get())](const AccPersistence::QueuedBatch &batch,
                                                                const QString &message, int status) {
        if (!alive)
            return;
        try {
            refuse(key, batch, message, status);
        } catch (const std::exception &e) {
            qWarning().noquote() << "a refused upload of" << key << "could not be recorded:" << e.what();
        }
    };
}

void StoreSync::acknowledge(const QString &key, const Value &pid, const AccPersistence::QueuedBatch &batch,
                               const QList<Record> &merged, std::optional<qint64> reach)
{
    const QString pt = pidText(pid);
    if (pidText(pharmacyId) != pt)
        return; // rebound meanwhile; that pharmacy's marks go out again when it is bound
    noteTaken(key, batch);
    // How far the server's log had come with them. An answer from behind
    // what these books saw of it comes from a server gone back to an older
    // copy of itself: what it merged into its older forms is not taken, and
    // a full download meets it (what it holds then waits for the user). The
    // books keep that it went back, so that the download meets it even when
    // later writes have taken its log past where it stood.
    const std::optional<qint64> seen = serverReach();
    const bool newlyBehind = reach && seen && *reach < *seen && !serverBehind(pt);
    const bool wentBack = newlyBehind || serverBehind(pt);
    const auto resync = qScopeGuard([this, newlyBehind] {
        if (newlyBehind && onResyncNeeded)
            onResyncNeeded();
    });
    Operation op(self());
    // The collection's changes that waited behind this batch go out now.
    opUpload_ = true;
    if (newlyBehind)
        markServerBehind(pt);
    else if (reach && !wentBack)
        raiseServerReach(pt, *reach, /*keep=*/true);

    if (isSingletonKey(key)) {
        const QString entity = entityOfSingletonKey(key);
        const QByteArray sent = batch.upserts.isEmpty() ? QByteArray() : syncJson(batch.upserts.first().record);
        if (!opSingletons_.contains(entity))
            opSingletons_.insert(entity, singletonBaselines_.value(entity));
        singletonBaselines_.insert(entity, SingletonBaseline{pt, sent});
        if (const MarkState *m = markFor(key, kDefaultId)) {
            if (m->queuedItem == batch.itemId && syncJson(singletonRecord(entity)) == sent) {
                clearMark(key, kDefaultId);
            } else {
                MarkState next = *m;
                next.mark.base = sent;
                putMark(key, kDefaultId, next);
                opUpload_ = true; // a mark no batch carries now goes out or settles
            }
        }
        if (key == kCounters() && !merged.isEmpty()) {
            if (const std::optional<QString> refusal = checkCounters(merged.first()))
                reportRefusals({*refusal});
            else
                self().mergeCountersLocally(merged.first());
        }
        return;
    }

    QHash<QString, QByteArray> sentJson;
    QHash<QString, Record> sentRecord;
    for (const SyncUpsert &u : batch.upserts) {
        const QString id = idTextOf(u.record);
        sentJson.insert(id, u.json);
        sentRecord.insert(id, u.record);
        const MarkState *m = markFor(key, id);
        if (!m)
            continue;
        const std::optional<Record> local = ownRecordById(key, id);
        if (m->queuedItem == batch.itemId && local && syncJsonOf(key, *local) == u.json) {
            clearMark(key, id);
        } else if (versionText(u.base, id) == versionText(m->mark.base, id)) {
            // Changed again since: the server now has the sent version, which
            // is the base of the newer edit.
            MarkState next = *m;
            next.mark.base = u.json;
            putMark(key, id, next);
            opUpload_ = true; // the newer version goes out against it
        } else {
            // Sent against an older version than the mark's: this answer was
            // recorded once already (the process ended before the item left
            // the queue) and the server did not apply the batch again. The
            // mark keeps its base; the next pass no longer finds the batch.
            opUpload_ = true;
        }
    }
    QStringList removalsTaken;
    for (const QString &id : batch.deletes) {
        const MarkState *m = markFor(key, id);
        if (m && m->mark.deleted && m->queuedItem == batch.itemId) {
            clearMark(key, id);
            removalsTaken.append(id);
        }
    }
    if (!removalsTaken.isEmpty() && persistence)
        persist([&] { persistence->removalsTaken(key, removalsTaken, pt); });

    // The server's merged versions replace records that are still as sent.
    QStringList refusals;
    QList<Record> replacements;
    for (const Record &m : merged) {
        const QString id = idTextOf(m);
        const auto was = sentJson.constFind(id);
        // A record held for the user's answer about a server gone back to
        // an older copy keeps the books' form: the server merged the upload
        // into its older one.
        if (wentBack || was == sentJson.cend() || markFor(key, id) || heldForAnswer(key, id))
            continue;
        const std::optional<Record> local = ownRecordById(key, id);
        if (!local || syncJsonOf(key, *local) != *was)
            continue;
        if (const std::optional<QString> reason =
                ServerRecordCheck::mergedRefusalOf(key, pid, sentRecord.value(id), m)) {
            refusals.append(refusalText(key, id, *reason));
            continue;
        }
        Record replacement = stripSecrets(key, cloneRecord(m));
        replacement.insert(kId, local->value(kId));
        // The answer mostly gives back what was sent: nothing to write then.
        if (replacement != *local)
            replacements.append(replacement);
    }
    // Record by record, at the cost of the answer rather than of the books.
    if (!replacements.isEmpty()) {
        Operation op(self());
        ServerWrites server(self());
        for (const Record &r : std::as_const(replacements))
            accReplace(key, r);
    }
    reportRefusals(refusals);
}

void StoreSync::refuse(const QString &key, const AccPersistence::QueuedBatch &batch, const QString &message,
                          int status)
{
    QStringList documents;
    {
        Operation op(self());
        opUpload_ = true; // what waited behind the batch goes out
        const auto hold = [&](const QString &id) {
            const MarkState *m = markFor(key, id);
            if (!m || m->queuedItem != batch.itemId)
                return;
            MarkState next = *m;
            next.mark.held = true;
            next.queuedItem.clear();
            putMark(key, id, next);
            const std::optional<Record> local = isSingletonKey(key) ? std::nullopt : ownRecordById(key, id);
            documents.append(local ? AccountingDB::refOf(*local) : id);
        };
        for (const SyncUpsert &u : batch.upserts)
            hold(idTextOf(u.record));
        for (const QString &id : batch.deletes)
            hold(id);
    }
    QString text = message;
    if (!documents.isEmpty())
        text += QStringLiteral("\nلم يقبل الخادم: ") + documents.join(QStringLiteral("، "));
    Q_UNUSED(status);
    reportUnsent(key, text, /*resync=*/true);
}

// ---- start-up --------------------------------------------------------------------------------

void StoreSync::reconnectQueuedUploads()
{
    if (pharmacyId.isNull() || pharmacyId.isUndefined() || !persistence)
        return;
    const QString pt = pidText(pharmacyId);
    const auto batches = persistence->queuedBatches(pt);
    if (!batches)
        return;
    QHash<QString, QString> keyOfEntity;
    for (const auto &[key, entity] : accEntities())
        keyOfEntity.insert(entity, key);
    keyOfEntity.insert(kSettingsEntity, kSettings());
    keyOfEntity.insert(kCountersEntity, kCounters());

    // The server ends with the last queued version of a record: a mark is
    // tied only to that batch. Tied to an earlier one that happens to equal
    // the local record, its answer would clear the mark while later batches
    // still overwrite the server with other versions. Nor to a batch whose
    // answer was recorded before the process ended: the server does not
    // apply it again.
    QHash<QString, QList<QueuedVersion>> versionsOf; // entity + '\n' + id
    for (const auto &[entity, batch] : *batches)
        for (const SyncUpsert &u : batch.upserts)
            versionsOf[entity + u'\n' + idTextOf(u.record)].append(QueuedVersion{batch.itemId, u});

    for (auto [entity, batch] : *batches) {
        const QString key = keyOfEntity.value(entity);
        if (key.isEmpty())
            continue;
        for (SyncUpsert &u : batch.upserts) {
            const QString id = idTextOf(u.record);
            if (isSingletonKey(key)) {
                u.json = syncJson(u.record);
                MarkState *m = markFor(key, kDefaultId);
                if (m && m->queuedItem.isEmpty() && syncJson(singletonRecord(entity)) == u.json) {
                    const QueuedVersion *pending =
                        pendingVersion(versionsOf.value(entity + u'\n' + id), m->mark.base, kDefaultId);
                    if (pending && pending->itemId == batch.itemId)
                        m->queuedItem = batch.itemId;
                }
                continue;
            }
            const std::optional<Record> local = ownRecordById(key, id);
            Record sent = u.record;
            if (local)
                sent.insert(kId, local->value(kId)); // compared in the stored form
            u.json = syncJson(sent);
            MarkState *m = markFor(key, id);
            if (m && !m->mark.deleted && m->queuedItem.isEmpty() && local && syncJsonOf(key, *local) == u.json) {
                const QueuedVersion *pending =
                    pendingVersion(versionsOf.value(entity + u'\n' + id), m->mark.base, id);
                if (pending && pending->itemId == batch.itemId)
                    m->queuedItem = batch.itemId;
            }
        }
        for (const QString &id : std::as_const(batch.deletes)) {
            MarkState *m = markFor(key, id);
            if (m && m->mark.deleted && m->queuedItem.isEmpty())
                m->queuedItem = batch.itemId;
        }
        persistence->reconnect(batch, doneFor(key), rejectedFor(key));
    }
    requestUpload();
}

// ---- checks of server records ------------------------------------------------------------

QString StoreSync::refusalText(const QString &key, const QString &id, const QString &reason)
{
    return QStringLiteral("رُفض سجل من الخادم (%1، %2): %3")
        .arg(accEntityOf(key), id.isEmpty() ? QStringLiteral("بلا معرّف") : id, reason);
}

std::optional<QString> StoreSync::checkIncoming(const QString &key, const QString &pid, const Record &record) const
{
    if (const std::optional<QString> reason = ServerRecordCheck::refusalOf(key, Value(pid), record))
        return refusalText(key, idTextOf(record), *reason);
    return std::nullopt;
}

std::optional<QString> StoreSync::checkCounters(const Record &incoming) const
{
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        const QString name = it.key().isString() ? it.key().toString() : js::jsStr(it.key());
        if (name == kId)
            continue;
        const Value v = it.value();
        if (!(v.isInteger() || (v.isDouble() && std::isfinite(v.toDouble()))))
            return refusalText(kCounters(), name, QStringLiteral("قيمة العدّاد ليست رقماً صالحاً"));
    }
    return std::nullopt;
}

void StoreSync::reportRefusals(const QStringList &refusals)
{
    if (refusals.isEmpty())
        return;
    for (const QString &r : refusals)
        qWarning().noquote() << r;
    if (onSyncRejected)
        onSyncRejected(refusals.join(u'\n'));
}

} // namespace vamlor::acc
