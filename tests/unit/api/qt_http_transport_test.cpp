// The real network seam against a raw loopback server: which outcomes count
// as answers, which as "no answer", and that a time-out really aborts the
// request (the server sees the connection closed), so a late answer can never
// apply a write the caller was told had failed.

#include "core/api/qt_http_transport.h"
#include "core/api/system_proxy_cache.h"
#include "support/settle.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QThread>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace vamlor;
using namespace vamlor::test;
using api::HttpRequest;
using api::HttpResponse;

namespace {

// A loopback server that reads one request per connection and then does what
// the test tells it.
class RawServer
{
public:
    // What happens once a whole request has been read: Answer writes the canned bytes, Close drops
    // the connection without a reply, Hang stays silent, and Trickle starts an answer it cannot
    // finish in time. Blurt alone does not wait for a whole request.
    enum class Act { Answer, Close, Hang, Trickle, Blurt };

    // Port 0 lets the system pick a free port, so tests do not collide. The slots run on the
    // thread that built the server, so the server moves forward only while that thread runs its
    // event loop.
    explicit RawServer(Act act, QByteArray answer = {}) : act_(act), answer_(std::move(answer))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection())
                accept(socket);
        });
    }

    quint16 port() const { return server_.serverPort(); }
    QUrl url(const QString &path = QStringLiteral("/api/x")) const
    {
        // The path goes in last: a query such as q=a+b%26c contains %26, which a later arg() would
        // take for a place marker.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }
    int requests() const { return requests_; }
    // Counts connections that ended before this server marked them answered, so a close made by
    // the server itself is left out.
    int closedByClient() const { return closedByClient_; }
    QByteArray lastRequest() const { return lastRequest_; }

private:
    void accept(QTcpSocket *socket)
    {
        socket->setParent(&server_);
        // One buffer and one flag per connection. Both slots outlive this call, so they share
        // ownership of what they capture.
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, answered] {
            if (!*answered)
                ++closedByClient_;
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
            buffer->append(socket->readAll());
            if (act_ == Act::Blurt) {
                // Answers whatever arrives, even a TLS greeting, in plain text.
                *answered = true;
                socket->write(answer_);
                socket->flush();
                return;
            }
            // A request may arrive in several reads, so nothing is decided until the blank line
            // that ends the headers is in the buffer.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Stays 0 when no length is announced, as with a GET without a body; the request is
            // then complete at the blank line.
            qsizetype length = 0;
            for (const QByteArray &line : buffer->left(end).split('\n')) {
                // The lowercased prefix is 15 characters long, so mid(15) leaves the value.
                // Splitting on '\n' leaves a '\r' behind, which trimmed() removes: " 2\r" becomes
                // 2.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // The 4 is the blank line's own "\r\n\r\n". With end at 120 and a length of 2, the
            // request is whole at 126 bytes.
            if (buffer->size() < end + 4 + length)
                return;
            ++requests_;
            lastRequest_ = *buffer;
            // Emptied so that a further request on the same connection is parsed from its own
            // first byte.
            buffer->clear();
            switch (act_) {
            case Act::Answer:
                *answered = true;
                socket->write(answer_);
                socket->flush();
                break;
            case Act::Close:
                *answered = true;
                // The flag has to be set before this call, since close() can emit disconnected at
                // once and the slot would count it as the client's doing.
                socket->close();
                break;
            case Act::Hang:
            // Blurt has already returned above; it is listed so that the switch names every value.
            case Act::Blurt:
                break;
            case Act::Trickle: {
                // Promises 100000 bytes, then adds two every 10 ms, which would take over eight
                // minutes. The connection stays unanswered in the flag's sense, so the client's
                // abort is counted.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n[");
                // The socket owns the timer, so the writes stop when the socket is destroyed.
                auto *timer = new QTimer(socket);
                QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("1,"); });
                timer->start(10);
                break;
            }
            }
        });
    }

    QTcpServer server_;
    Act act_;
    QByteArray answer_;
    int requests_ = 0;
    int closedByClient_ = 0;
    QByteArray lastRequest_;
};

