#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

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
    // Largest reply body taken, in bytes; 0 for no cap. A longer reply (by
    // its announced length or by what arrives) is aborted and answers
    // TooLarge, so a hostile or broken server cannot fill the memory.
    qint64 maxReplyBytes = 0;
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
    };
    Failure failure = Failure::None;
    int status = 0;       // 0 when the answer had no status
    QByteArray body;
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
