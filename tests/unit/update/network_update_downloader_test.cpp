// The network downloader against a tiny loopback server: the body lands in the
// file as it arrives, progress is reported, and every way a download can fail
// comes back as a failure text rather than as a file that looks complete.

#include "core/update/network_update_downloader.h"
#include "support/settle.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::test;
using update::NetworkUpdateDownloader;

namespace {

// Answers every connection with one fixed reply (or with silence).
class OneReplyServer
{
public:
    // Replies as soon as the first bytes of a request arrive, without parsing it. An empty reply
    // leaves the connection open and silent, so only the downloader's own time limit can end that
    // wait.
    explicit OneReplyServer(QByteArray reply) : reply_(std::move(reply))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (!reply_.isEmpty()) {
                        socket->write(reply_);
                        // Qt sends the bytes still waiting to be written before it closes, so a
                        // large reply is not cut off here.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        // No port is given, so the system picks a free one and url() reads it back. EXPECT is used
        // because googletest's ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(server_.serverPort()));
    }

private:
    QTcpServer server_;
    QByteArray reply_;
};

// The length header is taken from the body, so these replies are complete: the 21-byte 404 page
// announces 21. A short body has to be written by hand, as the cut_short case does.
QByteArray httpReply(int status, const QByteArray &body)
{
    return QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(status) +
           QByteArrayLiteral(" X\r\nContent-Length: ") + QByteArray::number(body.size()) +
           QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + body;
}

class NetworkDownload : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString target() const { return dir_.filePath(QStringLiteral("vamlor-setup-1.exe")); }

    // A file that cannot be opened reads as empty, so comparing with a non-empty body also proves
    // that the file exists.
    QByteArray written() const
    {
        QFile file(target());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

TEST_F(NetworkDownload, WritesTheBodyAndReportsProgress)
{
    const QByteArray body(300 * 1024, 'x');
    OneReplyServer server(httpReply(200, body));
    NetworkUpdateDownloader downloader;
    // Starting at -1 tells a callback that never ran from one that reported 0.
    qint64 lastReceived = -1;
    qint64 lastTotal = -1;
    const auto got = settle(downloader.download(server.url(), target(), [&](qint64 received, qint64 total) {
        lastReceived = received;
        lastTotal = total;
    }));
    ASSERT_TRUE(got.ok());
    // An empty text is the downloader's answer for success; a failure gives a non-empty one.
    EXPECT_EQ(*got.value, QString());
    EXPECT_EQ(written(), body);
    EXPECT_EQ(lastReceived, body.size());
    EXPECT_EQ(lastTotal, body.size());
}

TEST_F(NetworkDownload, ReplacesAnOlderFileOfTheSameName)
{
    {
        QFile old(target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old file is longer than the new body on purpose: without truncation, 997 of its 1000
        // bytes would remain after "new".
        old.write(QByteArray(1000, 'o'));
    }
    OneReplyServer server(httpReply(200, "new"));
    NetworkUpdateDownloader downloader;
    ASSERT_EQ(*settle(downloader.download(server.url(), target(), {})).value, QString());
    EXPECT_EQ(written(), QByteArray("new"));
}

struct FailureCase
{
    const char *name;
    QByteArray reply; // empty: the server accepts and never answers
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from NetworkDownload.
class NetworkDownloadFailure : public NetworkDownload, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(NetworkDownloadFailure, IsReportedAsAFailure)
{
    OneReplyServer server(GetParam().reply);
    NetworkUpdateDownloader::Timeouts limits;
    // The no_answer case lasts until a limit expires, so short limits keep it quick.
    limits.connectMs = 200;
    limits.receiveMs = 1000;
    NetworkUpdateDownloader downloader(limits);
    const auto got = settle(downloader.download(server.url(), target(), {}));
    ASSERT_TRUE(got.ok()) << "failures are answers, not exceptions";
    EXPECT_FALSE(got.value->isEmpty());
}

// The 404 case has a complete body that must not pass for a download. The cut_short case announces
// 100 bytes, sends 9 and closes.
INSTANTIATE_TEST_SUITE_P(
    Faults, NetworkDownloadFailure,
    ::testing::Values(FailureCase{"not_found_page", httpReply(404, "<html>not here</html>")},
                      FailureCase{"server_error", httpReply(500, "")},
                      FailureCase{
                          "cut_short",
                          QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part")},
                      FailureCase{"no_answer", QByteArray()}),
    vamlor::test::CaseName());

TEST_F(NetworkDownload, NothingListeningIsAFailure)
{
    quint16 port = 0;
    {
        // The probe borrows a free port and gives it up at the end of the block, so the download
        // then meets a port where nobody listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    NetworkUpdateDownloader downloader;
    const auto got =
        settle(downloader.download(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), target(), {}));
    ASSERT_TRUE(got.ok());
    EXPECT_FALSE(got.value->isEmpty());
}

TEST_F(NetworkDownload, UnwritableTargetIsAFailure)
{
    // The server's reply is good, so the failure can only come from the target, whose folders do
    // not exist.
    OneReplyServer server(httpReply(200, "x"));
    NetworkUpdateDownloader downloader;
    const auto got =
        settle(downloader.download(server.url(), dir_.filePath(QStringLiteral("no/such/dir/f.exe")), {}));
    ASSERT_TRUE(got.ok());
    EXPECT_FALSE(got.value->isEmpty());
}

} // namespace
