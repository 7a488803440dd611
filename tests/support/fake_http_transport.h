#pragma once

#include "core/api/http_transport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <functional>
#include <vector>

namespace vamlor::test {

// One scripted outcome of a request at the fake network seam.
struct FakeReply {
    enum class Kind {
        Answer, // a status and a body
        Fail,   // no answer: `failure`
        Hang,   // no answer until a time-out of the request gives up on it
    };

    Kind kind = Kind::Answer;
    int status = 200;
    QByteArray body = "{}";
    api::HttpResponse::Failure failure = api::HttpResponse::Failure::Connection;
    // Waits for FakeHttpTransport::release() before completing.
    bool held = false;

    static FakeReply json(int status, QByteArray body = "{}");
    static FakeReply fail(api::HttpResponse::Failure failure);
    static FakeReply hang();
    FakeReply &hold()
    {
        held = true;
        return *this;
    }
};

// The network seam for unit tests: records every request and answers it from
// a script or a handler, always from the event loop (as a real network does),
// never within the call.
class FakeHttpTransport final : public api::HttpTransport
{
public:
    using Handler = std::function<FakeReply(const api::HttpRequest &request, const QString &path)>;

    // The path of a request is its URL path after this prefix (the base URL's
    // path).
    explicit FakeHttpTransport(QString pathPrefix = QStringLiteral("/api"));

    // Answers requests no script entry matches. Default: 200 with {}.
    void setHandler(Handler handler);
    // The next request of this method (empty: any) to exactly this path gets
    // the reply; entries are used once, in the order given.
    void script(const QByteArray &method, const QString &path, FakeReply reply);

    QList<api::HttpRequest> requests() const { return requests_; }
    // "METHOD /path" of every request, in order.
    QStringList sent() const;
    int count(const QByteArray &method, const QString &path) const;
    // Requests that got no answer because one of their time-outs ran out.
    int timedOut() const { return timedOut_; }
    // Requests waiting for release().
    int heldCount() const { return int(held_.size()); }
    // Lets the held requests complete, from the event loop.
    void release();

    QString pathOf(const api::HttpRequest &request) const;
    static QByteArray header(const api::HttpRequest &request, const QByteArray &name);
    static bool hasHeader(const api::HttpRequest &request, const QByteArray &name);

    QCoro::Task<api::HttpResponse> send(api::HttpRequest request) override;

private:
    struct Scripted {
        QByteArray method;
        QString path;
        FakeReply reply;
    };
    // Awaited as a named variable (g++ 12 destroys brace-initialised
    // temporary awaiters twice).
    struct Gate {
        explicit Gate(FakeHttpTransport *transport) : self(transport) {}
        FakeHttpTransport *self;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { self->held_.push_back(waiting); }
        void await_resume() const noexcept {}
    };

    FakeReply replyFor(const api::HttpRequest &request);

    QString prefix_;
    Handler handler_;
    QList<Scripted> script_;
    QList<api::HttpRequest> requests_;
    std::vector<std::coroutine_handle<>> held_;
    int timedOut_ = 0;
};

} // namespace vamlor::test
