#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <optional>

class QTcpSocket;

namespace vamlor::backup {

// The loopback end of a Google sign-in (implicit grant): a small HTTP
// listener on 127.0.0.1 (and ::1 when it can be bound), port 47816, that
// lives only while one sign-in waits. The browser comes back to "/" with the
// token in the URL fragment, which it never sends; the page served there
// hands the fragment back as the query of "/cb". The first "/cb" with a token
// and this sign-in's state completes it; any other completes it with an
// error; later requests get their page and change nothing. The token is
// never logged.
class DriveSignIn : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 47816;

    explicit DriveSignIn(QString state, QObject *parent = nullptr);
    ~DriveSignIn() override;

    // False when the IPv4 loopback port cannot be bound.
    bool listen();
    // Closes the listeners and drops every open connection.
    void close();
    // Ends the wait without a token (the time-out).
    void giveUp(const QString &error);

    bool isSettled() const { return settled_; }
    const std::optional<QString> &token() const { return token_; }
    // Google's error word, "invalid_state" or "popup_closed".
    const QString &error() const { return error_; }

    static QString successText() { return QStringLiteral("تم الربط — يمكنك إغلاق هذه النافذة والعودة إلى VAMLOR."); }
    static QString failureText() { return QStringLiteral("فشل تسجيل الدخول إلى جوجل."); }

signals:
    void settled();

private:
    void accept(QTcpServer *server);
    void read(QTcpSocket *socket);
    // The page of one request, settling the sign-in when it is the callback.
    QByteArray answer(const QString &path, const QString &query);
    void settle(std::optional<QString> token, const QString &error);

    QString state_;
    QTcpServer v4_;
    QTcpServer v6_;
    QList<QPointer<QTcpSocket>> sockets_;
    bool settled_ = false;
    std::optional<QString> token_;
    QString error_;
};

} // namespace vamlor::backup
