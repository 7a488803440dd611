#pragma once

#include "core/api/api_exception.h"

namespace vamlor::auth {

// Whether a failed session call should be treated as if the server had not
// answered at all. Besides no answer, a reachable proxy or a cloud in trouble
// answers 0, 408, 429 or 5xx: none of these says anything about the session,
// and locking the pharmacy out of its own books on that account would make an
// offline-first program useless exactly while the cloud is down. Sign-in and
// session restore then fall back to what this computer already knows.
inline bool countsAsNoAnswer(const api::ApiException &error)
{
    if (error.offline())
        return true;
    const int status = error.statusCode().value_or(0);
    return status == 0 || status == 408 || status == 429 || status >= 500;
}

} // namespace vamlor::auth
