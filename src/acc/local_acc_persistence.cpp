#include "acc/local_acc_persistence.h"

#include "acc/accounting_db.h"
#include "core/api/api_client.h"
#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "core/auth/pharmacy_auth.h"
#include "core/db/local_db.h"
#include "core/db/pending_writes.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"
#include "core/sync/sync_engine.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

namespace vamlor::acc {
namespace {

Q_LOGGING_CATEGORY(lcAccSync, "vamlor.sync")

const QString kDataPath = QStringLiteral("/pharmacy-data/");

// Records a download set aside are rows of their own entity, each holding
// the record whole: they stay with the books (a pharmacy purge takes them
// too) and never load into a collection.
const QString kSetAsideEntity = QStringLiteral("set_aside");

// The row of a collection's record in such an entity of its own.
QString entityRowId(const QString &key, const QString &recordId)
{
    return acc::accEntityOf(key) + u'/' + recordId;
}

// How far the server's change log had come, by pharmacy, in the cache table.
const QString kServerReachKey = QStringLiteral("zr_acc_server_reach");

// Records whose removal the server took: a row each (key, record id,
// pharmacy), which a pharmacy purge takes too.
const QString kRemovedEntity = QStringLiteral("removals_taken");

// Upserts in slices of 400 (at least one batch); the first carries up to 400
// deletes, the rest follow as delete-only batches after all upsert batches.
QList<AccPersistence::QueuedBatch> cutIntoBatches(const QList<AccPersistence::SyncUpsert> &upserts,
                                                  const QStringList &deletes)
{
    constexpr int n = LocalAccPersistence::kBatchSize;
    QList<AccPersistence::QueuedBatch> batches;
    for (qsizetype i = 0; i < upserts.size() || i == 0; i += n)
        batches.append(AccPersistence::QueuedBatch{{}, upserts.mid(i, n), {}});
    batches.first().deletes = deletes.mid(0, n);
    for (qsizetype i = n; i < deletes.size(); i += n)
        batches.append(AccPersistence::QueuedBatch{{}, {}, deletes.mid(i, n)});
    return batches;
}

js::Record bodyOf(const AccPersistence::QueuedBatch &batch)
{
    js::List upserts;
    for (const AccPersistence::SyncUpsert &u : batch.upserts) {
        js::Record item;
        item.insert(QLatin1StringView("record"), u.record);
        item.insert(QLatin1StringView("base"), u.base.isUndefined() ? js::Value(nullptr) : u.base);
        upserts.append(item);
    }
    js::List deletes;
    for (const QString &id : batch.deletes)
        deletes.append(id);
    js::Record body;
    body.insert(QLatin1StringView("upserts"), upserts);
    body.insert(QLatin1StringView("deletes"), deletes);
    return body;
}

// How far the server's change log had come with the answer, when it says.
std::optional<qint64> reachOf(const js::Value &response)
{
    const js::Value cursor = response.isMap() ? js::jget(response, QLatin1StringView("cursor")) : js::Value();
    if (!(cursor.isInteger() || (cursor.isDouble() && std::isfinite(cursor.toDouble()))))
        return std::nullopt;
    return js::pi(cursor);
}

QList<js::Record> mergedRecordsOf(const js::Value &response)
{
    QList<js::Record> out;
    if (!response.isMap())
        return out;
    const js::Value records = js::jget(response, QLatin1StringView("records"));
    if (!records.isArray())
        return out;
    for (const js::Value &r : records.toArray())
        out.append(r.isMap() ? r.toMap() : js::Record());
    return out;
}

// The batch an outbox item carries; none for an item that is no delta.
std::optional<AccPersistence::QueuedBatch> batchOfItem(const js::Record &item)
{
    const js::Value bodyValue = item.value(QLatin1StringView("body"));
    js::Value body = bodyValue;
    if (bodyValue.isString()) {
        const js::JsonParseResult parsed = js::parseJson(bodyValue.toString().toUtf8());
        if (!parsed.ok())
            return std::nullopt;
        body = parsed.value;
    }
    if (!body.isMap())
        return std::nullopt;
    AccPersistence::QueuedBatch batch;
    batch.itemId = js::jsStr(item.value(QLatin1StringView("id")));
    for (const js::Value &u : body.toMap().value(QLatin1StringView("upserts")).toArray()) {
        const js::Record up = u.toMap();
        const js::Value record = up.value(QLatin1StringView("record"));
        if (!record.isMap())
            continue;
        batch.upserts.append(AccPersistence::SyncUpsert{record.toMap(), up.value(QLatin1StringView("base")), {}});
    }
    for (const js::Value &d : body.toMap().value(QLatin1StringView("deletes")).toArray())
        batch.deletes.append(js::jsStr(d));
    return batch;
}

sync::SyncEngine::OnDone doneOf(const AccPersistence::QueuedBatch &batch, AccPersistence::DeltaDone onDone)
{
    return [batch, onDone](const js::Value &response) {
        if (!onDone)
            return;
        // What the answer changes in the books is committed without waiting
        // for the disk: the batch leaves the outbox only once the database's
        // log is on the disk (Outbox::remove), so a crash before then sends
        // it again under its key and the server's answer is recorded anew.
        db::LocalDb &db = db::LocalDb::instance();
        db.setNextOperationWaitsForDisk(false);
        const auto waitAgain = qScopeGuard([&db] { db.setNextOperationWaitsForDisk(true); });
        onDone(batch, mergedRecordsOf(response), reachOf(response));
    };
}

sync::SyncEngine::OnRejected rejectedOf(const AccPersistence::QueuedBatch &batch,
                                        AccPersistence::DeltaRejected onRejected)
{
    // Every refusal that reaches us dropped the batch for good, so every one
    // is reported: the caller must not believe the server has it.
    return [batch, onRejected](const api::ApiException &error) {
        if (onRejected)
            onRejected(batch, error.message(), error.statusCode().value_or(0));
    };
}

} // namespace

void LocalAccPersistence::listWritten(const CollectionChange &change)
{
    db::LocalDb &db = db::LocalDb::instance();
    const QString entity = acc::accEntityOf(change.key);
    const bool till = change.key == AccountingDB::kTill();
    if (change.staged) {
        db.commitStage(*change.staged);
        // Staged rows hold their sessions whole.
        if (till)
            till_.writtenWhole(db, change.changedIds + change.removedIds);
        return;
    }
    if (change.wholeList) {
        // The rows must read back as the list the store holds, repeated ids
        // and records without one included: what a restart loads is what
        // the books held when the operation was confirmed.
        db.replaceEntity(entity, change.list, db::LocalDb::Repeats::KeepEvery);
        if (till)
            till_.allWhole(db);
        return;
    }
    if (!change.changedRecords.isEmpty()) {
        js::List rows = change.changedRecords;
        if (till) {
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const js::Record session = rows.at(i).toMap();
                const std::optional<QString> id = db::LocalDb::recordIdOf(session);
                const auto previous = id ? change.previous.constFind(*id) : change.previous.cend();
                rows[i] = till_.written(db, session,
                                        previous == change.previous.cend() ? std::nullopt
                                                                           : std::optional<js::Record>(*previous),
                                        change.grownAtFront);
            }
        }
        db.upsertRecords(entity, rows,
                         change.newAtFront ? db::LocalDb::NewRecords::Prepend : db::LocalDb::NewRecords::Append);
    }
    if (!change.removedIds.isEmpty()) {
        db.deleteRecords(entity, change.removedIds);
        if (till)
            till_.removed(db, change.removedIds);
    }
}

