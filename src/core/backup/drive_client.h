#pragma once

#include "core/backup/backup_error.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::backup {

// Backup copies in the user's own Google Drive: the sign-in through the
// browser and the loopback listener (the token is held in memory only), the
// backup folder found by name or created, and multipart uploads. Its own
// HTTP client, apart from the cloud API's. UI thread only.
class DriveClient
{
public:
    // Where Google answers: these defaults, or the addresses stored under
    // authUrlPrefKey() and apiUrlPrefKey() (tests and a proxying network point
    // them elsewhere, a stand-in on loopback among them); plain http is
    // refused for any other host, so a token never travels unencrypted.
    struct Endpoints
    {
        QString auth = QStringLiteral("https://accounts.google.com");
        QString api = QStringLiteral("https://www.googleapis.com");
    };
    // Milliseconds.
    struct Timing
    {
        int signInMs = 300 * 1000;
        // A stalled connection must not hold a pass for ever: the next pass
        // would be skipped behind it.
        int requestMs = 60 * 1000;
        int uploadMs = 10 * 60 * 1000;
    };

    DriveClient();
    static DriveClient &instance();
    // Replaces the process client (tests); nullptr restores the default.
    static void setInstance(DriveClient *client);

    // Overrides the stored addresses for this client.
    void setEndpoints(const Endpoints &endpoints) { endpoints_ = endpoints; }
    // The addresses in use now.
    Endpoints endpoints() const;
    void setTiming(const Timing &timing) { timing_ = timing; }
    // Opens a page in the system browser; the program gives the platform's.
    // False when no browser opened.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { openUrl_ = std::move(opener); }
    // Told the sign-in page's address when no browser opened on it: the
    // user opens it by hand while the sign-in waits.
    using ByHand = std::function<void(const QUrl &)>;

    static QString clientIdPrefKey() { return QStringLiteral("zr_gdrive_client_id"); }
    static QString folderIdPrefKey() { return QStringLiteral("zr_gdrive_folder_id"); }
    static QString authUrlPrefKey() { return QStringLiteral("zr_gdrive_auth_url"); }
    static QString apiUrlPrefKey() { return QStringLiteral("zr_gdrive_api_url"); }
    static QString folderName() { return QStringLiteral("نسخ VAMLOR الاحتياطية"); }
    static QString folderMime() { return QStringLiteral("application/vnd.google-apps.folder"); }
    static QString redirectUri() { return QStringLiteral("http://localhost:47816"); }
    static QString scope() { return QStringLiteral("https://www.googleapis.com/auth/drive.file"); }

    // The stored client id, "" when none.
    QString clientId() const;
    QCoro::Task<> setClientId(QString text);
    bool isConnected() const { return token_.has_value() && !token_->isEmpty(); }
    // Forgets the token (tests, sign-out).
    void forget() { token_.reset(); }

    // Signs in through the browser; the token. Throws BackupError.
    QCoro::Task<QString> connect(ByHand byHand = {});
    // Uploads the backup file under the name: false when no token is held
    // and not interactive (interactive signs in first), and while another
    // upload runs; true once Drive answered 2xx. Throws BackupError.
    QCoro::Task<bool> upload(QByteArray payload, QString fileName, bool interactive, ByHand byHand = {});
    // The backup folder's id, found or created. Throws BackupError.
    QCoro::Task<QString> findOrCreateFolder(QString token);

    // The body of a multipart upload (CRLF line ends, nothing after the
    // closing boundary).
    static QByteArray multipartBody(const QString &boundary, const QByteArray &metadata, const QByteArray &payload);
    // The folder lookup's query, before encoding.
    static QString folderQuery();
    // The page the browser opens, query items in Google's documented order.
    QUrl authorizationUrl(const QString &clientId, const QString &state) const;

private:
    struct Answer
    {
        int status = 0;
        QByteArray body;
    };
    QCoro::Task<Answer> send(QByteArray method, QUrl url, QString token, QByteArray contentType, QByteArray body,
                             int timeoutMs);
    QCoro::Task<QString> tokenFor(bool interactive, ByHand byHand);
    QCoro::Task<int> uploadOnce(QString token, QString folderId, QByteArray payload, QString fileName);
    QUrl endpoint(const QString &base, const QString &path) const;

    std::optional<Endpoints> endpoints_;
    Timing timing_;
    std::function<bool(const QUrl &)> openUrl_;
    std::optional<QString> token_;
    bool uploading_ = false;
    QNetworkAccessManager network_;
};

} // namespace vamlor::backup
