#include "core/api/api_client.h"

#include "core/api/qt_http_transport.h"
#include "core/api/transport_error.h"
#include "core/async/off_thread.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/security/device_identity.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUrl>

#include <algorithm>

namespace vamlor::api {
namespace {

const QString kNoConnection = QStringLiteral("لا يوجد اتصال بالإنترنت حاليًا");
const QString kNoSavedData = QStringLiteral("لا يوجد اتصال بالإنترنت، ولا توجد بيانات محفوظة مسبقًا لعرضها");
const QString kQueuedBehind =
    QStringLiteral("تم حفظ العملية محليًا — ستُرسَل بعد العمليات السابقة التي تنتظر المزامنة");
const QString kQueuedOffline =
    QStringLiteral("لا يوجد اتصال حاليًا — تم حفظ العملية محليًا وستتم مزامنتها تلقائيًا عند عودة الاتصال");
const QString kSessionExpired = QStringLiteral("انتهت صلاحية الجلسة — يرجى إعادة المحاولة");

const QString kGet = QStringLiteral("GET");

ApiClient *g_apiClientOverride = nullptr;
ApiClient *g_program = nullptr;

// Form encoding of one query name or value: UTF-8, letters, digits and
// "-._~" as they are, a space as "+", every other byte as %XX.
QString formEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += QLatin1Char(char(c));
        } else if (c == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        }
    }
    return out;
}

// The base URL, one "/", and the path without its leading "/". A path may
// carry a query of its own (queued requests keep theirs in the path).
QUrl requestUrl(const QString &baseUrl, const QString &path, const QString &query)
{
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString relative = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    QString text = base + QLatin1Char('/') + relative;
    if (!query.isEmpty())
        text += (relative.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + query;
    return QUrl(text, QUrl::TolerantMode);
}

// An answer this large (a change pull of a busy day) is read on the thread
// pool: reading it would hold the interface up for tens of milliseconds.
constexpr qsizetype kReadAsideBytes = 256 * 1024;

// JSON of an answer: null for an empty body, none when the text is not JSON.
std::optional<js::Value> decodeJson(const QByteArray &bytes)
{
    // Tested in place: trimmed() would copy a large reply that ends in a
    // line break.
    const bool blank = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
    if (blank)
        return js::Value(nullptr);
    js::JsonParseResult parsed = js::parseJson(bytes);
    if (!parsed.ok())
        return std::nullopt;
    return parsed.value;
}

bool present(const js::Value &v)
{
    return !v.isUndefined() && !v.isNull();
}

// The server's own words for a failed request: `message`, or else the first
// entry of a non-empty `errors` map (the first element when it is a list).
std::optional<QString> messageOf(const js::Value &body)
{
    if (!body.isMap())
        return std::nullopt;
    const js::Record map = body.toMap();
    const js::Value message = js::jget(map, QLatin1StringView("message"));
    if (present(message))
        return js::jsStr(message);
    const js::Value errors = js::jget(map, QLatin1StringView("errors"));
    if (errors.isMap() && !errors.toMap().isEmpty()) {
        js::Value first = errors.toMap().constBegin().value();
        if (first.isArray())
            first = first.toArray().isEmpty() ? js::jsUndefined() : first.toArray().at(0);
        if (present(first))
            return js::jsStr(first);
    }
    return std::nullopt;
}

std::optional<QString> noneIfEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> pharmacyIdOf(const QString &token)
{
    return ApiClient::pharmacyIdForToken ? ApiClient::pharmacyIdForToken(token) : std::nullopt;
}

} // namespace

std::function<std::optional<QString>(const QString &token)> ApiClient::pharmacyIdForToken;
std::function<QString(const QString &token)> ApiClient::tokenBaseUrl;

// The HTTP client: the transport and the base URL read when it was built.
// Requests hold their own reference, so dropping the client never cuts one
// short.
struct ApiClient::Client {
    std::shared_ptr<HttpTransport> transport;
    QString baseUrl;
};

struct ApiClient::Impl {
    Wiring wiring;
    HttpTransport *injected = nullptr;
    std::optional<Client> client;
    Timeouts timeouts;
    ReplyLimits replyLimits;
};

ApiClient &ApiClient::instance()
{
    if (g_apiClientOverride)
        return *g_apiClientOverride;
    if (!g_program)
        qFatal("ApiClient::instance(): no client; build the program's services first (services::Services)");
    return *g_program;
}

void ApiClient::setInstance(ApiClient *client)
{
    g_apiClientOverride = client;
}

