#include "core/api/qt_http_transport.h"

#include "core/api/system_proxy_cache.h"
#include "core/async/work_pool.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <QPointer>
#include <QThread>

#include <deque>

namespace vamlor::api {
namespace {

using Failure = HttpResponse::Failure;

// Why we aborted a request ourselves. Qt reports every abort as a
// cancellation; the reason tells our time-outs apart from a cancel that came
// from elsewhere.
enum class AbortReason { None, ConnectTimeout, ReceiveTimeout, TotalTimeout, TooLarge, Refused, Stopped };

// A streamed body is handed on in pieces of this size, and Qt holds at most
// this much of it while the reader is busy: the rest waits in the network.
constexpr qint64 kStreamPieceBytes = 256 * 1024;
constexpr qint64 kStreamBufferBytes = 1024 * 1024;

bool isSuccess(const QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
}

// Replies to abort, one per turn of the event loop. Aborting a reply
// finishes it there and then: its coroutine and the work after it run inside
// the abort. A download given up ends all its requests at once (their limits
// run out together, and one given up stops the others), and aborted in one
// go they held the interface for one long step.
class AbortQueue : public QObject
{
public:
    // The queue of the application's thread; none on other threads.
    static AbortQueue *here()
    {
        static QPointer<AbortQueue> queue;
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return nullptr;
        if (!queue)
            queue = new AbortQueue(app);
        return queue;
    }

    void push(QNetworkReply *reply)
    {
        pending_.emplace_back(reply);
        if (!timer_.isActive())
            timer_.start();
    }

private:
    explicit AbortQueue(QObject *parent) : QObject(parent)
    {
        // A zero timer: each time the event loop has nothing else waiting.
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, [this] { abortNext(); });
    }

    void abortNext()
    {
        while (!pending_.empty()) {
            const QPointer<QNetworkReply> reply = pending_.front();
            pending_.pop_front();
            if (reply && reply->isRunning()) {
                reply->abort();
                break;
            }
        }
        if (pending_.empty())
            timer_.stop();
    }

    std::deque<QPointer<QNetworkReply>> pending_;
    QTimer timer_;
};

struct LaterDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Errors that leave no answer behind, as opposed to the content, protocol and
// server errors Qt raises for a status outside 200..299 (that status is the
// answer). A proxy's demand for credentials comes with its status 407, and a
// redirect we refuse to follow (to another server) with its 3xx status.
bool isTransportLevel(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return code >= 1 && code <= 199 && error != QNetworkReply::ProxyAuthenticationRequiredError &&
           error != QNetworkReply::InsecureRedirectError && error != QNetworkReply::TooManyRedirectsError;
}

Failure classify(QNetworkReply::NetworkError error, AbortReason reason)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return Failure::Connection;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return Failure::Timeout;
    case QNetworkReply::SslHandshakeFailedError:
        return Failure::Certificate;
    case QNetworkReply::OperationCanceledError:
        return reason == AbortReason::None ? Failure::Cancelled : Failure::Timeout;
    default:
        return Failure::Unclassified;
    }
}