js::List LocalAccPersistence::loadTillSessions()
{
    return till_.load(db::LocalDb::instance());
}

QCoro::Task<std::optional<qint64>> LocalAccPersistence::stageRows(StagedRows rows)
{
    db::LocalDb &db = db::LocalDb::instance();
    const QString entity = acc::accEntityOf(rows.key);
    const qint64 stage = db.beginStage(
        entity, rows.whole, rows.newAtFront ? db::LocalDb::NewRecords::Prepend : db::LocalDb::NewRecords::Append,
        rows.count);
    // What the rows are made from may be the last hold on a large download's
    // records once the collection took them: it is let go of off the
    // interface thread, where freeing them would be one long step.
    const auto releaseRecords = qScopeGuard([&rows] {
        auto release = [records = std::exchange(rows.records, {})]() mutable { records = nullptr; };
        async::offThread(std::move(release));
    });
    try {
        // The rows' text is made off the interface thread, a part at a time,
        // each part written in a short step of its own. A whole stage writes
        // at least one part: the one that clears the entity.
        for (qsizetype from = 0; from < rows.count || (from == 0 && rows.whole); from += kStagePartRecords) {
            const qsizetype n = std::min(kStagePartRecords, rows.count - from);
            // Named before they are awaited: g++ 12 destroys a temporary of
            // a co_await expression twice.
            auto work = [records = rows.records, entity, from, n] {
                return std::make_shared<std::vector<db::PendingWrite>>(
                    db::LocalDb::recordWrites(entity, records(from, n)));
            };
            QFuture<std::shared_ptr<std::vector<db::PendingWrite>>> making = async::offThread(std::move(work));
            const std::shared_ptr<std::vector<db::PendingWrite>> writes = co_await making;
            db.stagePart(stage, std::move(*writes));
        }
        for (qsizetype from = 0; from < rows.removedIds.size(); from += kStagePartRecords) {
            std::vector<db::PendingWrite> deletes;
            for (const QString &id : rows.removedIds.mid(from, kStagePartRecords)) {
                db::PendingWrite w;
                w.kind = db::PendingWrite::Kind::Delete;
                w.entity = entity;
                w.recordId = id;
                deletes.push_back(std::move(w));
            }
            db.stagePart(stage, std::move(deletes));
        }
    } catch (...) {
        db.dropStage(stage);
        throw;
    }
    // The operation that commits the stage waits for the disk: the rows of
    // a large stage reach the disk first, off the interface thread (a small
    // one costs that commit little).
    if (rows.count > kStagePartRecords) {
        QFuture<void> flushing = db.flushLogAside();
        co_await flushing;
    }
    co_return stage;
}

