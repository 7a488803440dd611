// Replies are bounded: a server that sends its answer a byte at a time (which
// never trips the receive time-out) is given up on at the whole-exchange
// limit, and a reply longer than its cap is cut off with a message instead of
// being held in memory. Runs the client over the real network stack against
// a raw server on loopback.

#include "core/api/qt_http_transport.h"
#include "core/db/local_db.h"
#include "support/api_test_base.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace vamlor;
using namespace vamlor::test;

namespace {

// Answers every request with `answer`, `step` bytes every `everyMs` ms (all at
// once when step is 0), then closes the connection.
class SlowServer
{
public:
    SlowServer(QByteArray answer, int step, int everyMs) : answer_(std::move(answer)), step_(step), everyMs_(everyMs)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection())
                accept(socket);
        });
    }

    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + "/api"; }
    int closedEarly() const { return closedEarly_; }

private:
    void accept(QTcpSocket *socket)
    {
        socket->setParent(&server_);
        auto sent = std::make_shared<qsizetype>(0);
        auto started = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, sent] {
            if (*sent < answer_.size())
                ++closedEarly_;
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, sent, started] {
            socket->readAll();
            if (*started)
                return;
            *started = true;
            if (step_ == 0) {
                *sent = answer_.size();
                socket->write(answer_);
                socket->disconnectFromHost();
                return;
            }
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, sent, timer] {
                socket->write(answer_.mid(*sent, step_));
                *sent += step_;
                if (*sent >= answer_.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(everyMs_);
        });
    }

    QTcpServer server_;
    QByteArray answer_;
    int step_;
    int everyMs_;
    int closedEarly_ = 0;
};

QByteArray ok(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class ReplyLimits : public ApiTestBase
{
protected:
    // Points the client at the server through the real network stack.
    void useServer(const SlowServer &server)
    {
        qputenv("VAMLOR_API_BASE_URL", server.baseUrl());
        client().setTransport(&network_);
    }
    void TearDown() override
    {
        client().setTransport(&http_);
        ApiTestBase::TearDown();
    }

    api::QtHttpTransport network_;
};

TEST_F(ReplyLimits, AReplyTricklingInIsGivenUpAtTheWholeExchangeLimit)
{
    // 48 bytes, one every 80 ms: about 4 s in all, yet never 80 ms without a
    // byte, so only a limit on the whole exchange ends it.
    SlowServer server(ok(R"({"results":[1,2,3,4,5,6,7,8,9,10,11,12,13,14]})"), 1, 80);
    useServer(server);
    api::ApiClient::Timeouts limits = client().timeouts();
    limits.receiveMs = 1000;
    limits.totalMs = 600;
    client().setTimeouts(limits);

    const auto got = settle(client().get(QStringLiteral("/pharmacy-data/sales"), QStringLiteral("tok"), {},
                                         /*offlineCache=*/false));
    ASSERT_TRUE(got.finished);
    const auto error = got.apiError();
    ASSERT_TRUE(error) << "the trickled reply was taken";
    EXPECT_TRUE(error->offline());
    EXPECT_EQ(error->message(), QStringLiteral("لا يوجد اتصال بالإنترنت حاليًا"));
    // The request was really dropped, not left to finish.
    EXPECT_TRUE(spinUntil([&] { return server.closedEarly() >= 1; }, 5000));
}

struct CapCase
{
    const char *name;
    qint64 clientCap; // 0: the default
    qint64 callCap;   // 0: the client's
    int bodyBytes;
    bool chunked; // sent without a length, so only what arrives tells
    bool taken;
};

class ReplyCap : public ReplyLimits, public ::testing::WithParamInterface<CapCase>
{
};

TEST_P(ReplyCap, ALongerReplyIsCutOffWithAMessage)
{
    const CapCase &c = GetParam();
    // {"results":["xxxx..."]} of the given size.
    const QByteArray body = R"({"results":[")" + QByteArray(c.bodyBytes - 16, 'x') + R"("]})";
    ASSERT_EQ(body.size(), c.bodyBytes);
    const QByteArray answer = c.chunked ? "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                          "Connection: close\r\n\r\n" + body
                                        : ok(body);
    SlowServer server(answer, 0, 0);
    useServer(server);
    if (c.clientCap > 0) {
        api::ApiClient::ReplyLimits limits;
        limits.maxBytes = c.clientCap;
        client().setReplyLimits(limits);
    }

    const auto got = settle(client().get(QStringLiteral("/pharmacy-data/sales"), QStringLiteral("tok"), {},
                                         /*offlineCache=*/false, c.callCap));
    ASSERT_TRUE(got.finished);
    if (c.taken) {
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got.value->toMap().value(QLatin1StringView("results")).toArray().at(0).toString().size(),
                  c.bodyBytes - 16);
        return;
    }
    const auto error = got.apiError();
    ASSERT_TRUE(error) << "the reply was taken";
    EXPECT_FALSE(error->offline());
    EXPECT_FALSE(error->statusCode());
    const qint64 cap = c.callCap > 0 ? c.callCap : c.clientCap;
    EXPECT_EQ(error->message(), api::ApiClient::replyTooLargeMessage(cap));
}

INSTANTIATE_TEST_SUITE_P(
    ApiClient, ReplyCap,
    ::testing::Values(CapCase{"announced_over_client_cap", 100000, 0, 200000, false, false},
                      CapCase{"arriving_over_client_cap", 100000, 0, 200000, true, false},
                      CapCase{"at_the_cap", 100000, 0, 100000, false, true},
                      CapCase{"call_cap_is_lower", 0, 50000, 60000, false, false},
                      CapCase{"call_cap_is_higher", 100000, 300000, 200000, true, true}),
    vamlor::test::CaseName());

// A whole collection fetched without the offline cache is never read back
// from it: writing its text there again costs a copy of the reply and a
// large database write for nothing.
TEST_F(ReplyLimits, OnlyAnswersThatMayBeReadBackAreCached)
{
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::json(200, R"({"results":[]})");
    });
    for (const bool offlineCache : {false, true}) {
        const QString path = offlineCache ? QStringLiteral("/stock") : QStringLiteral("/pharmacy-data/sales");
        ASSERT_TRUE(settle(client().get(path, QStringLiteral("tok"), {}, offlineCache)).ok());
        const QString key = api::ApiClient::cacheKey(QStringLiteral("tok"), QStringLiteral("GET"), path, {});
        EXPECT_EQ(db::LocalDb::instance().readCachedGet(key).has_value(), offlineCache) << path.toStdString();
    }
}

TEST(ApiClientReplyLimits, TheMessageNamesTheCapInMegabytes)
{
    EXPECT_EQ(api::ApiClient::replyTooLargeMessage(qint64(64) << 20),
              QStringLiteral("رد الخادم أكبر من الحد المسموح به (64 ميغابايت) — تعذّرت قراءته"));
}

} // namespace
