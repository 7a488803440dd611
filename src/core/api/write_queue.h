#pragma once

#include "core/js/value.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::api {

// Where the API client's writes wait behind older writes of their session,
// and where a write that got no answer is kept to be sent later. Handed to
// the client by whoever builds it (in the program: the sync engine's
// outbox), so that the client knows nothing of how writes are kept.
class WriteQueue
{
public:
    virtual ~WriteQueue() = default;

    // Whether writes of the token wait that may be sent now.
    virtual bool hasWaiting(const QString &token) = 0;
    // Waits at most timeoutMs for them to be sent; true when none is left.
    virtual QCoro::Task<bool> drain(int timeoutMs, QString token) = 0;
    // Keeps a write to be sent later (after the writes waiting before it).
    virtual void enqueue(const QString &method, const QString &path, const js::Value &body,
                         const std::optional<QString> &token, const std::optional<QString> &description,
                         const std::optional<QString> &pharmacyId) = 0;
};

} // namespace vamlor::api
