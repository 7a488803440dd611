#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

#include <functional>
#include <memory>
#include <optional>

namespace vamlor::api {

// The proxies the system sets for each server, kept for a while. Qt asks the
// system at every request, and on Linux that is libproxy on a thread of its
// own that the asking thread waits for: a few milliseconds on a busy two-core
// PC at every key typed at the counter (its catalogue search is a request),
// most of a second for the first answer of the process. Kept per scheme, host
// and port (an auto-configuration that picks by path counts by the first
// path asked); a proxy the user sets or drops is followed within kKeepMs.
// Any thread.
class SystemProxyCache : public std::enable_shared_from_this<SystemProxyCache>
{
public:
    using Ask = std::function<QList<QNetworkProxy>(const QNetworkProxyQuery &)>;
    static constexpr qint64 kKeepMs = 60'000;

    // ask: what a network manager without a factory of its own would use (the
    // application's proxy or, by default, the system's).
    explicit SystemProxyCache(Ask ask = &QNetworkProxyFactory::proxyForQuery);

    // The answer kept for the query's server, while it is fresh.
    std::optional<QList<QNetworkProxy>> kept(const QNetworkProxyQuery &query);
    // The answer kept, else the system's, asked here.
    QList<QNetworkProxy> proxiesFor(const QNetworkProxyQuery &query);

    // Asks on a thread of its own, never behind the program's work, and keeps
    // the answer; the future ends once it is kept. The cache must be held by
    // a shared_ptr.
    QFuture<void> askApart(const QNetworkProxyQuery &query);
    void askAhead(const QUrl &server);

    // The one the program's network managers share.
    static const std::shared_ptr<SystemProxyCache> &shared();

private:
    struct Kept
    {
        QList<QNetworkProxy> proxies;
        qint64 askedAtMs = 0;
    };

    const Ask ask_;
    QMutex mutex_;
    QHash<QString, Kept> kept_;
};

// What a network manager asks for its proxies, answered from a cache.
class CachedProxyFactory final : public QNetworkProxyFactory
{
public:
    explicit CachedProxyFactory(std::shared_ptr<SystemProxyCache> cache) : cache_(std::move(cache)) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override { return cache_->proxiesFor(query); }

private:
    const std::shared_ptr<SystemProxyCache> cache_;
};

} // namespace vamlor::api
