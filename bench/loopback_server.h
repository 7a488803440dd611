#pragma once

// An HTTP server on loopback for the benchmarks that read replies through the
// program's real network stack: it answers each request with the body its
// function gives for the request line, 1 MB at a time as the socket drains,
// so it holds no copy of its own of a large reply.

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <memory>

namespace vamlor::bench {

class LoopbackServer
{
public:
    // bodyFor: the request line ("GET /api/... HTTP/1.1") -> the answer's body.
    explicit LoopbackServer(std::function<QByteArray(const QByteArray &requestLine)> bodyFor)
        : bodyFor_(std::move(bodyFor))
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
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        struct Exchange
        {
            QByteArray request;
            QByteArray body;
            qsizetype sent = -1; // -1: the request is still arriving
        };
        auto x = std::make_shared<Exchange>();
        const auto more = [socket, x] {
            if (x->sent < 0 || socket->bytesToWrite() > (1 << 20))
                return;
            if (x->sent >= x->body.size()) {
                if (socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
                return;
            }
            const qsizetype n = std::min<qsizetype>(1 << 20, x->body.size() - x->sent);
            socket->write(x->body.constData() + x->sent, n);
            x->sent += n;
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, x, more] {
            x->request.append(socket->readAll());
            if (x->sent >= 0 || !x->request.contains("\r\n\r\n"))
                return;
            x->body = bodyFor_(x->request.left(x->request.indexOf("\r\n")));
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(x->body.size()) + "\r\nConnection: close\r\n\r\n");
            x->sent = 0;
            more();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    }

    QTcpServer server_;
    std::function<QByteArray(const QByteArray &)> bodyFor_;
};

} // namespace vamlor::bench
