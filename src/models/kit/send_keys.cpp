#include "models/kit/send_keys.h"

#include "core/api/api_exception.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/platform/random_source.h"

#include <limits>

namespace vamlor::models {

QString SendKeys::requestOf(const QString &method, const QString &path, const js::Value &body)
{
    return method + u' ' + path + u'\n' + QString::fromUtf8(js::toJson(body));
}

QString SendKeys::keyFor(const QString &request)
{
    const qint64 now = platform::Clock::instance().nowMs();
    const auto it = kept_.find(request);
    if (it != kept_.end()) {
        const qint64 age = now - it->madeMs;
        if (maxAgeMs_ <= 0 || (age >= 0 && age < maxAgeMs_)) {
            ++it->out;
            return it->key;
        }
    }
    if (it == kept_.end() && kept_.size() >= kKept)
        dropOldest();
    const int out = it != kept_.end() ? it->out + 1 : 1;
    kept_.insert(request, {newIdempotencyKey(), now, out});
    return kept_.value(request).key;
}

void SendKeys::dropOldest()
{
    auto oldest = kept_.end();
    qint64 madeMs = std::numeric_limits<qint64>::max();
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->out == 0 && it->madeMs < madeMs) {
            madeMs = it->madeMs;
            oldest = it;
        }
    if (oldest != kept_.end())
        kept_.erase(oldest);
}

void SendKeys::ended(const QString &request, const std::exception_ptr &failure)
{
    const auto it = kept_.find(request);
    if (it == kept_.end())
        return;
    if (it->out > 0)
        --it->out;
    if (!failure || sendWasAnswered(failure))
        kept_.erase(it);
}

bool SendKeys::isOut(const QString &request) const
{
    const auto it = kept_.constFind(request);
    return it != kept_.cend() && it->out > 0;
}

bool sendWasAnswered(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const api::ApiException &e) {
        // A status is an answer; a reply cut off for its size has none, and
        // the server may well have applied the write it answered.
        return !e.offline() && e.statusCode().has_value();
    } catch (...) {
        // Anything else (a refused certificate, a local error) tells nothing
        // of whether the server saw the write: the key stays for the retry.
        return false;
    }
}

QString newIdempotencyKey()
{
    return QString::fromLatin1(platform::RandomSource::instance().secureBytes(16).toHex());
}

} // namespace vamlor::models
