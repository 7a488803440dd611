#include "core/backup/drive_sign_in.h"

#include <QTcpSocket>
#include <QUrlQuery>

namespace vamlor::backup {

using namespace Qt::StringLiterals;

namespace {

// A request line and its headers fit in this; anything longer is no browser
// of ours coming back.
constexpr qsizetype kMaxRequest = 16 * 1024;

QByteArray page(const QString &body)
{
    return (u"<!doctype html><html dir=\"rtl\" lang=\"ar\"><head><meta charset=\"utf-8\"><title>VAMLOR</title></head>"
            u"<body>"_s + body + u"</body></html>"_s)
        .toUtf8();
}

// Hands the fragment (else the query) of the redirect to "/cb" as its query.
const char kForwardScript[] =
    "<script>var h=location.hash?location.hash.substring(1):(location.search?location.search.substring(1):\"\");"
    "location.replace(\"/cb?\"+h);</script>";

} // namespace

DriveSignIn::DriveSignIn(QString state, QObject *parent) : QObject(parent), state_(std::move(state))
{
    for (QTcpServer *server : {&v4_, &v6_})
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
}

DriveSignIn::~DriveSignIn()
{
    close();
}

bool DriveSignIn::listen()
{
    if (!v4_.listen(QHostAddress::LocalHost, kPort))
        return false;
    // A computer without IPv6 loopback signs in over IPv4 alone.
    v6_.listen(QHostAddress::LocalHostIPv6, kPort);
    return true;
}

void DriveSignIn::close()
{
    v4_.close();
    v6_.close();
    for (const QPointer<QTcpSocket> &s : std::as_const(sockets_))
        if (s) {
            s->abort();
            s->deleteLater();
        }
    sockets_.clear();
}

void DriveSignIn::giveUp(const QString &error)
{
    settle(std::nullopt, error);
}

void DriveSignIn::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        sockets_.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void DriveSignIn::read(QTcpSocket *socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    if (request.size() > kMaxRequest) {
        socket->abort();
        return;
    }
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("request", request);
        return;
    }
    // "GET /cb?access_token=...&state=... HTTP/1.1"
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QString target = line.size() >= 2 ? QString::fromUtf8(line.at(1)) : QString();
    const qsizetype q = target.indexOf(u'?');
    const QByteArray body = answer(q < 0 ? target : target.left(q), q < 0 ? QString() : target.mid(q + 1));
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                  "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // An answered connection finishes sending its page on its own, even
    // after the sign-in ended and the listeners are gone.
    socket->disconnect(this);
    sockets_.removeAll(socket);
    socket->setParent(nullptr);
    socket->disconnectFromHost();
}

QByteArray DriveSignIn::answer(const QString &path, const QString &query)
{
    if (path != u"/cb")
        return page(QString::fromLatin1(kForwardScript));
    const QUrlQuery items(query);
    const bool hasToken = items.hasQueryItem(u"access_token"_s);
    const QString token = items.queryItemValue(u"access_token"_s, QUrl::FullyDecoded);
    const bool ours = hasToken && !token.isEmpty() && items.queryItemValue(u"state"_s, QUrl::FullyDecoded) == state_;
    if (!settled_) {
        if (ours) {
            settle(token, {});
        } else {
            const QString error = items.queryItemValue(u"error"_s, QUrl::FullyDecoded);
            settle(std::nullopt, error.isEmpty() ? u"invalid_state"_s : error);
        }
    }
    // The page says "connected" only for the token this sign-in took: a
    // wrong state must not tell the user it worked.
    const bool connected = ours && token_ && *token_ == token;
    return page(u"<p>"_s + (connected ? successText() : failureText()) + u"</p>"_s);
}

void DriveSignIn::settle(std::optional<QString> token, const QString &error)
{
    if (settled_)
        return;
    settled_ = true;
    token_ = std::move(token);
    error_ = error;
    // Told from the event loop: the one waiting ends the listener, which
    // must not happen while it is still answering the request.
    QMetaObject::invokeMethod(this, &DriveSignIn::settled, Qt::QueuedConnection);
}

} // namespace vamlor::backup
