#pragma once

#include "core/api/write_queue.h"

namespace vamlor::sync {

// The API client's write queue in the program: the outbox, sent by the
// process's sync engine (SyncEngine::instance(), looked up on every call).
class EngineWriteQueue final : public api::WriteQueue
{
public:
    bool hasWaiting(const QString &token) override;
    QCoro::Task<bool> drain(int timeoutMs, QString token) override;
    void enqueue(const QString &method, const QString &path, const js::Value &body,
                 const std::optional<QString> &token, const std::optional<QString> &description,
                 const std::optional<QString> &pharmacyId) override;
};

} // namespace vamlor::sync
