#pragma once

#include "core/api/write_queue.h"

namespace vamlor::sync {

// The API client's write queue in the program: the outbox, sent by the
// process's sync engine (SyncEngine::instance(), looked up on every call).
// It holds nothing, so one lives for the whole process: a request still
// waiting when its client's registry ends finds it there.
class EngineWriteQueue final : public api::WriteQueue
{
public:
    static EngineWriteQueue &shared();

    bool hasWaiting(const QString &token) override;
    QCoro::Task<bool> drain(int timeoutMs, QString token) override;
    void enqueue(const QString &method, const QString &path, const js::Value &body,
                 const std::optional<QString> &token, const std::optional<QString> &description,
                 const std::optional<QString> &pharmacyId) override;
};

} // namespace vamlor::sync