void LocalAccPersistence::dropStaged(qint64 stage)
{
    try {
        db::LocalDb::instance().dropStage(stage);
    } catch (const std::exception &e) {
        // Its parts are dropped at the next open.
        qCWarning(lcAccSync).noquote() << "staged rows could not be dropped yet:" << e.what();
    }
}

void LocalAccPersistence::mapWritten(const QString &key, const js::Record &map)
{
    db::LocalDb::instance().cacheGet(key, map);
}

void LocalAccPersistence::beginOperation()
{
    db::LocalDb::instance().beginOperation();
}

void LocalAccPersistence::commitOperation()
{
    db::LocalDb::instance().commitOperation();
    till_.commit();
}

void LocalAccPersistence::rollbackOperation()
{
    db::LocalDb::instance().rollbackOperation();
    till_.rollback();
}

std::optional<js::List> LocalAccPersistence::storedList(const QString &key)
{
    try {
        if (key == AccountingDB::kTill())
            return loadTillSessions();
        return db::LocalDb::instance().loadEntityOrdered(acc::accEntityOf(key));
    } catch (const std::exception &e) {
        qCWarning(lcAccSync).noquote() << "could not read back" << key << ":" << e.what();
        return std::nullopt;
    }
}

std::optional<js::Record> LocalAccPersistence::storedMap(const QString &key)
{
    try {
        const std::optional<js::Value> v = db::LocalDb::instance().readCachedGet(key);
        return v && v->isMap() ? v->toMap() : js::Record();
    } catch (const std::exception &e) {
        qCWarning(lcAccSync).noquote() << "could not read back" << key << ":" << e.what();
        return std::nullopt;
    }
}

void LocalAccPersistence::markWritten(const UploadMark &mark, qint64 replacedMade)
{
    db::LocalDb::UploadMark row;
    row.entity = mark.key;
    row.recordId = mark.id;
    row.pharmacyId = mark.pid;
    row.base = mark.base;
    row.deleted = mark.deleted;
    row.held = mark.held;
    row.made = mark.made;
    db::LocalDb::instance().putUploadMark(row, replacedMade);
}

