/*
 * Forwards the API client's queue questions and writes to the outbox and the sync engine, keeping
 * no state between calls.
 */
#include "core/sync/engine_write_queue.h"

#include "core/sync/outbox.h"
#include "core/sync/sync_engine.h"

namespace vamlor::sync {

EngineWriteQueue &EngineWriteQueue::shared()
{
    static EngineWriteQueue queue;
    return queue;
}

bool EngineWriteQueue::hasWaiting(const QString &token)
{
    // isOpen() also opens the queue when the database is open; it comes first so that the engine
    // is not asked about a closed queue.
    return Outbox::current().isOpen() && SyncEngine::hasSendableFor(token);
}

QCoro::Task<bool> EngineWriteQueue::drain(int timeoutMs, QString token)
{
    return SyncEngine::instance().drain(timeoutMs, std::move(token));
}

void EngineWriteQueue::enqueue(const QString &method, const QString &path, const js::Value &body,
                               const std::optional<QString> &token, const std::optional<QString> &description,
                               const std::optional<QString> &pharmacyId)
{
    SyncEngine::instance().enqueue(method, path, body, token, description, pharmacyId);
}

} // namespace vamlor::sync
