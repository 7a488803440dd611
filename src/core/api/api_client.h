#pragma once

#include "core/api/api_exception.h"
#include "core/api/http_transport.h"
#include "core/api/write_queue.h"
#include "core/js/value.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace vamlor::api {

// The single gateway to the cloud REST API: authorisation headers, the offline
// cache of answers, queueing of writes behind older writes of the same session
// and one Arabic message per failure are decided here and nowhere else.
//
// Tokens are plain texts; an empty token means "no session". A query is an
// ordered map of names to values.
//
// Failures reach the caller as ApiException (offline: no answer; else the
// server's status and message), QueuedException (the write is safe in the
// outbox), TransportError (a refused certificate: never taken for being
// offline) or a local storage error. A success whose body is not JSON did not
// come from the API (a captive portal, a proxy page) and counts as no answer.
//
// UI thread only.
class ApiClient
{
public:
    // What the client is handed by whoever builds it (the service registry).
    struct Wiring {
        // The server address requests go to; read when the HTTP client is
        // built and again after resetClient(). Unset: "".
        std::function<QString()> baseUrl;
        // Where writes wait behind older ones and are kept when no answer
        // came. Null: nothing waits or is kept, and a write without an
        // answer fails as offline. Not owned.
        WriteQueue *writes = nullptr;
    };

    // The process's client: the one installed by setInstance, else the
    // program's (there is no other: the service registry builds it).
    static ApiClient &instance();
    // Installs a client over the program's (tests). Not owned; nullptr goes
    // back to the program's.
    static void setInstance(ApiClient *client);
    // The program's client, installed by the service registry. Not owned.
    static void setProgramInstance(ApiClient *client);

    explicit ApiClient(Wiring wiring);
    virtual ~ApiClient();

    // What this client was handed, to build another like it.
    const Wiring &wiring() const;

    // Stamps the pharmacy id on queued requests; set by the accounting binding.
    // While unset, queued requests carry no pharmacy id.
    static std::function<std::optional<QString>(const QString &token)> pharmacyIdForToken;

    // The server address a session token was issued for; set by the session
    // services. A token goes only to that address: a request whose token was
    // issued for another address than the current base URL is not sent and
    // fails like a refused session (401). Unset, or an empty answer: no check.
    static std::function<QString(const QString &token)> tokenBaseUrl;

    // Time limits in milliseconds. Tests shorten them.
    struct Timeouts {
        int connectMs = 15000;
        int receiveMs = 20000;
        // How long a write waits for older queued writes of its session to be
        // sent before it is queued behind them.
        int queueWaitMs = 8000;
        // Receive time-out of the drug monograph pack.
        int bytesReceiveMs = 300000;
        // Limit on a whole exchange, so that a reply trickling in byte by
        // byte (which the receive time-out never catches) still ends. Calls
        // through direct() have their own limit.
        int totalMs = 180000;
        // The same for the drug monograph pack.
        int bytesTotalMs = 1800000;
    };
    void setTimeouts(const Timeouts &timeouts);
    Timeouts timeouts() const;

    // Largest reply bodies taken, in bytes. A longer reply is cut off and the
    // call fails with kReplyTooLarge's message (not offline: the server
    // answered). A call may name its own cap (maxReplyBytes > 0).
    struct ReplyLimits {
        // Any call that names no cap of its own.
        qint64 maxBytes = qint64(64) << 20;
        // The drug monograph pack.
        qint64 bytesMaxBytes = qint64(512) << 20;
    };
    void setReplyLimits(const ReplyLimits &limits);
    ReplyLimits replyLimits() const;
    // The message of a reply past its cap; %1 is the cap in MB.
    static QString replyTooLargeMessage(qint64 capBytes);

    QCoro::Task<js::Value> get(QString path, QString token = {}, js::Record query = {}, bool offlineCache = true,
                               qint64 maxReplyBytes = 0);
    QCoro::Task<js::Value> post(QString path, js::Value body = {}, QString token = {}, QString description = {},
                                bool queue = true);
    QCoro::Task<js::Value> patch(QString path, js::Value body, QString token);
    // DELETE (a reserved word in C++).
    QCoro::Task<js::Value> remove(QString path, QString token);
    // Sent now or never: no queue, no cache, limited by timeoutMs. Past the
    // time-out the request is aborted (a late answer can no longer apply it)
    // and an offline ApiException is thrown. idempotencyKey, when given, goes
    // out as the "Idempotency-Key" header, so that the server applies a write
    // that is sent again after a lost answer only once.
    QCoro::Task<js::Value> direct(QString method, QString path, js::Value body = {}, js::Record query = {},
                                  QString token = {}, int timeoutMs = 15000, QString idempotencyKey = {},
                                  qint64 maxReplyBytes = 0);
    // A GET whose successful body goes to `reader` as it arrives instead of
    // being held and decoded here: a reply that grows with the books. Never
    // cached nor answered from the cache. Fails as get() without the offline
    // cache does; a body the reader finds not to be JSON counts as no answer,
    // and the reader's other errors reach the caller. With a group, the
    // request takes part in it: it is not sent once the group has stopped,
    // it ends when the group stops, and it stops the group when it gets no
    // answer. Its whole-exchange limit starts again with every
    // kStreamRenewBytes that arrive.
    QCoro::Task<> getStreamed(QString path, QString token, std::shared_ptr<BodyReader> reader,
                              std::shared_ptr<RequestGroup> group = {});
    static constexpr qint64 kStreamRenewBytes = qint64(1) << 20;
    // The drug monograph pack as raw bytes. maxReplyBytes > 0 takes the
    // place of the pack's usual cap.
    QCoro::Task<QByteArray> getBytes(qint64 maxReplyBytes = 0);

    // "anon" for no token, else the 32-bit FNV-1a hash of the token's UTF-16
    // code units as 8 lower-case hex digits.
    static QString tokenTag(const QString &token);
    // The query text of a query map: its entries in map order, values as
    // their JavaScript text, form-encoded (a space becomes "+").
    static QString queryText(const js::Record &query);
    // The key of a cached answer: token tag, method, path and query text.
    static QString cacheKey(const QString &token, const QString &method, const QString &path,
                            const js::Record &query);
    QCoro::Task<> purgeCacheFor(QString token);
    QCoro::Task<> purgeLegacyCache();
    // Drops the HTTP client; the next request is built with the base URL then stored.
    void resetClient();

    // The base URL the current client talks to (built on demand).
    QString baseUrl();

    // Replaces the network seam (tests). Not owned; nullptr restores the real one.
    void setTransport(HttpTransport *transport);

private:
    // How a request is read and what it takes part in, beyond its method and path.
    struct Reading {
        QString idempotencyKey;
        qint64 maxReplyBytes = 0; // 0: the client's cap
        std::shared_ptr<BodyReader> reader;
        std::shared_ptr<RequestGroup> group;
    };
    QCoro::Task<js::Value> request(QString method, QString path, QString token, js::Value body, bool cache,
                                   QString description, bool offlineCache, js::Record query, bool queue,
                                   int timeoutMs, Reading reading);

    struct Client;
    Client client();

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace vamlor::api