void ApiClient::setProgramInstance(ApiClient *client)
{
    g_program = client;
}

const ApiClient::Wiring &ApiClient::wiring() const
{
    return d_->wiring;
}

ApiClient::ApiClient(Wiring wiring) : d_(std::make_unique<Impl>())
{
    d_->wiring = std::move(wiring);
}

ApiClient::~ApiClient() = default;

void ApiClient::setTimeouts(const Timeouts &timeouts)
{
    d_->timeouts = timeouts;
}

ApiClient::Timeouts ApiClient::timeouts() const
{
    return d_->timeouts;
}

void ApiClient::setReplyLimits(const ReplyLimits &limits)
{
    d_->replyLimits = limits;
}

ApiClient::ReplyLimits ApiClient::replyLimits() const
{
    return d_->replyLimits;
}

QString ApiClient::replyTooLargeMessage(qint64 capBytes)
{
    const qint64 mb = std::max<qint64>(1, (capBytes + (1 << 20) - 1) >> 20);
    return QStringLiteral("رد الخادم أكبر من الحد المسموح به (%1 ميغابايت) — تعذّرت قراءته").arg(mb);
}

void ApiClient::setTransport(HttpTransport *transport)
{
    d_->injected = transport;
    d_->client.reset();
}

void ApiClient::resetClient()
{
    d_->client.reset();
}

ApiClient::Client ApiClient::client()
{
    if (!d_->client) {
        Client built;
        if (d_->wiring.baseUrl)
            built.baseUrl = d_->wiring.baseUrl();
        if (d_->injected)
            built.transport = std::shared_ptr<HttpTransport>(d_->injected, [](HttpTransport *) {});
        else
            built.transport = std::make_shared<QtHttpTransport>();
        d_->client = std::move(built);
    }
    return *d_->client;
}

QString ApiClient::baseUrl()
{
    return client().baseUrl;
}