void LocalAccPersistence::markCleared(const UploadMark &mark)
{
    db::LocalDb::instance().removeUploadMark(mark.made);
}

namespace {

QList<UploadMark> storeMarksOf(const QList<db::LocalDb::UploadMark> &rows)
{
    QList<UploadMark> out;
    out.reserve(rows.size());
    for (const db::LocalDb::UploadMark &row : rows)
        out.append(UploadMark{row.entity, row.recordId, row.pharmacyId.value_or(QString()), row.base, row.deleted,
                              row.held, row.made});
    return out;
}

} // namespace

QList<UploadMark> LocalAccPersistence::storedMarks()
{
    return storeMarksOf(db::LocalDb::instance().loadUploadMarks());
}

QFuture<QList<UploadMark>> LocalAccPersistence::storedMarksAside()
{
    return db::LocalDb::instance().loadUploadMarksAside().then(&storeMarksOf);
}

void LocalAccPersistence::setAside(const QString &key, const js::List &records, qint64 atMs)
{
    js::List rows;
    for (const js::Value &v : records) {
        const js::Record r = v.toMap();
        js::Record row;
        row.insert(QLatin1StringView("id"), entityRowId(key, js::jsStr(r.value(QLatin1StringView("id")))));
        row.insert(QLatin1StringView("pharmacyId"), r.value(QLatin1StringView("pharmacyId")));
        row.insert(QLatin1StringView("key"), key);
        row.insert(QLatin1StringView("setAsideAt"), atMs);
        row.insert(QLatin1StringView("record"), r);
        rows.append(row);
    }
    db::LocalDb::instance().upsertRecords(kSetAsideEntity, rows, db::LocalDb::NewRecords::Append);
}

QList<AccPersistence::SetAsideRecord> LocalAccPersistence::setAsideRecords(const QString &pharmacyId)
{
    QList<SetAsideRecord> out;
    for (const js::Value &v : db::LocalDb::instance().loadEntityOrdered(kSetAsideEntity)) {
        const js::Record row = v.toMap();
        const js::Value record = row.value(QLatin1StringView("record"));
        if (!record.isMap() || js::jsStr(row.value(QLatin1StringView("pharmacyId"))) != pharmacyId)
            continue;
        out.append(SetAsideRecord{js::jsStr(row.value(QLatin1StringView("key"))), record.toMap(),
                                  js::pi(row.value(QLatin1StringView("setAsideAt")))});
    }
    return out;
}

void LocalAccPersistence::dropSetAside(const QString &key, const QStringList &ids)
{
    QStringList rows;
    for (const QString &id : ids)
        rows.append(entityRowId(key, id));
    db::LocalDb::instance().deleteRecords(kSetAsideEntity, rows);
}

void LocalAccPersistence::serverReachWritten(const js::Record &byPharmacy)
{
    db::LocalDb::instance().cacheGet(kServerReachKey, byPharmacy);
}

js::Record LocalAccPersistence::storedServerReach()
{
    try {
        return db::LocalDb::instance().readCachedMap(kServerReachKey).value_or(js::Record());
    } catch (const std::exception &e) {
        qCWarning(lcAccSync).noquote() << "the server's reach could not be read:" << e.what();
        return {};
    }
}

void LocalAccPersistence::removalsTaken(const QString &key, const QStringList &ids, const QString &pharmacyId)
{
    js::List rows;
    for (const QString &id : ids) {
        js::Record row;
        row.insert(QLatin1StringView("id"), entityRowId(key, id));
        row.insert(QLatin1StringView("pharmacyId"), acc::normPid(pharmacyId));
        row.insert(QLatin1StringView("key"), key);
        row.insert(QLatin1StringView("recordId"), id);
        rows.append(row);
    }
    db::LocalDb::instance().upsertRecords(kRemovedEntity, rows, db::LocalDb::NewRecords::Append);
}

