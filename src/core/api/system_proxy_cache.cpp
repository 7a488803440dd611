#include "core/api/system_proxy_cache.h"

#include "core/async/off_thread.h"
#include "core/platform/clock.h"

#include <QMutexLocker>

namespace vamlor::api {
namespace {

QString keyOf(const QNetworkProxyQuery &query)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(int(query.queryType()))
        .arg(query.protocolTag(), query.peerHostName().toLower())
        .arg(query.peerPort());
}

} // namespace

SystemProxyCache::SystemProxyCache(Ask ask) : ask_(std::move(ask)) {}

QList<QNetworkProxy> SystemProxyCache::proxiesFor(const QNetworkProxyQuery &query)
{
    const QString key = keyOf(query);
    const qint64 now = platform::Clock::instance().nowMs();
    {
        const QMutexLocker lock(&mutex_);
        const auto kept = kept_.constFind(key);
        // A clock set back counts as time gone by.
        if (kept != kept_.cend() && now >= kept->askedAtMs && now - kept->askedAtMs < kKeepMs)
            return kept->proxies;
    }
    // Asked without the lock: another thread may ask the same meanwhile, and
    // both answers are the system's.
    QList<QNetworkProxy> proxies = ask_(query);
    const QMutexLocker lock(&mutex_);
    kept_.insert(key, Kept{proxies, now});
    return proxies;
}

void SystemProxyCache::askAhead(const QUrl &server)
{
    if (!server.isValid() || server.host().isEmpty())
        return;
    (void)async::offThread([self = shared_from_this(), query = QNetworkProxyQuery(server)] { (void)self->proxiesFor(query); });
}

const std::shared_ptr<SystemProxyCache> &SystemProxyCache::shared()
{
    static const std::shared_ptr<SystemProxyCache> cache = std::make_shared<SystemProxyCache>();
    return cache;
}

} // namespace vamlor::api