QString ApiClient::tokenTag(const QString &token)
{
    if (token.isEmpty())
        return QStringLiteral("anon");
    quint32 hash = 0x811c9dc5u;
    for (const QChar unit : token) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

QString ApiClient::queryText(const js::Record &query)
{
    QStringList parts;
    for (auto it = query.constBegin(); it != query.constEnd(); ++it) {
        if (it.value().isUndefined())
            continue;
        const QString name = it.key().isString() ? it.key().toString() : js::jsStr(it.key());
        parts << formEncode(name) + QLatin1Char('=') + formEncode(js::jsStr(it.value()));
    }
    return parts.join(QLatin1Char('&'));
}

QString ApiClient::cacheKey(const QString &token, const QString &method, const QString &path,
                            const js::Record &query)
{
    const QString query_ = queryText(query);
    QString key = tokenTag(token) + QLatin1Char('_') + method + QLatin1Char('_') + path;
    if (!query_.isEmpty())
        key += QLatin1Char('?') + query_;
    return key;
}

QCoro::Task<js::Value> ApiClient::get(QString path, QString token, js::Record query, bool offlineCache,
                                      qint64 maxReplyBytes)
{
    // Named, not braced in the call: g++ 12 destroys a braced temporary
    // handed to a coroutine twice.
    Reading reading;
    reading.maxReplyBytes = maxReplyBytes;
    return request(kGet, std::move(path), std::move(token), js::jsUndefined(), true, {}, offlineCache,
                   std::move(query), true, 0, std::move(reading));
}

QCoro::Task<js::Value> ApiClient::post(QString path, js::Value body, QString token, QString description, bool queue)
{
    Reading noReading;
    return request(QStringLiteral("POST"), std::move(path), std::move(token), std::move(body), true,
                   std::move(description), true, {}, queue, 0, std::move(noReading));
}

QCoro::Task<js::Value> ApiClient::patch(QString path, js::Value body, QString token)
{
    Reading noReading;
    return request(QStringLiteral("PATCH"), std::move(path), std::move(token), std::move(body), true, {}, true, {},
                   true, 0, std::move(noReading));
}

QCoro::Task<js::Value> ApiClient::remove(QString path, QString token)
{
    Reading noReading;
    return request(QStringLiteral("DELETE"), std::move(path), std::move(token), js::jsUndefined(), true, {}, true,
                   {}, true, 0, std::move(noReading));
}

QCoro::Task<js::Value> ApiClient::direct(QString method, QString path, js::Value body, js::Record query,
                                         QString token, int timeoutMs, QString idempotencyKey,
                                         qint64 maxReplyBytes)
{
    Reading reading;
    reading.idempotencyKey = std::move(idempotencyKey);
    reading.maxReplyBytes = maxReplyBytes;
    return request(std::move(method), std::move(path), std::move(token), std::move(body), false, {}, false,
                   std::move(query), false, timeoutMs, std::move(reading));
}

QCoro::Task<> ApiClient::getStreamed(QString path, QString token, std::shared_ptr<BodyReader> reader,
                                     std::shared_ptr<RequestGroup> group)
{
    Reading reading;
    reading.reader = std::move(reader);
    reading.group = std::move(group);
    co_await request(kGet, std::move(path), std::move(token), js::jsUndefined(), false, {}, false, {}, true, 0,
                     std::move(reading));
}

QCoro::Task<js::Value> ApiClient::request(QString method, QString path, QString token, js::Value body, bool cache,
                                          QString description, bool offlineCache, js::Record query, bool queue,
                                          int timeoutMs, Reading reading)
{
    const QString query_ = queryText(query);
    const QString key = cacheKey(token, method, path, query);
    const Client client = this->client();
    const Timeouts limits = d_->timeouts;
    // Read before the first wait: a request may outlive its client (tests
    // make one per case), and a download can still be waiting then.
    const qint64 clientCap = d_->replyLimits.maxBytes;
    WriteQueue *const writes = d_->wiring.writes;

    // A session token is good only at the address it was issued for; after a
    // change of address it must not reach the new server, not even queued.
    if (!token.isEmpty() && tokenBaseUrl) {
        const QString issuedFor = tokenBaseUrl(token);
        if (!issuedFor.isEmpty() && issuedFor != client.baseUrl)
            throw ApiException(kSessionExpired, 401, js::jsUndefined(), false);
    }

    QList<QPair<QByteArray, QByteArray>> headers{{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
    if (!token.isEmpty()) {
        const QByteArray bearer = QByteArrayLiteral("Bearer ") + token.toUtf8();
        headers.append({QByteArrayLiteral("Authorization"), bearer});
        const QString deviceId = co_await security::DeviceIdentity::instance().deviceId();
        headers.append({QByteArrayLiteral("X-Device-Id"), deviceId.toUtf8()});
    }
    if (!reading.idempotencyKey.isEmpty())
        headers.append({QByteArrayLiteral("Idempotency-Key"), reading.idempotencyKey.toUtf8()});

    // A write waits behind its session's older queued writes, so that the
    // server sees them in the order they were made.
    if (method != kGet && queue && writes && !token.isEmpty() && writes->hasWaiting(token)) {
        const bool drained = co_await writes->drain(limits.queueWaitMs, token);
        if (!drained) {
            writes->enqueue(method, path, body, token, noneIfEmpty(description), pharmacyIdOf(token));
            throw QueuedException(kQueuedBehind);
        }
    }

    HttpRequest out;
    out.method = method.toLatin1();
    out.url = requestUrl(client.baseUrl, path, query_);
    out.headers = headers;
    if (present(body)) {
        out.body = js::toJson(body);
        out.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    }
    out.connectTimeoutMs = limits.connectMs;
    out.receiveTimeoutMs = limits.receiveMs;
    out.totalTimeoutMs = timeoutMs > 0 ? timeoutMs : limits.totalMs;
    out.maxReplyBytes = reading.maxReplyBytes > 0 ? reading.maxReplyBytes : clientCap;
    out.bodyReader = reading.reader;
    out.group = reading.group;
    if (reading.reader)
        out.renewTotalEveryBytes = kStreamRenewBytes;
    const qint64 cap = out.maxReplyBytes;
    // A group that has stopped sends nothing more.
    if (reading.group && reading.group->isStopped())
        throw ApiException(kNoConnection, std::nullopt, js::jsUndefined(), true);
    HttpResponse response = co_await client.transport->send(std::move(out));

    bool answered = response.answered();
    const bool success = answered && response.status >= 200 && response.status <= 299;
    // A body the reader did not take to its end is left unread.
    const bool readerTookIt = reading.reader && success;
    if (reading.reader && !readerTookIt && response.failure != HttpResponse::Failure::Refused)
        reading.reader->abandon();
    if (response.failure == HttpResponse::Failure::Refused || readerTookIt) {
        try {
            co_await reading.reader->end();
        } catch (const BodyNotJson &e) {
            qWarning().noquote() << "the answer of" << path << "is not JSON:" << e.what();
            answered = false;
        }
        if (answered && success)
            co_return js::Value(nullptr);
    }
    if (!answered && reading.group)
        reading.group->stop(response.errorText.isEmpty() ? path : response.errorText);

    if (response.failure == HttpResponse::Failure::TooLarge)
        throw ApiException(replyTooLargeMessage(cap), std::nullopt, js::jsUndefined(), false);
    if (response.failure == HttpResponse::Failure::Certificate ||
        response.failure == HttpResponse::Failure::Cancelled)
        throw TransportError(response.failure, response.errorText);

    std::optional<js::Value> decoded;
    if (answered && !readerTookIt) {
        if (response.body.size() >= kReadAsideBytes) {
            // Named before it is awaited: g++ 12 destroys a temporary of a
            // co_await expression twice.
            auto work = [body = response.body] { return decodeJson(body); };
            QFuture<std::optional<js::Value>> reading = async::offThread(std::move(work));
            decoded = co_await reading;
        } else {
            decoded = decodeJson(response.body);
        }
        // The text is done with once it is read; a large one should not stay
        // beside its values while they travel on.
        if (decoded)
            response.body = QByteArray();
        // A success whose body is not JSON did not come from the API (a
        // captive portal's page, a proxy); taking it for one would drop
        // queued writes the server never saw.
        if (success && !decoded)
            answered = false;
    }

    if (!answered) {
        if (method == kGet) {
            if (!offlineCache)
                throw ApiException(kNoConnection, std::nullopt, js::jsUndefined(), true);
            const std::optional<js::Value> cached = db::LocalDb::instance().readCachedGet(key);
            if (!cached)
                throw ApiException(kNoSavedData, std::nullopt, js::jsUndefined(), true);
            if (cached->isMap()) {
                js::Record marked = cached->toMap();
                marked.insert(QLatin1StringView("__offlineCached"), true);
                co_return js::Value(marked);
            }
            co_return *cached;
        }
        if (!queue || !writes)
            throw ApiException(kNoConnection, std::nullopt, js::jsUndefined(), true);
        writes->enqueue(method, path, body, noneIfEmpty(token), noneIfEmpty(description),
                        pharmacyIdOf(token));
        throw QueuedException(kQueuedOffline);
    }

    if (success) {
        // An answer asked for without the offline cache is never read back
        // from it; storing it would write the text of a whole collection
        // again on the interface thread.
        if (method == kGet && cache && offlineCache)
            db::LocalDb::instance().cacheGet(key, *decoded);
        co_return *decoded;
    }

    const js::Value errorBody = decoded ? *decoded : js::Value(QString::fromUtf8(response.body));
    std::optional<QString> message = messageOf(errorBody);
    if (response.status == 401 && !token.isEmpty()) {
        co_await purgeCacheFor(token);
        message = kSessionExpired;
    } else if (!message) {
        message = QStringLiteral("HTTP ") + QString::number(response.status);
    }
    throw ApiException(*message, response.status, errorBody, false);
}

QCoro::Task<QByteArray> ApiClient::getBytes(qint64 maxReplyBytes)
{
    const Client client = this->client();
    HttpRequest out;
    out.method = QByteArrayLiteral("GET");
    out.url = requestUrl(client.baseUrl, QStringLiteral("/drug-monographs/pack"), {});
    out.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
    out.connectTimeoutMs = d_->timeouts.connectMs;
    out.receiveTimeoutMs = d_->timeouts.bytesReceiveMs;
    out.totalTimeoutMs = d_->timeouts.bytesTotalMs;
    out.maxReplyBytes = maxReplyBytes > 0 ? maxReplyBytes : d_->replyLimits.bytesMaxBytes;
    const qint64 cap = out.maxReplyBytes;
    const HttpResponse response = co_await client.transport->send(std::move(out));
    if (response.failure == HttpResponse::Failure::TooLarge)
        throw ApiException(replyTooLargeMessage(cap), std::nullopt, js::jsUndefined(), false);
    if (!response.answered())
        throw ApiException(kNoConnection, std::nullopt, js::jsUndefined(), true);
    if (response.status == 200 && !response.body.isEmpty())
        co_return response.body;
    throw ApiException(QStringLiteral("HTTP ") + QString::number(response.status), response.status,
                       js::jsUndefined(), false);
}

QCoro::Task<> ApiClient::purgeCacheFor(QString token)
{
    if (!token.isEmpty())
        db::LocalDb::instance().purgeCachePrefix(tokenTag(token) + QLatin1Char('_'));
    co_return;
}

QCoro::Task<> ApiClient::purgeLegacyCache()
{
    db::LocalDb::instance().purgeCachePrefix(QStringLiteral("GET_"));
    co_return;
}

} // namespace vamlor::api
