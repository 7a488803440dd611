// The system's proxies are asked once per server for a while, not at every
// request: asking can mean waiting on another thread, at every key typed.

#include "core/api/system_proxy_cache.h"
#include "core/platform/clock.h"

#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

using namespace vamlor;

namespace {

// Nothing connects to this proxy; the tests only compare it with what the cache hands back.
const QNetworkProxy kProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.lan"), 3128);

// A cache together with counters that record how its asking callback was run. The cache comes last
// because its initializer copies the three pointers declared before it, and members are
// initialized in declaration order.
struct Counted
{
    // The callback holds its own copies of these pointers, so the counters stay valid for as long
    // as it does. They are atomic because it may run on another thread.
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> offMain = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> askingNice = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<api::SystemProxyCache> cache = std::make_shared<api::SystemProxyCache>(
        [asked = asked, offMain = offMain, askingNice = askingNice,
         main = QThread::currentThread()](const QNetworkProxyQuery &) {
            ++*asked;
            *offMain = QThread::currentThread() != main;
#ifdef Q_OS_LINUX
            *askingNice = ::getpriority(PRIO_PROCESS, 0); // the asking thread's
#endif
            return QList<QNetworkProxy>{kProxy};
        });
};

QNetworkProxyQuery queryOf(const char *url)
{
    return QNetworkProxyQuery(QUrl(QString::fromLatin1(url)));
}

// Replaces the global clock for one test, so time moves only through advanceMs. The destructor
// body unhooks the clock before the member itself is destroyed, leaving no dangling pointer.
class PinnedClock : public ::testing::Test
{
protected:
    PinnedClock() { platform::Clock::setInstance(&clock_); }
    ~PinnedClock() override { platform::Clock::setInstance(nullptr); }
    platform::FixedClock clock_{1'000'000};
};

using SystemProxyCache = PinnedClock;

TEST_F(SystemProxyCache, AsksOncePerSchemeHostAndPortForAWhile)
{
    Counted system;
    struct Case
    {
        const char *url;
        int askedAfter;
    };
    // Changing the path or query costs no new question; changing the scheme, port or host does.
    // The count therefore goes 1, 1, 2, 3, 4.
    for (const Case c : {Case{"https://api.example/api/materials?q=a", 1},
                         Case{"https://api.example/api/materials?q=ab", 1},
                         Case{"http://api.example/api/materials?q=ab", 2},
                         Case{"https://api.example:8443/api/materials", 3},
                         Case{"https://other.example/api/materials", 4}}) {
        EXPECT_EQ(system.cache->proxiesFor(queryOf(c.url)), QList<QNetworkProxy>{kProxy}) << c.url;
        EXPECT_EQ(system.asked->load(), c.askedAfter) << c.url;
    }

    // The pinned clock has not moved since the first question, so this is the last millisecond at
    // which the answer still counts. One more reaches kKeepMs exactly, and the system is asked
    // again.
    clock_.advanceMs(api::SystemProxyCache::kKeepMs - 1);
    (void)system.cache->proxiesFor(queryOf("https://api.example/api/materials?q=abc"));
    EXPECT_EQ(system.asked->load(), 4);
    clock_.advanceMs(1);
    (void)system.cache->proxiesFor(queryOf("https://api.example/api/materials?q=abc"));
    EXPECT_EQ(system.asked->load(), 5);
    // A clock set back does not keep an answer for longer.
    clock_.advanceMs(-1'000);
    (void)system.cache->proxiesFor(queryOf("https://api.example/api/materials?q=abc"));
    // The answer now bears a time 1000 ms in the future. It is dropped and asked for anew, as it
    // would otherwise last kKeepMs plus that second.
    EXPECT_EQ(system.asked->load(), 6);
}

// Asked ahead as a page opens: the asking thread yields a shared processor
// to the interface.
TEST_F(SystemProxyCache, AskedApartFromAndBelowTheCallingThread)
{
    Counted system;
    // Looking up a kept answer does not itself ask, or the count below would be 2.
    EXPECT_FALSE(system.cache->kept(queryOf("https://api.example/api")));
    QFuture<void> asked = system.cache->askApart(queryOf("https://api.example/api"));
    asked.waitForFinished();
    EXPECT_EQ(system.asked->load(), 1);
    EXPECT_TRUE(system.offMain->load());
#ifdef Q_OS_LINUX
    // A higher nice value means a lower priority, and 19 is the highest. A test already running at
    // 19 leaves no room below it, so the comparison is skipped.
    const int interface = ::getpriority(PRIO_PROCESS, 0);
    if (interface < 19)
        EXPECT_GT(system.askingNice->load(), interface);
#endif

    // The answer fetched ahead serves another path on the same server, so the count stays at 1.
    EXPECT_EQ(system.cache->proxiesFor(queryOf("https://api.example/api/materials?q=a")), QList<QNetworkProxy>{kProxy});
    EXPECT_EQ(system.asked->load(), 1);
}

} // namespace
