#include "core/sync/sync_engine.h"

#include "core/api/api_client.h"
#include "core/async/detach.h"
#include "core/js/json.h"
#include "core/platform/connectivity.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <QCoro/QCoroFuture>

#include <chrono>
#include <memory>

namespace vamlor::sync {
namespace {

Q_LOGGING_CATEGORY(lcSync, "vamlor.sync")

// The refusal of an item whose stored body is no longer valid JSON (a damaged
// outbox file): it can never be sent.
const QString kUnreadableBody = QStringLiteral("تعذّرت قراءة الطلب المحفوظ فلم يُرسَل");

void tellSettled(const js::Record &item, const std::optional<QString> &refusal)
{
    if (!SyncEngine::itemSettled)
        return;
    try {
        SyncEngine::itemSettled(item, refusal);
    } catch (...) {
        // The queue has moved on either way.
        qCWarning(lcSync).noquote() << "sync: the settled-item listener failed:"
                                    << async::describe(std::current_exception());
    }
}

// Tells the caller that queued an item that the item was dropped.
void reject(const SyncEngine::OnRejected &onRejected, const api::ApiException &why)
{
    if (!onRejected)
        return;
    try {
        onRejected(why);
    } catch (...) {
        // The item is dropped either way.
        qCWarning(lcSync).noquote() << "sync: a rejection listener failed:"
                                    << async::describe(std::current_exception());
    }
}

SyncEngine *g_syncEngineOverride = nullptr;

std::unique_ptr<SyncEngine> &defaultEngine()
{
    static std::unique_ptr<SyncEngine> engine;
    return engine;
}

QString text(const js::Record &item, QLatin1StringView key)
{
    const js::Value v = item.value(key);
    return v.isString() ? v.toString() : QString();
}

std::optional<QString> tokenOf(const js::Record &item)
{
    const js::Value v = item.value(QLatin1StringView("token"));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Items without a token are one more session and are blocked together.
QString blockKey(const std::optional<QString> &token)
{
    return token ? QLatin1Char('T') + *token : QStringLiteral("-");
}

// What the server said about one item, as the engine acts on it.
enum class Outcome {
    Done,      // taken: remove the item, tell onDone
    Refused,   // the session was refused: mark the item, hold its session back
    Later,     // busy, throttled or broken: keep the item, hold its session back
    Rejected,  // will never be taken: drop the item, tell onRejected
};

Outcome classify(int status)
{
    if (status == 401)
        return Outcome::Refused;
    if (status == 408 || status == 425 || status == 429)
        return Outcome::Later;
    if (status >= 1 && status <= 499)
        return Outcome::Rejected;
    return Outcome::Later; // 500 and above, or an answer without a status
}

} // namespace

SyncEngine::SyncEngine(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<SyncStatus>();
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &SyncEngine::syncInBackground);
}

SyncEngine::~SyncEngine() = default;

SyncEngine &SyncEngine::instance()
{
    if (g_syncEngineOverride)
        return *g_syncEngineOverride;
    auto &engine = defaultEngine();
    if (!engine) {
        engine = std::make_unique<SyncEngine>();
        // No timer may outlive the event loop it runs on.
        if (QCoreApplication *app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, engine.get(), &SyncEngine::stop);
    }
    return *engine;
}

void SyncEngine::setInstance(SyncEngine *engine)
{
    g_syncEngineOverride = engine;
}

void SyncEngine::resetForTests()
{
    defaultEngine().reset();
}

void SyncEngine::setConnectivity(platform::Connectivity *connectivity)
{
    connectivity_ = connectivity;
}

void SyncEngine::setTiming(const Timing &timing)
{
    timing_ = timing;
    if (timer_.isActive())
        timer_.start(timing_.periodMs);
}

platform::Connectivity &SyncEngine::connectivity() const
{
    return connectivity_ ? *connectivity_ : platform::Connectivity::instance();
}

void SyncEngine::start()
{
    stop();
    publishing_ = true;
    timer_.start(timing_.periodMs);
    subscribed_ = &connectivity();
    subscription_ = connect(subscribed_, &platform::Connectivity::changed, this, &SyncEngine::onConnectivityChanged);
    syncInBackground();
}

void SyncEngine::stop()
{
    timer_.stop();
    if (subscription_)
        disconnect(subscription_);
    subscription_ = {};
    subscribed_ = nullptr;
    publishing_ = false;
}

async::SharedTask<> SyncEngine::trySync()
{
    if (running_.isValid()) {
        morePass_ = true;
        return running_;
    }
    async::SharedTask<> run(drainLoop());
    // A drain with nothing to wait for ends before it could be recorded as
    // running; recording it then would make it look busy for good.
    if (!run.isDone())
        running_ = run;
    return run;
}

namespace {

QCoro::Task<> join(async::SharedTask<> run)
{
    co_await run;
}

} // namespace

void SyncEngine::syncInBackground()
{
    async::detach(join(trySync()));
}

QCoro::Task<> SyncEngine::drainLoop()
{
    try {
        if (const auto wait = beforeDrain) {
            QCoro::Task<> waiting = wait();
            co_await waiting;
        }
        for (;;) {
            morePass_ = false;
            bool stoppedEarly = false;
            try {
                stoppedEarly = co_await drainOnce();
            } catch (...) {
                emitStatus();
                throw;
            }
            // Without an answer from the server another pass would stop at
            // the same item; the next trigger tries again.
            serverUnreachable_ = stoppedEarly;
            if (stoppedEarly || !morePass_)
                break;
        }
        emitStatus();
    } catch (...) {
        running_ = {};
        throw;
    }
    running_ = {};
}

QCoro::Task<bool> SyncEngine::drainOnce()
{
    Outbox outbox = Outbox::current();
    api::ApiClient &client = api::ApiClient::instance();
    const QString baseUrl = client.baseUrl();
    QSet<QString> blocked;

    const QList<js::Record> queue = outbox.queue();
    for (const js::Record &item : queue) {
        const std::optional<QString> token = tokenOf(item);
        const QString key = blockKey(token);
        if (blocked.contains(key))
            continue;
        // Written for another server: it and its token never go anywhere
        // else. It waits, without holding back this server's writes.
        if (!OutboxStore::queuedFor(item, baseUrl))
            continue;
        if (OutboxStore::isAuthFailed(item)) {
            blocked.insert(key);
            continue;
        }

        const QString id = text(item, QLatin1StringView("id"));
        js::Value body;
        const js::Value stored = item.value(QLatin1StringView("body"));
        if (stored.isString()) {
            const js::JsonParseResult parsed = js::parseJson(stored.toString().toUtf8());
            if (!parsed.ok()) {
                // Left in the queue it would hold back every later write of
                // its session for good; the server could never take it. The
                // caller is told, as for a refusal, so that nothing waits
                // for an answer that will not come.
                qCWarning(lcSync) << "sync: dropped a queued request whose body cannot be read:" << id;
                const api::ApiException unreadable(kUnreadableBody, std::nullopt, js::jsUndefined(), false);
                tellAnswer(id, [&](const Callbacks &c) { reject(c.onRejected, unreadable); });
                outbox.remove(id);
                tellSettled(item, unreadable.message());
                continue;
            }
            if (parsed.value.isMap() || parsed.value.isArray())
                body = parsed.value;
        }

        // An item written aside goes out once its file is on the disk: sent
        // before and then lost to a crash, it would be made again under
        // another key, and the server would take the change twice. One whose
        // file could not be written leaves the queue; its maker sends the
        // change anew.
        QFuture<bool> onDisk = outbox.written(id);
        if (!(co_await onDisk)) {
            qCWarning(lcSync) << "sync: dropped a queued request whose file could not be written:" << id;
            callbacks_.remove(id);
            outbox.dropUnwritten(id);
            continue;
        }

        std::optional<api::ApiException> failure;
        js::Value answer;
        try {
            answer = co_await client.direct(text(item, QLatin1StringView("method")),
                                            text(item, QLatin1StringView("path")), body, {},
                                            token.value_or(QString()), timing_.sendTimeoutMs, id);
        } catch (const api::ApiException &e) {
            failure = e;
        } catch (...) {
            // Not the server's answer (a refused certificate, a local error):
            // nothing to learn about this item; stop here.
            qCWarning(lcSync).noquote() << "sync: sending" << id << "failed here, not at the server:"
                                        << async::describe(std::current_exception());
            co_return true;
        }

        if (!failure) {
            // The answer is recorded before the item leaves the queue: a
            // process ended in between sends the item again under the same
            // key and records the server's repeated answer once more. The
            // other way round it would lose the answer, and the records
            // would go out again against a version the server has moved on
            // from.
            tellAnswer(id, [&answer](const Callbacks &c) {
                if (!c.onDone)
                    return;
                try {
                    c.onDone(answer);
                } catch (...) {
                    // The item is delivered; a failing listener changes nothing.
                    qCWarning(lcSync).noquote() << "sync: a delivery listener failed:"
                                                << async::describe(std::current_exception());
                }
            });
            outbox.remove(id);
            tellSettled(item, std::nullopt);
            continue;
        }
        if (failure->offline())
            co_return true;

        switch (classify(failure->statusCode().value_or(0))) {
        case Outcome::Refused:
            outbox.markAuthFailed(id);
            blocked.insert(key);
            break;
        case Outcome::Later:
            blocked.insert(key);
            break;
        case Outcome::Rejected: {
            tellAnswer(id, [&failure](const Callbacks &c) { reject(c.onRejected, *failure); });
            outbox.remove(id);
            tellSettled(item, failure->message());
            break;
        }
        case Outcome::Done:
            break;
        }
    }
    co_return false;
}

void SyncEngine::tellAnswer(const QString &itemId, const std::function<void(const Callbacks &)> &tell)
{
    const Callbacks callbacks = callbacks_.take(itemId);
    answering_ = itemId;
    const auto done = qScopeGuard([this] { answering_.clear(); });
    tell(callbacks);
}

QString SyncEngine::enqueue(const QString &method, const QString &path, const js::Value &body,
                            const std::optional<QString> &token, const std::optional<QString> &description,
                            const std::optional<QString> &pharmacyId, OnDone onDone, OnRejected onRejected)
{
    const QString id = Outbox::current().enqueue(method, path, body, token, description, pharmacyId,
                                                 api::ApiClient::instance().baseUrl());
    if (onDone)
        callbacks_.insert(id, Callbacks{std::move(onDone), std::move(onRejected)});
    syncInBackground();
    return id;
}

void SyncEngine::setCallbacks(const QString &itemId, OnDone onDone, OnRejected onRejected)
{
    callbacks_.insert(itemId, Callbacks{std::move(onDone), std::move(onRejected)});
}

bool SyncEngine::hasSendableFor(const QString &token)
{
    const QString baseUrl = api::ApiClient::instance().baseUrl();
    const QList<js::Record> items = Outbox::current().queue();
    return std::any_of(items.cbegin(), items.cend(), [&](const js::Record &item) {
        const std::optional<QString> t = tokenOf(item);
        return t && *t == token && !OutboxStore::isAuthFailed(item) && OutboxStore::queuedFor(item, baseUrl);
    });
}

QCoro::Task<bool> SyncEngine::drain(int timeoutMs, std::optional<QString> token)
{
    const auto pending = [&token] { return token ? hasSendableFor(*token) : Outbox::current().count() > 0; };
    if (!pending())
        co_return true;
    // The drain's own failure is not the caller's business here: the caller
    // only asks whether its session's queue is empty now.
    co_await trySync().waitFor(std::chrono::milliseconds(timeoutMs));
    co_return !pending();
}

bool SyncEngine::online() const
{
    try {
        return !connectivity().current().contains(QStringLiteral("none"));
    } catch (...) {
        // Without an answer the engine keeps trying; an "offline" guess would
        // stop it for good.
        qCWarning(lcSync).noquote() << "sync: connectivity unknown:" << async::describe(std::current_exception());
        return true;
    }
}

void SyncEngine::emitStatus()
{
    if (!publishing_)
        return;
    try {
        SyncStatus status;
        Outbox outbox = Outbox::current();
        status.pendingCount = outbox.count();
        status.needsLogin = outbox.needsLogin();
        status.online = online();
        status.serverUnreachable = serverUnreachable_ && status.pendingCount > 0;
        lastStatus_ = status;
        Q_EMIT statusChanged(status);
    } catch (...) {
        // The status is a courtesy; the next drain publishes it again.
        qCWarning(lcSync).noquote() << "sync: status not published:" << async::describe(std::current_exception());
    }
}

void SyncEngine::onConnectivityChanged(const QStringList &kinds)
{
    if (!kinds.isEmpty() && !kinds.contains(QStringLiteral("none")))
        syncInBackground();
    emitStatus();
}

} // namespace vamlor::sync
