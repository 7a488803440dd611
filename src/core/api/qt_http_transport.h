#pragma once

#include "core/api/http_transport.h"

#include <memory>

class QNetworkAccessManager;

namespace vamlor::api {

class SystemProxyCache;

// The network seam over one QNetworkAccessManager, kept for the life of the
// transport so that connections are reused.
//
// Time-outs: the connect time-out runs until the request has gone out on an
// open connection; the receive time-out is Qt's transfer time-out (no byte
// moved for that long); the total time-out bounds the whole exchange. Every
// one of them aborts the request and answers Timeout.
//
// Redirects are followed only within the same scheme, host and port, so a
// session header never travels to a server it was not meant for.
//
// The proxies come from the system's settings as Qt would take them, kept per
// server for a while (SystemProxyCache) rather than asked at every request;
// a request to a server whose answer is not kept waits for it, asked on
// another thread, instead of holding up the thread that sends it. The first
// https request waits in the same way for Qt's TLS set-up.
//
// UI thread only.
class QtHttpTransport final : public HttpTransport
{
public:
    QtHttpTransport();
    // proxies: where the proxies are asked (the program's shared cache by default).
    explicit QtHttpTransport(std::shared_ptr<SystemProxyCache> proxies);
    ~QtHttpTransport() override;

    QCoro::Task<HttpResponse> send(HttpRequest request) override;

    // A request awaits, asked on threads of their own, what Qt would
    // otherwise set up on the sending thread at the first request: the TLS
    // of the process (tens of milliseconds), the server's proxies. This asks
    // for both ahead, for a page whose first key asks the server while the
    // user looks at it.
    static void prepareAhead(const QUrl &server);

private:
    std::shared_ptr<SystemProxyCache> proxies_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace vamlor::api