QHash<QString, QSet<QString>> LocalAccPersistence::takenRemovals(const QString &pharmacyId)
{
    QHash<QString, QSet<QString>> out;
    for (const js::Value &v : db::LocalDb::instance().loadEntityOrdered(kRemovedEntity)) {
        const js::Record row = v.toMap();
        if (js::jsStr(row.value(QLatin1StringView("pharmacyId"))) == pharmacyId)
            out[js::jsStr(row.value(QLatin1StringView("key")))].insert(
                js::jsStr(row.value(QLatin1StringView("recordId"))));
    }
    return out;
}

void LocalAccPersistence::forgetRemovals(const QString &key, const QStringList &ids)
{
    QStringList rows;
    for (const QString &id : ids)
        rows.append(entityRowId(key, id));
    db::LocalDb::instance().deleteRecords(kRemovedEntity, rows);
}

void LocalAccPersistence::requestUpload(std::function<void()> pass)
{
    const bool scheduled = static_cast<bool>(pass_);
    pass_ = std::move(pass);
    if (scheduled)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        runPass();
        return;
    }
    QMetaObject::invokeMethod(app, [this] { runPass(); }, Qt::QueuedConnection);
}

void LocalAccPersistence::runPass()
{
    std::function<void()> pass = std::exchange(pass_, {});
    if (!pass)
        return;
    try {
        pass();
    } catch (...) {
        // The marks stay; the next pass sends what this one could not.
        qCWarning(lcAccSync).noquote() << "upload pass failed:" << async::describe(std::current_exception());
    }
}

AccPersistence::SendResult LocalAccPersistence::sendDelta(const QString &entity, const QList<SyncUpsert> &upserts,
                                                         const QStringList &deletes, DeltaDone onDone,
                                                         DeltaRejected onRejected)
{
    SendResult result;
    if (upserts.isEmpty() && deletes.isEmpty())
        return result;
    auth::PharmacyAuth &auth = auth::PharmacyAuth::instance();
    const std::optional<QString> token = auth.currentToken();
    if (!token || token->isEmpty()) {
        result.all = false;
        return result;
    }
    std::optional<QString> pharmacyId;
    if (const auto p = auth.pharmacy())
        pharmacyId = p->id;

    const QString path = kDataPath + entity;
    const QString description = QStringLiteral("مزامنة ") + entity;
    const QString method = QStringLiteral("PATCH");
    sync::SyncEngine &engine = sync::SyncEngine::instance();
    sync::Outbox outbox = sync::Outbox::current();

    try {
        for (QueuedBatch batch : cutIntoBatches(upserts, deletes)) {
            if (batch.upserts.isEmpty() && batch.deletes.isEmpty())
                continue;
            // The marks the books keep make the batch again if it is lost:
            // its file is written off the interface thread.
            batch.itemId = outbox.enqueueAside(method, path, bodyOf(batch), token, description, pharmacyId,
                                               api::ApiClient::instance().baseUrl());
            engine.setCallbacks(batch.itemId, doneOf(batch, onDone), rejectedOf(batch, onRejected));
            result.queued.append(batch);
        }
    } catch (...) {
        qCWarning(lcAccSync).noquote() << "could not queue a change of" << entity << ":"
                                       << async::describe(std::current_exception());
        result.all = false;
    }
    engine.trySync();
    return result;
}

void LocalAccPersistence::reconnect(const QueuedBatch &batch, DeltaDone onDone, DeltaRejected onRejected)
{
    sync::SyncEngine::instance().setCallbacks(batch.itemId, doneOf(batch, onDone), rejectedOf(batch, onRejected));
}

