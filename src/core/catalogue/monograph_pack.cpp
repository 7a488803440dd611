#include "core/catalogue/monograph_pack.h"

#include "core/async/detach.h"
#include "core/platform/clock.h"

#include <QDebug>
#include <QLoggingCategory>

namespace vamlor::catalogue {
namespace {

Q_LOGGING_CATEGORY(lcMonographs, "vamlor.monographs")

MonographPack *g_instance = nullptr;

} // namespace

MonographPack::MonographPack(QObject *parent) : QObject(parent) {}

MonographPack::~MonographPack() = default;

MonographPack &MonographPack::instance()
{
    if (g_instance)
        return *g_instance;
    static auto *pack = new MonographPack;
    return *pack;
}

void MonographPack::setInstance(MonographPack *pack)
{
    g_instance = pack;
}

QCoro::Task<> MonographPack::refresh()
{
    if (!running_.isValid() || running_.isDone()) {
        const qint64 now = platform::Clock::instance().nowMs();
        if (!checkHook_ || (lastCheckMs_ && now - *lastCheckMs_ < kThrottleMs))
            co_return;
        running_ = async::SharedTask<>(runCheck(QPointer<MonographPack>(this), checkHook_));
    }
    const async::SharedTask<> run = running_;
    co_await run;
}

QCoro::Task<> MonographPack::runCheck(QPointer<MonographPack> pack, std::function<QCoro::Task<>()> hook)
{
    try {
        co_await hook();
        if (pack)
            pack->lastCheckMs_ = platform::Clock::instance().nowMs();
    } catch (...) {
        qCDebug(lcMonographs).noquote() << "monograph pack check failed:"
                                        << async::describe(std::current_exception());
    }
}

} // namespace vamlor::catalogue
