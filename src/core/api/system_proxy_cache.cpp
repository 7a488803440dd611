#include "core/api/system_proxy_cache.h"

#include "core/async/work_pool.h"
#include "core/platform/clock.h"

#include <QMutexLocker>
#include <QPromise>
#include <QThreadPool>

namespace vamlor::api {
namespace {

QString keyOf(const QNetworkProxyQuery &query)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(int(query.queryType()))
        .arg(query.protocolTag(), query.peerHostName().toLower())
        .arg(query.peerPort());
}

// One thread for the system's answers: the work pool may be busy for
// seconds building the books' lookups, and a request waits for its answer.
QThreadPool &askingPool()
{
    // Never destroyed: an answer may still be awaited at exit.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("vamlor proxies"));
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace

SystemProxyCache::SystemProxyCache(Ask ask) : ask_(std::move(ask)) {}

std::optional<QList<QNetworkProxy>> SystemProxyCache::kept(const QNetworkProxyQuery &query)
{
    const qint64 now = platform::Clock::instance().nowMs();
    const QMutexLocker lock(&mutex_);
    const auto kept = kept_.constFind(keyOf(query));
    // A clock set back counts as time gone by.
    if (kept != kept_.cend() && now >= kept->askedAtMs && now - kept->askedAtMs < kKeepMs)
        return kept->proxies;
    return std::nullopt;
}

QList<QNetworkProxy> SystemProxyCache::proxiesFor(const QNetworkProxyQuery &query)
{
    if (std::optional<QList<QNetworkProxy>> proxies = kept(query))
        return *std::move(proxies);
    // Asked without the lock: another thread may ask the same meanwhile, and
    // both answers are the system's.
    const qint64 now = platform::Clock::instance().nowMs();
    QList<QNetworkProxy> proxies = ask_(query);
    const QMutexLocker lock(&mutex_);
    kept_.insert(keyOf(query), Kept{proxies, now});
    return proxies;
}

QFuture<void> SystemProxyCache::askApart(const QNetworkProxyQuery &query)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // Below the interface, as the program's own work runs: asked ahead as a
    // page opens, the answer is seldom awaited at once.
    async::startBelowInterface(askingPool(), [self = shared_from_this(), query, promise] {
        (void)self->proxiesFor(query);
        promise->finish();
    });
    return future;
}

void SystemProxyCache::askAhead(const QUrl &server)
{
    if (server.isValid() && !server.host().isEmpty())
        (void)askApart(QNetworkProxyQuery(server));
}

const std::shared_ptr<SystemProxyCache> &SystemProxyCache::shared()
{
    static const std::shared_ptr<SystemProxyCache> cache = std::make_shared<SystemProxyCache>();
    return cache;
}

} // namespace vamlor::api
