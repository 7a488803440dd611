#pragma once

// Google's part on loopback, plain http: the Drive files endpoint (folder
// lookup and creation) and the multipart upload, each answering as the test
// scripts it (a status and a body, or no answer at all), and recording every
// request with its decoded query. The browser is a URL opener that reads the
// authorization page's query and comes back to the program's listener the
// way a browser does: "/" first, then the fragment as "/cb?...".

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace vamlor::test::backup {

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
};

class DriveStandIn
{
public:
    using Script = std::function<DriveAnswer(const DriveRequest &)>;

    DriveStandIn()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    Script script = [](const DriveRequest &) { return DriveAnswer{}; };
    QList<DriveRequest> requests;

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
        requests.append(r);
        const DriveAnswer a = script(r);
        if (a.hang)
            return;
        s->write("HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: application/json\r\n"
                 "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body);
        s->disconnectFromHost();
    }

    QTcpServer server_;
};

// The browser: what the authorization page does after the user agreed, as
// the test scripts it: the fragment the redirect carries ("" for no
// callback at all).
class FakeBrowser
{
public:
    QList<QUrl> opened;
    // Gets the fragment from the opened authorization URL's query.
    std::function<QString(const QUrlQuery &)> fragment;
    QByteArray rootPage;   // what "/" served
    QByteArray callbackPage; // what "/cb" served

    bool open(const QUrl &url)
    {
        opened.append(url);
        const QString f = fragment ? fragment(QUrlQuery(url)) : QString();
        if (!f.isEmpty())
            comeBack(f);
        return true;
    }

private:
    // "/" first (the page whose script forwards the fragment), then "/cb".
    void comeBack(const QString &fragment)
    {
        QNetworkReply *root = network_.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:47816/"))));
        QObject::connect(root, &QNetworkReply::finished, root, [this, root, fragment] {
            rootPage = root->readAll();
            root->deleteLater();
            QNetworkReply *cb =
                network_.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:47816/cb?") + fragment)));
            QObject::connect(cb, &QNetworkReply::finished, cb, [this, cb] {
                callbackPage = cb->readAll();
                cb->deleteLater();
            });
        });
    }

    QNetworkAccessManager network_;
};

} // namespace vamlor::test::backup
