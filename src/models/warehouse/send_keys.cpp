/*
 * Maps a request's text to its key and the time the key was made. keyFor finds or creates the
 * entry and answered drops it; both build the text through requestText, so they must be given the
 * same path and body.
 */
#include "models/warehouse/send_keys.h"

#include "core/js/json.h"
#include "core/platform/clock.h"

#include <QUuid>

namespace vamlor::models {

QString SendKeys::requestText(const QString &path, const js::Value &body)
{
    return path + u'\n' + QString::fromUtf8(js::toJson(body));
}

QString SendKeys::keyFor(const QString &path, const js::Value &body)
{
    const qint64 now = platform::Clock::instance().nowMs();
    const QString request = requestText(path, body);
    const auto it = kept_.constFind(request);
    // A negative age, after the clock was set back, counts as expired too. At exactly kMaxAgeMs a
    // new key replaces the old entry.
    if (it != kept_.cend() && now - it->madeMs >= 0 && now - it->madeMs < kMaxAgeMs)
        return it->key;
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    kept_.insert(request, {key, now});
    return key;
}

void SendKeys::answered(const QString &path, const js::Value &body)
{
    kept_.remove(requestText(path, body));
}

} // namespace vamlor::models
