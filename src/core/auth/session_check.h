#pragma once

#include "core/js/value.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace vamlor::auth {

// What the server says of a stored session token when asked for the session's
// own record at start.
struct SessionCheck
{
    enum class Outcome {
        answered,     // answer holds the server's answer, or in an outage the cached one
        unauthorized, // 401: the token is no longer good
        noSession,    // nothing to restore the session from
        failed,       // an error that is not the server's: keep what is known
    };

    Outcome outcome = Outcome::noSession;
    js::Value answer;
};

// Asks GET `path` with the token. An outage answer (0, 408, 429, 5xx) is
// treated like no answer: the cached answer stands in for it. Never throws.
QCoro::Task<SessionCheck> checkSession(QString path, QString token);

} // namespace vamlor::auth
