#pragma once

#include "core/api/body_reader.h"
#include "core/api/request_group.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

namespace vamlor::api {

struct HttpRequest {
    QByteArray method;                              // "GET", "POST", ...
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;                                // empty: no body
    int connectTimeoutMs = 15000;
    int receiveTimeoutMs = 20000;
    // Limit on the whole exchange, 0 for none. Past it the transport aborts
    // the request (so a late answer can never apply a write the caller was
    // told had failed) and answers Timeout.
    int totalTimeoutMs = 0;
    // A streamed body earns the exchange a new total limit each time this
    // many more bytes have arrived (0: never): a long reply over a slow line
    // goes on, a server sending a byte now and then is still given up.
    qint64 renewTotalEveryBytes = 0;
    // Largest reply body taken, in bytes; 0 for no cap. A longer reply (by
    // its announced length or by what arrives) is aborted and answers
    // TooLarge, so a hostile or broken server cannot fill the memory.
    qint64 maxReplyBytes = 0;
    // When set, the body of an answer with a status of 200 to 299 goes to the
    // reader as it arrives and not into HttpResponse::body; maxReplyBytes
    // then bounds the other answers only.
    std::shared_ptr<BodyReader> bodyReader;
    // When set, stopping the group ends this request (Failure::Stopped).
    std::shared_ptr<RequestGroup> group;
};

struct HttpResponse {
    enum class Failure {
        None,        // an answer arrived (any status)
        Connection,  // refused, unreachable, dropped, DNS
        Timeout,     // connect, send or receive time-out
        Unclassified,
        Certificate, // a refused certificate: never counted as "offline"
        Cancelled,
        TooLarge,    // the reply passed maxReplyBytes and was cut off
        Refused,     // the body reader found the body unreadable and stopped it
        Stopped,     // its request group was stopped
    };
    Failure failure = Failure::None;
    int status = 0;       // 0 when the answer had no status
    QByteArray body;      // empty when a body reader took it
    QString errorText;    // the transport's own words, for the console

    bool answered() const { return failure == Failure::None; }
};

// The seam between the API client and the network, so tests can answer
// requests without a server.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // Sends one request; completes on the UI thread. Never throws. Completes
    // at the latest when a time-out of the request has passed.
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

} // namespace vamlor::api