// Qt sets up its TLS (a plugin loaded, OpenSSL initialised: tens of
// milliseconds, far more on a busy PC) at the first https request of the
// process, on the thread that makes it. Done once on a thread of its own
// instead: the work pool may be busy for seconds with the books' lookups.
QFuture<void> tlsLoaded()
{
#if QT_CONFIG(ssl)
    static const QFuture<void> loaded = [] {
        // Never destroyed: the set-up may still run at exit.
        static QThreadPool *const thread = [] {
            auto *p = new QThreadPool;
            p->setObjectName(QStringLiteral("vamlor tls"));
            p->setMaxThreadCount(1);
            return p;
        }();
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> future = promise->future();
        promise->start();
        // Qt's TLS set-up is guarded for use from any thread, and a plugin it
        // loads is handed to the main thread by Qt itself. It runs below the
        // interface: begun as the counter opens, on two cores busy with the
        // books' first readings it held the opening back for milliseconds.
        async::startBelowInterface(*thread, [promise] {
            (void)QSslConfiguration::defaultConfiguration();
            promise->finish();
        });
        // A process that ends while the set-up runs would take Qt's TLS
        // registry and plugins down under it: the application's end waits
        // for it, a while at most should the set-up itself wait on the
        // ending thread.
        qAddPostRoutine([] { thread->waitForDone(10'000); });
        return future;
    }();
    return loaded;
#else
    return QtFuture::makeReadyFuture();
#endif
}

QString reasonText(AbortReason reason)
{
    switch (reason) {
    case AbortReason::ConnectTimeout:
        return QStringLiteral("connect time-out");
    case AbortReason::ReceiveTimeout:
        return QStringLiteral("receive time-out");
    case AbortReason::TotalTimeout:
        return QStringLiteral("request time-out");
    case AbortReason::TooLarge:
        return QStringLiteral("reply too large");
    case AbortReason::Refused:
        return QStringLiteral("reply refused by its reader");
    case AbortReason::Stopped:
        return QStringLiteral("request group stopped");
    case AbortReason::None:
        break;
    }
    return {};
}

} // namespace

QtHttpTransport::QtHttpTransport() : QtHttpTransport(SystemProxyCache::shared()) {}

QtHttpTransport::QtHttpTransport(std::shared_ptr<SystemProxyCache> proxies)
    : proxies_(std::move(proxies)), manager_(std::make_unique<QNetworkAccessManager>())
{
    manager_->setProxyFactory(new CachedProxyFactory(proxies_));
}

QtHttpTransport::~QtHttpTransport() = default;

QCoro::Task<HttpResponse> QtHttpTransport::send(HttpRequest request)
{
    // Qt asks for the proxies as the request is made, here, and sets up TLS.
    const QNetworkProxyQuery proxyQuery(request.url);
    if (!proxies_->kept(proxyQuery)) {
        QFuture<void> asked = proxies_->askApart(proxyQuery);
        co_await asked;
    }
    if (request.url.scheme() == QLatin1String("https")) {
        QFuture<void> tls = tlsLoaded();
        if (!tls.isFinished())
            co_await tls;
    }

    QNetworkRequest req(request.url);
    for (const auto &[name, value] : std::as_const(request.headers))
        req.setRawHeader(name, value);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Our own receive timer stands in for Qt's transfer time-out, which Qt
    // reports as a plain cancellation.
    req.setTransferTimeout(0);

    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        request.method == "GET" && request.body.isEmpty()
            ? manager_->get(req)
            : manager_->sendCustomRequest(req, request.method, request.body));
    QNetworkReply *const raw = reply.get();

    // The timers live in this frame and die with it. An abort is posted, not
    // made from the timer's signal: aborting finishes the reply at once,
    // which would resume this coroutine and destroy the timer inside its own
    // signal.
    AbortReason reason = AbortReason::None;
    const auto abortFor = [&reason, raw](AbortReason why) {
        if (reason == AbortReason::None)
            reason = why;
        if (AbortQueue *queue = AbortQueue::here())
            queue->push(raw);
        else
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QTimer connectTimer;
    QTimer receiveTimer;
    QTimer totalTimer;
    for (QTimer *t : {&connectTimer, &receiveTimer, &totalTimer})
        t->setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, raw, [&] { abortFor(AbortReason::ConnectTimeout); });
    QObject::connect(&receiveTimer, &QTimer::timeout, raw, [&] { abortFor(AbortReason::ReceiveTimeout); });
    QObject::connect(&totalTimer, &QTimer::timeout, raw, [&] { abortFor(AbortReason::TotalTimeout); });

    const auto connected = [&] { connectTimer.stop(); };
    const auto moved = [&] {
        if (request.receiveTimeoutMs > 0 && reason == AbortReason::None)
            receiveTimer.start(request.receiveTimeoutMs);
    };
    QObject::connect(raw, &QNetworkReply::requestSent, raw, connected);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, connected);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, connected);
    QObject::connect(raw, &QNetworkReply::requestSent, raw, moved);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, moved);
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, moved);
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, moved);

    // The body is taken from the reply as it arrives, so Qt's own buffer
    // stays small and a large reply is held once, not twice; and a reply past
    // the cap is cut off before it is held at all.
    QByteArray body;
    const qint64 cap = request.maxReplyBytes;
    const auto overCap = [&](qint64 size) { return cap > 0 && size > cap; };

    // A successful answer's body goes to the body reader instead, as fast as
    // it reads it.
    const std::shared_ptr<BodyReader> reader = request.bodyReader;
    bool streaming = false;
    qint64 sinceRenewal = 0;
    const auto pump = [&] {
        if (reason != AbortReason::None)
            return;
        bool moved_ = false;
        while (!reader->failed() && reader->wantsMore() && raw->bytesAvailable() > 0) {
            QByteArray piece = raw->read(kStreamPieceBytes);
            sinceRenewal += piece.size();
            moved_ = true;
            reader->take(std::move(piece));
        }
        if (reader->failed()) {
            abortFor(AbortReason::Refused);
            return;
        }
        if (request.renewTotalEveryBytes > 0 && sinceRenewal >= request.renewTotalEveryBytes &&
            request.totalTimeoutMs > 0) {
            sinceRenewal = 0;
            totalTimer.start(request.totalTimeoutMs);
        }
        if (moved_)
            moved();
    };
    // The reader wakes the pump from its own thread; the pump runs here, on
    // this thread, and only while this frame lives.
    const auto pumpHere = std::make_shared<std::function<void()>>(pump);
    if (reader) {
        raw->setReadBufferSize(kStreamBufferBytes);
        reader->setWake([weak = std::weak_ptr<std::function<void()>>(pumpHere)] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    if (const auto pumpNow = weak.lock())
                        (*pumpNow)();
                },
                Qt::QueuedConnection);
        });
    }

    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&] {
        if (reader && isSuccess(raw))
            return;
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid())
            return;
        const qint64 announced = length.toLongLong();
        if (overCap(announced))
            abortFor(AbortReason::TooLarge);
        else if (announced > body.capacity())
            body.reserve(announced);
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
        if (reason != AbortReason::None)
            return;
        if (reader && isSuccess(raw)) {
            streaming = true;
            pump();
            return;
        }
        if (overCap(body.size() + raw->bytesAvailable())) {
            abortFor(AbortReason::TooLarge);
            return;
        }
        body.append(raw->readAll());
    });
    // A followed redirect's own body is not the answer.
    QObject::connect(raw, &QNetworkReply::redirected, raw, [&] { body.clear(); });

    int groupHandle = 0;
    if (request.group)
        groupHandle = request.group->whenStopped([&] { abortFor(AbortReason::Stopped); });

    if (request.connectTimeoutMs > 0)
        connectTimer.start(request.connectTimeoutMs);
    moved();
    if (request.totalTimeoutMs > 0)
        totalTimer.start(request.totalTimeoutMs);

    co_await raw;
    // The handlers above hold this frame's locals; none may run after it.
    QObject::disconnect(raw, nullptr, raw, nullptr);
    if (request.group)
        request.group->release(groupHandle);

    connectTimer.stop();
    receiveTimer.stop();
    totalTimer.stop();

    HttpResponse out;
    const QNetworkReply::NetworkError error = raw->error();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reason == AbortReason::None &&
        (error == QNetworkReply::NoError || (status.isValid() && !isTransportLevel(error)))) {
        out.status = status.isValid() ? status.toInt() : 0;
        if (reader && (streaming || isSuccess(raw))) {
            // What Qt still holds is at most its small buffer.
            while (raw->bytesAvailable() > 0)
                reader->take(raw->read(kStreamPieceBytes));
            co_return out;
        }
        if (overCap(body.size() + raw->bytesAvailable())) {
            out.failure = Failure::TooLarge;
            out.errorText = reasonText(AbortReason::TooLarge);
            co_return out;
        }
        body.append(raw->readAll());
        out.body = std::move(body);
        co_return out;
    }
    if (reason == AbortReason::TooLarge || reason == AbortReason::Refused || reason == AbortReason::Stopped) {
        out.failure = reason == AbortReason::TooLarge  ? Failure::TooLarge
                      : reason == AbortReason::Refused ? Failure::Refused
                                                       : Failure::Stopped;
        out.errorText = reasonText(reason);
        co_return out;
    }
    // Once a time-out has fired the request counts as unanswered, even when
    // an answer slipped in before the abort took effect.
    out.failure = reason == AbortReason::None ? classify(error, reason) : Failure::Timeout;
    out.errorText = reason == AbortReason::None ? raw->errorString() : reasonText(reason);
    co_return out;
}

void QtHttpTransport::prepareAhead(const QUrl &server)
{
    SystemProxyCache::shared()->askAhead(server);
    (void)tlsLoaded();
}

} // namespace vamlor::api
