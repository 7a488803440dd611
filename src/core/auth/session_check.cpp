/*
 * Turns one GET of a session's own record into a SessionCheck whose outcome the caller can branch
 * on. An ApiException is set aside and sorted after the try block: a 401 means unauthorized, an
 * outage falls back to the answer cached for the same token and path, and other server errors
 * become noSession. Errors of another kind are logged and end as failed.
 */
#include "core/auth/session_check.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/auth/session_outage.h"
#include "core/db/local_db.h"
#include "core/async/detach.h"
#include <QDebug>

#include <optional>

namespace vamlor::auth {

QCoro::Task<SessionCheck> checkSession(QString path, QString token)
{
    using Outcome = SessionCheck::Outcome;
    js::Value answer;
    std::optional<api::ApiException> failure;
    try {
        answer = co_await api::ApiClient::instance().get(path, token);
    } catch (const api::ApiException &e) {
        failure = e;
    } catch (...) {
        qWarning().noquote() << "session check" << path << "failed here:" << async::describe(std::current_exception());
        co_return SessionCheck{Outcome::failed, {}};
    }
    if (!failure)
        co_return SessionCheck{Outcome::answered, answer};

    // A 401 counts as a refusal of the token only when the error is not marked offline.
    if (!failure->offline() && failure->statusCode() == 401)
        co_return SessionCheck{Outcome::unauthorized, {}};
    // Without an answer the client has already looked in the cache.
    if (failure->offline() || !countsAsNoAnswer(*failure))
        co_return SessionCheck{Outcome::noSession, {}};
    // The server is there but in trouble: the cached answer is what an
    // unreachable server would have given.
    try {
        // A 503 comes this far: it is not offline, not 401, and countsAsNoAnswer() is true for it.
        // A 403 has already left above as noSession.
        const std::optional<js::Value> cached = db::LocalDb::instance().readCachedGet(
            api::ApiClient::cacheKey(token, QStringLiteral("GET"), path, {}));
        if (!cached)
            co_return SessionCheck{Outcome::noSession, {}};
        co_return SessionCheck{Outcome::answered, *cached};
    } catch (...) {
        qWarning().noquote() << "session check" << path << "could not read the cached answer:" << async::describe(std::current_exception());
        co_return SessionCheck{Outcome::failed, {}};
    }
}

} // namespace vamlor::auth