// Builds a complete answer whose announced length matches the body: "{}" gives Content-Length: 2.
// Each extra header must bring its own "\r\n", because they are pasted in just before the
// Connection line.
QByteArray http(int status, const QByteArray &reason, const QByteArray &body,
                const QByteArray &extraHeaders = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

// Sets two-second connect and receive limits, so a broken exchange fails quickly. The total limit
// keeps its default unless a test sets it.
HttpRequest request(const QUrl &url, const QByteArray &method = "GET")
{
    HttpRequest r;
    r.method = method;
    r.url = url;
    r.connectTimeoutMs = 2000;
    r.receiveTimeoutMs = 2000;
    return r;
}

struct AnswerCase {
    const char *name;
    QByteArray answer;
    int status;
    QByteArray body;
};

class TransportAnswer : public ::testing::TestWithParam<AnswerCase>
{
};

// A response reports trouble in its failure field, apart from got.ok(), which also holds for
// refused and timed-out requests. Even a 500 must therefore come back with failure None, and its
// status and body unchanged.
TEST_P(TransportAnswer, EveryStatusIsAnAnswer)
{
    const AnswerCase &c = GetParam();
    RawServer server(RawServer::Act::Answer, c.answer);
    api::QtHttpTransport transport;
    const auto got = settle(transport.send(request(server.url(), "POST")));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value->failure, HttpResponse::Failure::None) << got.value->errorText.toStdString();
    EXPECT_EQ(got.value->status, c.status);
    EXPECT_EQ(got.value->body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransportAnswer,
    ::testing::Values(
        AnswerCase{"created", http(201, "Created", R"({"id":1})"), 201, R"({"id":1})"},
        AnswerCase{"no_content", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", 204, ""},
        AnswerCase{"unauthorised", http(401, "Unauthorized", R"({"message":"x"})"), 401, R"({"message":"x"})"},
        AnswerCase{"forbidden", http(403, "Forbidden", "{}"), 403, "{}"},
        AnswerCase{"unprocessable", http(422, "Unprocessable", R"({"errors":{}})"), 422, R"({"errors":{}})"},
        AnswerCase{"throttled", http(429, "Too Many", "{}"), 429, "{}"},
        AnswerCase{"server_error_html", http(500, "Error", "<html>oops</html>"), 500, "<html>oops</html>"},
        AnswerCase{"bad_gateway", http(502, "Bad Gateway", ""), 502, ""},
        // A redirect to another server is an answer, not followed: the
        // session headers must not travel there.
        AnswerCase{"redirect_elsewhere_not_followed",
                   http(302, "Found", "", "Location: http://127.0.0.2:9/api/x\r\n"), 302, ""}),
    vamlor::test::CaseName());

TEST(QtHttpTransport, SendsMethodHeadersAndBodyAsGiven)
{
    RawServer server(RawServer::Act::Answer, http(200, "OK", "{}"));
    api::QtHttpTransport transport;
    // The query holds a '+' and an escaped '&'. Decoding %26 on the way would turn one parameter
    // into two, so the request line is compared byte for byte.
    HttpRequest r = request(server.url(QStringLiteral("/api/customers?q=a+b%26c")), "PATCH");
    r.headers = {{"Authorization", "Bearer t"}, {"Idempotency-Key", "q1"}, {"Content-Type", "application/json"}};
    r.body = R"({"name":"سامر"})";
    ASSERT_TRUE(settle(transport.send(r)).ok());
    const QByteArray seen = server.lastRequest();
    EXPECT_TRUE(seen.startsWith("PATCH /api/customers?q=a+b%26c HTTP/1.1\r\n")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("Authorization: Bearer t\r\n"));
    EXPECT_TRUE(seen.contains("Idempotency-Key: q1\r\n"));
    EXPECT_TRUE(seen.endsWith(R"({"name":"سامر"})"));
}

// A user behind a proxy reaches the server through it, and the system is
// asked for it once, not at every request (every key of a catalogue search),
// and away from the interface thread.
TEST(QtHttpTransport, GoesThroughTheSystemsProxyAskedOncePerServer)
{
    // The raw server plays the proxy here. For plain http a client sends a proxy the full URL in
    // the request line, so the host in the URL need not resolve, and the request line shows which
    // way the request went.
    RawServer proxy(RawServer::Act::Answer, http(200, "OK", "{}"));
    // Atomic because the callback is expected to run on another thread than the one that reads
    // these.
    std::atomic<int> asked = 0;
    std::atomic<bool> askedHere = false;
    const QNetworkProxy system(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port());
    api::QtHttpTransport transport(std::make_shared<api::SystemProxyCache>([&](const QNetworkProxyQuery &) {
        ++asked;
        // Sticks once true, so a single call on the main thread is enough to fail the test,
        // whichever call it was.
        askedHere = askedHere || QThread::currentThread() == qApp->thread();
        return QList<QNetworkProxy>{system};
    }));
    for (const char *q : {"a", "ab", "abc"}) {
        const QByteArray url = QByteArray("http://catalogue.invalid/api/materials?q=") + q;
        const auto got = settle(transport.send(request(QUrl(QString::fromLatin1(url)))));
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got.value->status, 200) << got.value->errorText.toStdString();
        EXPECT_TRUE(proxy.lastRequest().startsWith(QByteArray("GET " + url + " HTTP/1.1\r\n")))
            << proxy.lastRequest().toStdString();
    }
    EXPECT_EQ(proxy.requests(), 3);
    // The three URLs differ only in their query, so they share one server and one answer.
    EXPECT_EQ(asked, 1);
    // Asking can take the system most of a second: never on the sending thread.
    EXPECT_FALSE(askedHere);
}

TEST(QtHttpTransport, RefusedConnectionIsNoAnswer)
{
    // Finds a port with no listener: the probe is given a free one, and leaving the block destroys
    // it, so the later connection is refused.
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    api::QtHttpTransport transport;
    const auto got = settle(transport.send(request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/x").arg(port)))));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value->failure, HttpResponse::Failure::Connection);
}

TEST(QtHttpTransport, ConnectionClosedBeforeTheAnswerIsNoAnswer)
{
    RawServer server(RawServer::Act::Close);
    api::QtHttpTransport transport;
    const auto got = settle(transport.send(request(server.url(), "POST")));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value->failure, HttpResponse::Failure::Connection);
    // A minimum rather than an exact count, so a repeat on a fresh connection would not fail the
    // test. It shows that the request did arrive, unlike in the refused case.
    EXPECT_GE(server.requests(), 1);
}

// Limits are in milliseconds. A totalMs of 0 appears in the rows where the connect or receive
// limit is the one meant to strike.
struct TimeoutCase {
    const char *name;
    RawServer::Act act;
    int connectMs;
    int receiveMs;
    int totalMs;
    bool tls = false;
};

class TransportTimeout : public ::testing::TestWithParam<TimeoutCase>
{
};

TEST_P(TransportTimeout, AbortsTheRequest)
{
    const TimeoutCase &c = GetParam();
    RawServer server(c.act);
    api::QtHttpTransport transport;
    // The secure case speaks TLS to a server that stays silent, so the handshake gets no reply and
    // the connect limit has to end it.
    HttpRequest r = request(c.tls ? QUrl(QStringLiteral("https://127.0.0.1:%1/api/x").arg(server.port()))
                                  : server.url(),
                            "POST");
    r.connectTimeoutMs = c.connectMs;
    r.receiveTimeoutMs = c.receiveMs;
    r.totalTimeoutMs = c.totalMs;
    r.body = "{}";
    const auto got = settle(transport.send(r));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value->failure, HttpResponse::Failure::Timeout);
    if (c.tls) {
        // Nothing went out; Qt may keep the half-open connection for a while.
        EXPECT_EQ(server.requests(), 0);
        return;
    }
    // The connection is really closed, not left to deliver a late answer.
    EXPECT_TRUE(spinUntil([&] { return server.closedByClient() >= 1; }, 5000));
}

// Each row makes one limit 100 or 150 ms and sets the others to 1000 ms or more, or to 0, so a
// pass points at the limit under test. In the trickle row bytes arrive every 10 ms, well inside
// the 1000 ms receive limit, and the 150 ms total has to cut it off.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransportTimeout,
    ::testing::Values(TimeoutCase{"nothing_received", RawServer::Act::Hang, 5000, 100, 0},
                      TimeoutCase{"whole_exchange_too_long", RawServer::Act::Hang, 5000, 5000, 100},
                      // Bytes keep coming, so only the total limit can end it.
                      TimeoutCase{"answer_trickles_past_the_total_limit", RawServer::Act::Trickle, 5000, 1000, 150},
                      // The request never goes out on a secure connection.
                      TimeoutCase{"handshake_never_finishes", RawServer::Act::Hang, 100, 5000, 0, true}),
    vamlor::test::CaseName());

// The server replies to the TLS greeting with plain HTTP text, which is no valid handshake. The
// host was reached, so the failure must be Certificate and not Connection, the value a refused
// connection gives.
TEST(QtHttpTransport, FailedTlsHandshakeIsNotTakenForOffline)
{
    RawServer server(RawServer::Act::Blurt, http(200, "OK", "{}"));
    api::QtHttpTransport transport;
    const auto got =
        settle(transport.send(request(QUrl(QStringLiteral("https://127.0.0.1:%1/api/x").arg(server.port())))));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value->failure, HttpResponse::Failure::Certificate) << got.value->errorText.toStdString();
}

} // namespace
