#pragma once

#include "core/api/http_transport.h"

#include <QString>

#include <stdexcept>
#include <string>

namespace vamlor::api {

// A transport failure that is not "no answer": a refused certificate or a
// request cancelled under the client. It reaches the caller as it is and is
// never taken for being offline, so nothing is answered from the cache or
// queued on its account.
class TransportError : public std::runtime_error
{
public:
    TransportError(HttpResponse::Failure failure, const QString &text)
        : std::runtime_error(text.toStdString()), failure_(failure), text_(text)
    {
    }

    HttpResponse::Failure failure() const { return failure_; }
    // The transport's own words.
    const QString &text() const { return text_; }

private:
    HttpResponse::Failure failure_;
    QString text_;
};

} // namespace vamlor::api
