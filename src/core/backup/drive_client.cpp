/*
 * Uploads backup files to Google Drive over its REST interface. An upload first gets a token,
 * either the one already held or one from a browser sign-in, then finds or creates the backup
 * folder, and then posts the file with its metadata in a single request. Requests go through
 * send(), which returns HTTP error statuses to its callers instead of throwing, so that each step
 * can decide what a 401 or a 404 means. The folder id is kept in the preferences between uploads,
 * and a 401 drops the held token.
 */
#include "core/backup/drive_client.h"

#include "core/backup/drive_sign_in.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/platform/random_source.h"
#include "core/settings/local_prefs.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

#include <memory>

namespace vamlor::backup {

using namespace Qt::StringLiterals;

namespace {

DriveClient *g_driveClient = nullptr;

const QString kSignInFailed = u"فشل تسجيل الدخول إلى جوجل: "_s;

// Clears the busy flag however the upload ends.
struct Busy
{
    explicit Busy(bool &flag) : flag_(flag) { flag_ = true; }
    ~Busy() { flag_ = false; }
    bool &flag_;
};

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

QString decimalState()
{
    // Joins four random bytes into one 32-bit number, the first byte highest: 0, 0, 1, 2 gives 1 *
    // 256 + 2 = 258. The text is digits only, so it needs no escaping in a URL.
    const QByteArray bytes = platform::RandomSource::instance().secureBytes(4);
    quint32 n = 0;
    for (const char b : bytes)
        n = (n << 8) | quint8(b);
    return QString::number(n);
}

} // namespace

DriveClient::DriveClient() = default;

DriveClient &DriveClient::instance()
{
    if (g_driveClient)
        return *g_driveClient;
    static auto *client = new DriveClient; // lives with the process
    return *client;
}

void DriveClient::setInstance(DriveClient *client)
{
    g_driveClient = client;
}

DriveClient::Endpoints DriveClient::endpoints() const
{
    if (endpoints_)
        return *endpoints_;
    // Each address is replaced on its own: a preference that is missing or blank leaves that
    // default as it is.
    Endpoints out;
    settings::LocalPrefs &prefs = settings::LocalPrefs::instance();
    const QString auth = prefs.readNow(authUrlPrefKey()).value_or(QString()).trimmed();
    const QString api = prefs.readNow(apiUrlPrefKey()).value_or(QString()).trimmed();
    if (!auth.isEmpty())
        out.auth = auth;
    if (!api.isEmpty())
        out.api = api;
    return out;
}

QString DriveClient::clientId() const
{
    return settings::LocalPrefs::instance().readNow(clientIdPrefKey()).value_or(QString());
}

QCoro::Task<> DriveClient::setClientId(QString text)
{
    auto writing = settings::LocalPrefs::instance().write(clientIdPrefKey(), text.trimmed());
    co_await writing;
}

QString DriveClient::folderQuery()
{
    // Plain text, not yet escaped for a URL; findOrCreateFolder() does that.
    return u"name='"_s + folderName() + u"' and mimeType='"_s + folderMime() + u"' and trashed=false"_s;
}

QByteArray DriveClient::multipartBody(const QString &boundary, const QByteArray &metadata, const QByteArray &payload)
{
    // Two parts, metadata first and then the file. With boundary "x" the delimiters are "--x",
    // "--x" and the closing "--x--". The line break before a delimiter belongs to the delimiter,
    // so the payload arrives without an added one. The boundary must be the one named in the
    // request's Content-Type header.
    const QByteArray b = boundary.toUtf8();
    return "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + metadata + "\r\n--" + b +
           "\r\nContent-Type: application/json\r\n\r\n" + payload + "\r\n--" + b + "--";
}

QUrl DriveClient::endpoint(const QString &base, const QString &path) const
{
    QUrl url(base + path);
    // The token goes with every request: over https, or to a stand-in on
    // this computer.
    if (url.scheme() != u"https" && !(url.scheme() == u"http" && isLoopback(url)))
        throw BackupError(u"عنوان Google غير آمن: "_s + base);
    return url;
}

QUrl DriveClient::authorizationUrl(const QString &clientId, const QString &state) const
{
    QUrl url = endpoint(endpoints().auth, u"/o/oauth2/v2/auth"_s);
    QUrlQuery q;
    // Escaped by hand because QUrlQuery leaves characters such as "+" as they are, and a server
    // may read those as a space. The "://" of an address becomes "%3A%2F%2F".
    q.addQueryItem(u"client_id"_s, QString::fromLatin1(QUrl::toPercentEncoding(clientId)));
    q.addQueryItem(u"redirect_uri"_s, QString::fromLatin1(QUrl::toPercentEncoding(redirectUri())));
    q.addQueryItem(u"response_type"_s, u"token"_s);
    q.addQueryItem(u"scope"_s, QString::fromLatin1(QUrl::toPercentEncoding(scope())));
    q.addQueryItem(u"include_granted_scopes"_s, u"true"_s);
    q.addQueryItem(u"state"_s, state);
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

QCoro::Task<QString> DriveClient::connect(ByHand byHand)
{
    const QString id = clientId();
    if (id.isEmpty())
        throw BackupError(u"أدخل أولًا معرّف عميل Google OAuth (Client ID) من إعدادات النسخ الاحتياطي"_s);
    const QString state = decimalState();
    DriveSignIn listener(state);
    // Listening begins before the sign-in page is shown, so that even a quick answer finds the
    // listener ready.
    if (!listener.listen())
        throw BackupError(kSignInFailed + u"المنفذ 47816 مستخدم"_s);
    // The listener closes (dropping open connections) as it goes out of
    // scope, whatever ends the wait.
    QTimer timeout;
    timeout.setSingleShot(true);
    // The timer is declared after the listener and so destroyed before it; the captured reference
    // cannot outlive what it points to.
    QObject::connect(&timeout, &QTimer::timeout, &listener, [&listener] { listener.giveUp(u"popup_closed"_s); });
    timeout.start(timing_.signInMs);
    const QUrl url = authorizationUrl(id, state);
    // When no opener is set or it reports failure, the caller is handed the address to show to the
    // user. The wait below is the same either way.
    const bool opened = openUrl_ && openUrl_(url);
    if (!opened && byHand)
        byHand(url);
    // The sign-in may be settled by now, and waiting for a signal that has already been emitted
    // would never end.
    if (!listener.isSettled()) {
        auto waiting = qCoro(&listener, &DriveSignIn::settled);
        co_await waiting;
    }
    listener.close();
    if (!listener.token())
        throw BackupError(kSignInFailed + listener.error());
    token_ = *listener.token();
    // A copy: co_return may move from what it is given, and the token must
    // stay held.
    QString token = *token_;
    co_return token;
}

// The arguments are taken by value because they must last across the suspension. Any HTTP status
// is returned, 4xx and 5xx included.
QCoro::Task<DriveClient::Answer> DriveClient::send(QByteArray method, QUrl url, QString token, QByteArray contentType,
                                                   QByteArray body, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, body));
    auto finishing = qCoro(reply.get()).waitForFinished();
    co_await finishing;
    Answer a;
    // A reply that never got an HTTP answer, such as a refused connection or a timeout, has no
    // status attribute, and its empty value converts to 0.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    if (a.status == 0)
        throw BackupError(u"تعذّر الاتصال بـ Google Drive: "_s + reply->errorString());
    co_return a;
}

