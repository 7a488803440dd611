#pragma once

// Google's part on loopback, plain http: every request is recorded with its
// decoded query and answered as a script says (a status, a body and headers,
// or no answer at all). The tests script it case by case; the drive_sim
// program plays Google with GooglePlay for the demo.

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <utility>

namespace vamlor::drivesim {

struct DriveRequest
{
    QByteArray method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct DriveAnswer
{
    int status = 200;
    QByteArray body = "{}";
    bool hang = false; // never answer
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers = {}; // sent after the content headers
};

class DriveStandIn
{
public:
    using Script = std::function<DriveAnswer(const DriveRequest &)>;

    // On 127.0.0.1 only; port 0 takes a free one.
    explicit DriveStandIn(quint16 port = 0)
    {
        server_.listen(QHostAddress::LocalHost, port);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
                // A long-running stand-in would keep every connection it had.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    bool isListening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    Script script = [](const DriveRequest &) { return DriveAnswer{}; };
    QList<DriveRequest> requests;

    // Closes the connections of the requests left without an answer: their
    // callers end now, when the test says, not when a timer runs out.
    void dropHanging()
    {
        for (const QPointer<QTcpSocket> &s : std::exchange(hanging_, {}))
            if (s)
                s->abort();
    }
    // Whether requests are kept in `requests` (a long-running stand-in
    // would hold every upload).
    bool keepRequests = true;

private:
    void read(QTcpSocket *s)
    {
        QByteArray data = s->property("data").toByteArray() + s->readAll();
        s->setProperty("data", data);
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        DriveRequest r;
        const QList<QByteArray> lines = data.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        const QUrl target(QString::fromUtf8(first.value(1)));
        r.path = target.path();
        r.query = QUrlQuery(target);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0)
                r.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        const qsizetype length = r.headers.value("content-length").toLongLong();
        if (data.size() - end - 4 < length)
            return;
        r.body = data.mid(end + 4, length);
        s->setProperty("data", QByteArray());
        if (keepRequests)
            requests.append(r);
        const DriveAnswer a = script(r);
        if (a.hang) {
            hanging_.append(s);
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: " + a.contentType +
                          "\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        for (const auto &[name, value] : a.headers)
            head += name + ": " + value + "\r\n";
        s->write(head + "Connection: close\r\n\r\n" + a.body);
        s->disconnectFromHost();
    }

    QTcpServer server_;
    QList<QPointer<QTcpSocket>> hanging_;
};

} // namespace vamlor::drivesim
