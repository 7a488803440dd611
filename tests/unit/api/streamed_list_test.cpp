// A collection's answer is read as it streams over the real network stack:
// a reply far past the client's cap for other answers arrives whole, record
// by record and in order, a single record over the limit is refused on its
// own, and an answer that breaks off is no answer at all.

#include "core/api/list_reply.h"
#include "core/api/pharmacy_data_api.h"
#include "core/api/qt_http_transport.h"
#include "support/api_test_base.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <mutex>

using namespace vamlor;
using namespace vamlor::test;

namespace {

// Answers every request with a 200 whose body is made piece by piece as the
// socket drains (piece(i) for i = 0, 1, ... until it gives an empty piece),
// so a body of a hundred MB is never held here. With a length, it is
// announced; a body that ends short of it is a connection closed early.
class PieceServer
{
public:
    PieceServer(std::function<QByteArray(int)> piece, qint64 length) : piece_(std::move(piece)), length_(length)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection())
                serve(socket);
        });
    }
    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + "/api"; }

private:
    void serve(QTcpSocket *socket)
    {
        socket->setParent(&server_);
        auto next = std::make_shared<int>(-1);
        const auto more = [this, socket, next] {
            if (*next < 0 || socket->bytesToWrite() > (1 << 20))
                return;
            const QByteArray piece = piece_(*next);
            if (piece.isEmpty()) {
                if (socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
                return;
            }
            ++*next;
            socket->write(piece);
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, next, more] {
            socket->readAll();
            if (*next >= 0)
                return;
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
            if (length_ >= 0)
                head += "Content-Length: " + QByteArray::number(length_) + "\r\n";
            socket->write(head + "\r\n");
            *next = 0;
            more();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    }

    QTcpServer server_;
    std::function<QByteArray(int)> piece_;
    qint64 length_;
};

// Keeps what the reader is handed, from its worker thread.
class Kept final : public api::RecordReader
{
public:
    void take(js::Record record) override
    {
        std::lock_guard lock(mutex);
        records.append(std::move(record));
    }
    void tooLong(qsizetype index) override
    {
        std::lock_guard lock(mutex);
        tooLongAt.append(index);
    }
    std::mutex mutex;
    QList<js::Record> records;
    QList<qsizetype> tooLongAt;
};

class StreamedList : public ApiTestBase
{
protected:
    void useServer(const PieceServer &server)
    {
        qputenv("VAMLOR_API_BASE_URL", server.baseUrl());
        client().setTransport(&network_);
        // Every other answer is capped far below this one.
        api::ApiClient::ReplyLimits limits;
        limits.maxBytes = 1 << 20;
        client().setReplyLimits(limits);
        api::ApiClient::Timeouts timeouts = client().timeouts();
        timeouts.receiveMs = 10000;
        timeouts.totalMs = 60000;
        client().setTimeouts(timeouts);
    }
    void TearDown() override
    {
        client().setTransport(&http_);
        qunsetenv("VAMLOR_API_BASE_URL");
        ApiTestBase::TearDown();
    }

    api::QtHttpTransport network_;
};

constexpr int kRecords = 1100;
constexpr int kNoteBytes = 90000;
constexpr int kTooLongAt = 500;

QByteArray recordText(int i)
{
    const int note = i == kTooLongAt ? int(api::PharmacyDataApi::kMaxRecordBytes) + 1 : kNoteBytes + i;
    return R"({"id":"r)" + QByteArray::number(i) + R"(","pharmacyId":7,"note":")" + QByteArray(note, 'n') + R"("})";
}

TEST_F(StreamedList, AHundredMegabyteAnswerArrivesWholeAndOneRecordTooLongIsRefused)
{
    const QByteArray start = R"({"meta":{"total":1100},"results":[)";
    const QByteArray end = "]}";
    qint64 length = start.size() + end.size() + kRecords - 1;
    for (int i = 0; i < kRecords; ++i)
        length += recordText(i).size();
    ASSERT_GT(length, 100'000'000);
    PieceServer server(
        [&](int n) -> QByteArray {
            if (n == 0)
                return start;
            if (n <= kRecords)
                return (n > 1 ? "," : "") + recordText(n - 1);
            return n == kRecords + 1 ? end : QByteArray();
        },
        length);
    useServer(server);

    const auto kept = std::make_shared<Kept>();
    const auto got = settle(api::PharmacyDataApi::instance().readList(QStringLiteral("sales"), QStringLiteral("tok"),
                                                                     kept),
                            120000);
    ASSERT_TRUE(got.ok()) << (got.apiError() ? got.apiError()->message().toStdString() : "");
    ASSERT_EQ(kept->records.size(), kRecords - 1);
    EXPECT_EQ(kept->tooLongAt, QList<qsizetype>{kTooLongAt});
    for (int i = 0, r = 0; i < kRecords; ++i) {
        if (i == kTooLongAt)
            continue;
        const js::Record &record = kept->records.at(r++);
        ASSERT_EQ(record.value(QLatin1StringView("id")).toString(), QStringLiteral("r%1").arg(i));
        ASSERT_EQ(record.value(QLatin1StringView("note")).toString().size(), kNoteBytes + i);
    }
}

struct BrokenCase
{
    const char *name;
    QList<QByteArray> pieces;
    qint64 length; // -1: none announced
    bool offline;  // else a malformed answer
};

class BrokenAnswer : public StreamedList, public ::testing::WithParamInterface<BrokenCase>
{
};

TEST_P(BrokenAnswer, IsNoListAtAll)
{
    const BrokenCase &c = GetParam();
    qint64 length = 0;
    for (const QByteArray &p : c.pieces)
        length += p.size();
    PieceServer server([&](int n) { return n < c.pieces.size() ? c.pieces.at(n) : QByteArray(); },
                       c.length == 0 ? length : c.length);
    useServer(server);
    const auto kept = std::make_shared<Kept>();
    const auto got = settle(api::PharmacyDataApi::instance().readList(QStringLiteral("sales"), QStringLiteral("tok"),
                                                                     kept));
    ASSERT_TRUE(got.finished);
    ASSERT_FALSE(got.ok()) << "a broken answer passed as a list";
    if (c.offline) {
        const auto error = got.apiError();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->offline());
    } else {
        EXPECT_TRUE(got.errorAs<std::invalid_argument>());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Api, BrokenAnswer,
    ::testing::Values(
        BrokenCase{"closed_in_a_record", {R"({"results":[{"id":"a"},{"id")"}, 4096, true},
        BrokenCase{"closed_after_a_record", {R"({"results":[{"id":"a"})"}, -1, true},
        BrokenCase{"a_proxy_page", {"<html><body>sign in to the network</body></html>"}, 0, true},
        BrokenCase{"a_record_not_json", {R"({"results":[{"id":"a",}]})"}, 0, true},
        BrokenCase{"results_not_a_list", {R"({"results":{"id":"a"}})"}, 0, false},
        BrokenCase{"an_element_not_an_object", {R"({"results":[{"id":"a"},7]})"}, 0, false}),
    vamlor::test::CaseName());

} // namespace
