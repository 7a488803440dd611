/*
 * Answers HTTP requests from canned replies so that code above the network can run without one.
 * Each send is recorded and matched to its reply at once, scripted entries before the handler, and
 * only then does the coroutine suspend, so the caller gets its response from the event loop. Held
 * replies park their coroutine handles in a shared list until release() posts them back. Recorded
 * requests stay available for queries by method, path and header.
 */
#include "fake_http_transport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

namespace vamlor::test {

using api::HttpRequest;
using api::HttpResponse;

FakeReply FakeReply::json(int status, QByteArray body)
{
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

FakeReply FakeReply::fail(HttpResponse::Failure failure)
{
    FakeReply r;
    r.kind = Kind::Fail;
    r.failure = failure;
    return r;
}

FakeReply FakeReply::hang()
{
    FakeReply r;
    r.kind = Kind::Hang;
    return r;
}

FakeHttpTransport::FakeHttpTransport(QString pathPrefix) : prefix_(std::move(pathPrefix)) {}

void FakeHttpTransport::setHandler(Handler handler)
{
    handler_ = std::move(handler);
}

void FakeHttpTransport::script(const QByteArray &method, const QString &path, FakeReply reply)
{
    script_.append(Scripted{method, path, std::move(reply)});
}

QStringList FakeHttpTransport::sent() const
{
    QStringList out;
    for (const HttpRequest &r : requests_)
        out << QString::fromLatin1(r.method) + QLatin1Char(' ') + pathOf(r);
    return out;
}

// The path is compared after the prefix is removed: with the prefix "/api", a request to
// "/api/items" counts under "/items". An empty method counts every method.
int FakeHttpTransport::count(const QByteArray &method, const QString &path) const
{
    return int(std::count_if(requests_.cbegin(), requests_.cend(), [&](const HttpRequest &r) {
        return (method.isEmpty() || r.method == method) && pathOf(r) == path;
    }));
}

void FakeHttpTransport::release()
{
    // Swapping first empties held_ at once, so heldCount() drops to 0 before anything resumes. A
    // request held afterwards waits for the next release().
    std::vector<std::coroutine_handle<>> waiting;
    waiting.swap(held_);
    for (const auto handle : waiting)
        QTimer::singleShot(0, [handle] { handle.resume(); });
}

QString FakeHttpTransport::pathOf(const HttpRequest &request) const
{
    const QString path = request.url.path();
    return path.startsWith(prefix_) ? path.mid(prefix_.size()) : path;
}

// The first match wins, whatever its case. A missing header and an empty one both give an empty
// result; hasHeader() tells them apart.
QByteArray FakeHttpTransport::header(const HttpRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool FakeHttpTransport::hasHeader(const HttpRequest &request, const QByteArray &name)
{
    return std::any_of(request.headers.cbegin(), request.headers.cend(),
                       [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

FakeReply FakeHttpTransport::replyFor(const HttpRequest &request)
{
    const QString path = pathOf(request);
    for (qsizetype i = 0; i < script_.size(); ++i) {
        const Scripted &s = script_.at(i);
        // Taking the entry out makes it single-use: with two entries for one path, the first
        // request gets the first, the second gets the second, and a third falls through to the
        // handler.
        if ((s.method.isEmpty() || s.method == request.method) && s.path == path)
            return script_.takeAt(i).reply;
    }
    return handler_ ? handler_(request, path) : FakeReply::json(200);
}

QCoro::Task<HttpResponse> FakeHttpTransport::send(HttpRequest request)
{
    // Recording and matching come before the first suspension, so replies follow the order of the
    // send() calls, not the order in which they complete.
    requests_.append(request);
    const FakeReply reply = replyFor(request);

    Gate gate(this);
    if (reply.held)
        co_await gate;
    else
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    HttpResponse out;
    switch (reply.kind) {
    case FakeReply::Kind::Answer: {
        // As the real transport: a body past the request's cap is cut off,
        // unless a reader takes it as it streams.
        const bool streamed = request.bodyReader && reply.status >= 200 && reply.status <= 299;
        // A body exactly at the cap passes, and a cap of 0 means none. A cut-off reply leaves the
        // status unset.
        if (!streamed && request.maxReplyBytes > 0 && reply.body.size() > request.maxReplyBytes) {
            out.failure = HttpResponse::Failure::TooLarge;
            out.errorText = QStringLiteral("reply too large");
            break;
        }
        out.status = reply.status;
        if (streamed) {
            // As the real transport: a successful body goes to the reader in
            // pieces, here split in three so that a piece ends mid-record.
            const qsizetype third = std::max<qsizetype>(1, reply.body.size() / 3);
            for (qsizetype at = 0; at < reply.body.size(); at += third)
                request.bodyReader->take(reply.body.mid(at, third));
            break;
        }
        out.body = reply.body;
        break;
    }
    case FakeReply::Kind::Fail:
        out.failure = reply.failure;
        out.errorText = QStringLiteral("scripted failure");
        break;
    case FakeReply::Kind::Hang: {
        // As the real transport: the first time-out of the request ends it.
        int limit = 0;
        // The smaller positive limit wins: 2000 and 500 give 500, 0 and 500 also give 500. Two
        // zeros leave 0, meaning no limit.
        for (const int t : {request.receiveTimeoutMs, request.totalTimeoutMs}) {
            if (t > 0)
                limit = limit > 0 ? std::min(limit, t) : t;
        }
        if (request.group) {
            // Its group stopping ends it before its own limit.
            QElapsedTimer waited;
            waited.start();
            while (!request.group->isStopped() && (limit <= 0 || waited.elapsed() < limit))
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // Checked again after the loop, so a stopped group is reported as stopped even if the
            // limit ran out too.
            if (request.group->isStopped()) {
                out.failure = HttpResponse::Failure::Stopped;
                out.errorText = QStringLiteral("request group stopped");
                break;
            }
        } else if (limit > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(limit));
        } else {
            // With neither group nor limit, only release() ends the wait, and it then counts as a
            // time-out. If the reply was also held, that takes two releases.
            co_await gate;
        }
        ++timedOut_;
        out.failure = HttpResponse::Failure::Timeout;
        out.errorText = QStringLiteral("time-out");
        break;
    }
    }
    co_return out;
}

} // namespace vamlor::test
