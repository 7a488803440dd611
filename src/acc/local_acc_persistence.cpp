#include "acc/local_acc_persistence.h"

#include "acc/accounting_db.h"
#include "core/api/api_client.h"
#include "core/async/detach.h"
#include "core/auth/pharmacy_auth.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "core/sync/outbox_store.h"
#include "core/sync/sync_engine.h"

#include <QLoggingCategory>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <exception>
#include <memory>

namespace vamlor::acc {
namespace {

Q_LOGGING_CATEGORY(lcAccSync, "vamlor.sync")

QCoro::Task<> completed()
{
    co_return;
}

struct Batch
{
    QList<AccPersistence::SyncUpsert> upserts;
    QStringList deletes;
};

// Upserts in slices of 400 (at least one batch); the first carries up to 400
// deletes, the rest follow as delete-only batches after all upsert batches.
QList<Batch> cutIntoBatches(const QList<AccPersistence::SyncUpsert> &upserts, const QStringList &deletes)
{
    constexpr int n = LocalAccPersistence::kBatchSize;
    QList<Batch> batches;
    for (qsizetype i = 0; i < upserts.size() || i == 0; i += n)
        batches.append(Batch{upserts.mid(i, n), {}});
    batches.first().deletes = deletes.mid(0, n);
    for (qsizetype i = n; i < deletes.size(); i += n)
        batches.append(Batch{{}, deletes.mid(i, n)});
    return batches;
}

js::Record bodyOf(const Batch &batch)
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

} // namespace

void LocalAccPersistence::serial(std::function<void()> step)
{
    steps_.push_back(std::move(step));
    if (!running_.isValid() || running_.isDone())
        running_ = async::SharedTask<>(runChain());
}

QCoro::Task<> LocalAccPersistence::runChain()
{
    // Writes go to the database from the event loop, after the store's
    // synchronous operation has finished.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    while (!steps_.empty()) {
        std::function<void()> step = std::move(steps_.front());
        steps_.pop_front();
        try {
            step();
        } catch (...) {
            qCWarning(lcAccSync).noquote() << "local write failed:" << async::describe(std::current_exception());
        }
    }
}

async::SharedTask<> LocalAccPersistence::tail() const
{
    if (running_.isValid())
        return running_;
    return async::SharedTask<>(completed());
}

void LocalAccPersistence::listWritten(const CollectionChange &change)
{
    // Row by row needs only the changed records; not holding the list keeps
    // the store's next write from copying it.
    CollectionChange held = change;
    const bool dropped = !held.wholeList;
    if (dropped)
        held.list = js::List();
    serial([this, held, dropped] { writeList(held, dropped); });
}

void LocalAccPersistence::writeList(const CollectionChange &change, bool listDropped)
{
    db::LocalDb &db = db::LocalDb::instance();
    const QString entity = AccountingDB::accEntityOf(change.key);
    const bool whole = change.wholeList || damaged_.contains(entity);
    // Marked before the write: an exception leaves it set.
    damaged_.insert(entity);
    if (whole) {
        // After a failed write the rows are rewritten from the newest list;
        // later queued steps then apply on top of it without harm.
        db.replaceEntity(entity, listDropped ? AccountingDB::instance().accReadAll(change.key) : change.list);
        damaged_.remove(entity);
        return;
    }
    if (!change.changedRecords.isEmpty())
        db.upsertRecords(entity, change.changedRecords,
                         change.newAtFront ? db::LocalDb::NewRecords::Prepend : db::LocalDb::NewRecords::Append);
    if (!change.removedIds.isEmpty())
        db.deleteRecords(entity, change.removedIds);
    damaged_.remove(entity);
}

void LocalAccPersistence::mapWritten(const QString &key, const js::Record &map)
{
    serial([key, map] { db::LocalDb::instance().cacheGet(key, map); });
}

bool LocalAccPersistence::sendDelta(const QString &entity, const QList<SyncUpsert> &upserts,
                                    const QStringList &deletes, DeltaDone onDone, DeltaRejected onRejected)
{
    if (upserts.isEmpty() && deletes.isEmpty())
        return true;
    auth::PharmacyAuth &auth = auth::PharmacyAuth::instance();
    const std::optional<QString> token = auth.currentToken();
    if (!token || token->isEmpty())
        return false;
    std::optional<QString> pharmacyId;
    if (const auto p = auth.pharmacy())
        pharmacyId = p->id;

    const QString path = QStringLiteral("/pharmacy-data/") + entity;
    const QString description = QStringLiteral("مزامنة ") + entity;
    const QString method = QStringLiteral("PATCH");
    sync::SyncEngine &engine = sync::SyncEngine::instance();
    sync::OutboxStore &outbox = sync::OutboxStore::instance();

    bool allQueued = true;
    for (const Batch &batch : cutIntoBatches(upserts, deletes)) {
        if (batch.upserts.isEmpty() && batch.deletes.isEmpty())
            continue;
        const QList<SyncUpsert> sent = batch.upserts;
        sync::SyncEngine::OnDone done = [onDone, sent](const js::Value &response) {
            if (onDone)
                onDone(sent, mergedRecordsOf(response));
        };
        // Every refusal that reaches us drops the batch for good, so every one
        // is reported: the caller must not believe the server has it.
        sync::SyncEngine::OnRejected rejected = [onRejected](const api::ApiException &error) {
            if (onRejected)
                onRejected(error.message());
        };
        try {
            if (outbox.isOpen()) {
                const QString id = outbox.add(method, path, bodyOf(batch), token, description, pharmacyId,
                                              api::ApiClient::instance().baseUrl());
                engine.setCallbacks(id, std::move(done), std::move(rejected));
            } else {
                // Opens the local database (and with it the outbox) on the way.
                engine.enqueue(method, path, bodyOf(batch), token, description, pharmacyId, std::move(done),
                               std::move(rejected));
            }
        } catch (...) {
            qCWarning(lcAccSync).noquote() << "could not queue a change of" << entity << ":"
                                           << async::describe(std::current_exception());
            allQueued = false;
            break;
        }
    }
    engine.trySync();
    return allQueued;
}

bool LocalAccPersistence::hasInFlight() const
{
    return sync::SyncEngine::instance().isDraining();
}

bool LocalAccPersistence::hasQueuedWrites() const
{
    try {
        return db::LocalDb::instance().outboxCount() > 0;
    } catch (...) {
        return false;
    }
}

QSet<QString> LocalAccPersistence::queuedEntities(const QString &pharmacyId) const
{
    try {
        return db::LocalDb::instance().outboxEntities(pharmacyId);
    } catch (...) {
        return {};
    }
}

QCoro::Task<bool> LocalAccPersistence::flush()
{
    try {
        platform::Clock &clock = platform::Clock::instance();
        const qint64 deadline = clock.nowMs() + kFlushMs;
        const async::SharedTask<> chain = tail();
        co_await chain.waitFor(std::chrono::milliseconds(kFlushMs));
        const qint64 left = deadline - clock.nowMs();
        if (left > 0)
            co_await sync::SyncEngine::instance().drain(int(left));
    } catch (...) {
        qCWarning(lcAccSync).noquote() << "flush:" << async::describe(std::current_exception());
    }
    co_return !hasInFlight();
}

} // namespace vamlor::acc