QCoro::Task<QString> DriveClient::findOrCreateFolder(QString token)
{
    // A remembered id is returned without asking Drive whether the folder still exists; upload()
    // finds that out from a 404.
    const QString stored = settings::LocalPrefs::instance().readNow(folderIdPrefKey()).value_or(QString());
    if (!stored.isEmpty())
        co_return stored;
    QUrl lookup = endpoint(endpoints().api, u"/drive/v3/files"_s);
    // The query text holds spaces, quotes and "=" of its own, which must be escaped to stay inside
    // the single q parameter.
    lookup.setQuery(u"q="_s + QString::fromLatin1(QUrl::toPercentEncoding(folderQuery())), QUrl::StrictMode);
    auto looking = send("GET", lookup, token, {}, {}, timing_.requestMs);
    const Answer found = co_await looking;
    if (found.status == 401) {
        // Dropped so that a later upload does not present the refused token again.
        token_.reset();
        throw BackupError(u"انتهت صلاحية جلسة جوجل — أعد الربط"_s);
    }
    const js::Value reply = js::parseJson(found.body).value;
    // A body that is not a JSON object gives a value that is not an array, so it is rejected below
    // even with status 200.
    const js::Value files = reply.isMap() ? reply.toMap().value("files"_L1) : js::Value();
    // Only a lookup Google answered, and that lists no such folder, leads to
    // a new one: a failed lookup would otherwise make a second folder.
    if (found.status < 200 || found.status > 299 || !files.isArray())
        throw BackupError(u"تعذّر البحث عن مجلد النسخ الاحتياطي في Drive: HTTP "_s + QString::number(found.status));
    QString id;
    // When several folders match, the first one listed is taken.
    if (!files.toArray().isEmpty()) {
        const js::Value first = files.toArray().at(0);
        if (first.isMap())
            id = js::jsStr(first.toMap().value("id"_L1));
    }
    if (id.isEmpty()) {
        js::Record folder;
        folder.insert(u"name"_s, folderName());
        folder.insert(u"mimeType"_s, folderMime());
        auto creating = send("POST", endpoint(endpoints().api, u"/drive/v3/files"_s), token, "application/json",
                             js::toJson(folder), timing_.requestMs);
        const Answer made = co_await creating;
        const js::Value created = js::parseJson(made.body).value;
        const js::Value madeId = created.isMap() ? created.toMap().value("id"_L1) : js::Value();
        if (made.status < 200 || made.status > 299 || madeId.isUndefined() || madeId.isNull())
            throw BackupError(u"تعذّر إنشاء مجلد النسخ الاحتياطي في Drive"_s);
        id = js::jsStr(madeId);
    }
    // Reached for a found folder and a new one alike; later uploads then skip the search.
    auto keeping = settings::LocalPrefs::instance().write(folderIdPrefKey(), id);
    co_await keeping;
    co_return id;
}