std::optional<QList<std::pair<QString, AccPersistence::QueuedBatch>>>
LocalAccPersistence::queuedBatches(const QString &pharmacyId) const
{
    sync::Outbox outbox = sync::Outbox::current();
    if (!outbox.isOpen())
        return std::nullopt;
    const QString &answering = sync::SyncEngine::instance().answeringItem();
    QList<std::pair<QString, QueuedBatch>> out;
    QSet<QString> present;
    for (const js::Record &item : outbox.queue()) {
        const QString id = js::jsStr(item.value(QLatin1StringView("id")));
        present.insert(id);
        if (id == answering)
            continue; // the server has it; it leaves the queue once its answer is recorded
        const QString path = js::jsStr(item.value(QLatin1StringView("path")));
        if (!path.startsWith(kDataPath) || js::jsStr(item.value(QLatin1StringView("method"))) != QLatin1StringView("PATCH") ||
            js::jsStr(item.value(QLatin1StringView("pharmacy_id"))) != pharmacyId)
            continue;
        // An item's body never changes: each is read once, not on every
        // upload pass of a long queue.
        auto parsed = parsedBatches_.find(id);
        if (parsed == parsedBatches_.end())
            parsed = parsedBatches_.insert(id, batchOfItem(item));
        if (*parsed)
            out.append({path.mid(kDataPath.size()), **parsed});
    }
    for (auto it = parsedBatches_.begin(); it != parsedBatches_.end();)
        it = present.contains(it.key()) ? std::next(it) : parsedBatches_.erase(it);
    return out;
}

std::optional<QSet<QString>> LocalAccPersistence::queuedItemIds() const
{
    sync::Outbox outbox = sync::Outbox::current();
    if (!outbox.isOpen())
        return std::nullopt;
    QSet<QString> ids;
    for (const js::Record &item : outbox.queue())
        ids.insert(js::jsStr(item.value(QLatin1StringView("id"))));
    ids.remove(sync::SyncEngine::instance().answeringItem()); // the server has it
    return ids;
}

std::optional<QSet<QString>> LocalAccPersistence::queuedDeltaEntities(const QString &pharmacyId) const
{
    sync::Outbox outbox = sync::Outbox::current();
    if (!outbox.isOpen())
        return std::nullopt;
    const QString &answering = sync::SyncEngine::instance().answeringItem();
    const QString baseUrl = api::ApiClient::instance().baseUrl();
    QSet<QString> entities;
    for (const js::Record &item : outbox.queue()) {
        const QString path = js::jsStr(item.value(QLatin1StringView("path")));
        // Items kept for another server address are never sent from here:
        // they must not hold back what goes to this one.
        if (!path.startsWith(kDataPath) || js::jsStr(item.value(QLatin1StringView("id"))) == answering ||
            js::jsStr(item.value(QLatin1StringView("pharmacy_id"))) != pharmacyId ||
            !sync::OutboxStore::queuedFor(item, baseUrl))
            continue;
        entities.insert(path.mid(kDataPath.size()));
    }
    return entities;
}

bool LocalAccPersistence::hasInFlight() const
{
    return uploadPending() || sync::SyncEngine::instance().isDraining();
}

bool LocalAccPersistence::hasQueuedWrites() const
{
    try {
        return sync::Outbox::current().count() > 0;
    } catch (const std::exception &e) {
        qCWarning(lcAccSync).noquote() << "could not count the outbox:" << e.what();
        return false;
    }
}

QSet<QString> LocalAccPersistence::queuedEntities(const QString &pharmacyId) const
{
    try {
        return sync::Outbox::current().entities(pharmacyId);
    } catch (const std::exception &e) {
        qCWarning(lcAccSync).noquote() << "could not read the outbox:" << e.what();
        return {};
    }
}

QCoro::Task<bool> LocalAccPersistence::flush()
{
    try {
        platform::Clock &clock = platform::Clock::instance();
        const qint64 deadline = clock.nowMs() + kFlushMs;
        // An answer lets the changes that waited behind its batch go out;
        // their pass comes from the event loop, so it is run here and the
        // drain awaited again.
        do {
            runPass();
            const qint64 left = deadline - clock.nowMs();
            if (left <= 0)
                break;
            co_await sync::SyncEngine::instance().drain(int(left));
        } while (uploadPending());
    } catch (...) {
        qCWarning(lcAccSync).noquote() << "flush:" << async::describe(std::current_exception());
    }
    co_return !hasInFlight();
}

} // namespace vamlor::acc