QCoro::Task<QString> DriveClient::tokenFor(bool interactive, ByHand byHand)
{
    if (isConnected()) {
        QString token = *token_; // a copy, as in connect()
        co_return token;
    }
    // An unattended pass must not open a sign-in page; the empty text tells upload() to skip this
    // time.
    if (!interactive)
        co_return QString();
    auto signingIn = connect(std::move(byHand));
    co_return co_await signingIn;
}

QCoro::Task<int> DriveClient::uploadOnce(QString token, QString folderId, QByteArray payload, QString fileName)
{
    js::Record metadata;
    metadata.insert(u"name"_s, fileName);
    metadata.insert(u"parents"_s, js::List{folderId});
    const QString boundary = u"zr_backup_"_s + QString::number(platform::Clock::instance().nowMs());
    QUrl url = endpoint(endpoints().api, u"/upload/drive/v3/files"_s);
    url.setQuery(u"uploadType=multipart"_s);
    auto sending = send("POST", url, token, "multipart/related; boundary=" + boundary.toUtf8(),
                        multipartBody(boundary, js::toJson(metadata), payload), timing_.uploadMs);
    const Answer a = co_await sending;
    // Returned rather than judged here, because upload() answers a 404 with another try.
    co_return a.status;
}

// Gives true once Drive has accepted the file and false when the pass was skipped, either because
// another upload is under way or because there is no token. Failures are thrown.
QCoro::Task<bool> DriveClient::upload(QByteArray payload, QString fileName, bool interactive, ByHand byHand)
{
    // One upload at a time: a pass that comes while one is sending is
    // skipped, the next pass sends the newer books.
    if (uploading_)
        co_return false;
    // Nothing suspends between the test and this line, so a second call on the same thread cannot
    // slip in. The flag stays set through sign-in and folder lookup too, and the destructor clears
    // it on every return or throw.
    Busy busy(uploading_);
    auto getting = tokenFor(interactive, std::move(byHand));
    const QString token = co_await getting;
    if (token.isEmpty())
        co_return false;
    auto finding = findOrCreateFolder(token);
    QString folderId = co_await finding;
    auto sending = uploadOnce(token, folderId, payload, fileName);
    int status = co_await sending;
    if (status == 404) {
        // The folder was deleted on Drive: find or make it again, once.
        auto forgetting = settings::LocalPrefs::instance().remove(folderIdPrefKey());
        co_await forgetting;
        // The stored id had to be removed first, or this call would return the same deleted
        // folder.
        auto refinding = findOrCreateFolder(token);
        folderId = co_await refinding;
        auto resending = uploadOnce(token, folderId, payload, fileName);
        status = co_await resending;
    }
    if (status >= 200 && status <= 299)
        co_return true;
    if (status == 401) {
        token_.reset();
        throw BackupError(u"انتهت صلاحية جلسة جوجل — أعد الربط"_s);
    }
    // A second 404 ends here as well, as does a 403 or a 500; there is no further try.
    throw BackupError(u"فشل الرفع إلى Drive: HTTP "_s + QString::number(status));
}

} // namespace vamlor::backup
