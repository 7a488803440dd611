/*
 * Keeps one record per preference key, the digest of a request with the key it goes out under, and
 * takes sent quantities off a cart. keyFor reuses the record when the digest matches and
 * overwrites it otherwise; ended removes it once the send was answered. Both digest the request
 * text, so ended needs exactly the text keyFor was given. linesLeftAfter touches no preferences
 * and works on a copy of the lines.
 */
#include "models/kit/cart_checkout.h"

#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/settings/local_prefs.h"
#include "models/kit/reply_values.h"
#include "models/kit/send_keys.h"

#include <QCryptographicHash>

#include <cmath>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;

// The request as kept: its digest, not the cart again.
QString digestOf(const QString &request)
{
    return QString::fromLatin1(QCryptographicHash::hash(request.toUtf8(), QCryptographicHash::Sha256).toHex());
}

struct Kept
{
    QString request;
    QString key;
};

Kept keptOf(const std::optional<QString> &stored)
{
    // Nothing stored, or text that is not a JSON map, gives an empty Kept. A SHA-256 digest is
    // never empty, so that matches no request and keyFor makes a new key.
    const js::JsonParseResult parsed = js::parseJson(stored.value_or(QString()).toUtf8());
    if (!parsed.ok() || !parsed.value.isMap())
        return {};
    const js::Record r = parsed.value.toMap();
    return {js::escStr(r.value(L("request"))), js::escStr(r.value(L("key")))};
}

} // namespace

QCoro::Task<QString> StoredSendKey::keyFor(QString prefKey, QString request)
{
    settings::LocalPrefs &prefs = settings::LocalPrefs::instance();
    const QString digest = digestOf(request);
    const Kept kept = keptOf(prefs.readNow(prefKey));
    if (kept.request == digest && !kept.key.isEmpty())
        co_return kept.key;
    js::Record made;
    made.insert(L("request"), digest);
    made.insert(L("key"), newIdempotencyKey());
    auto writing = prefs.write(prefKey, QString::fromUtf8(js::toJson(made)));
    co_await writing;
    co_return js::escStr(made.value(L("key")));
}

QCoro::Task<> StoredSendKey::ended(QString prefKey, QString request, std::exception_ptr failure)
{
    if (failure && !sendWasAnswered(failure))
        co_return;
    settings::LocalPrefs &prefs = settings::LocalPrefs::instance();
    // Only the key of this request: another made since is not this one's to drop.
    if (keptOf(prefs.readNow(prefKey)).request != digestOf(request))
        co_return;
    auto removing = prefs.remove(prefKey);
    co_await removing;
}

QList<js::Record> linesLeftAfter(const QList<js::Record> &lines, const js::List &sent, QLatin1StringView lineId,
                                 QLatin1StringView sentId)
{
    const L qty("qty");
    QList<js::Record> left = lines;
    for (const js::Value &v : sent) {
        const js::Record item = v.toMap();
        const js::Value id = item.value(sentId);
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (left[i].value(lineId) != id)
                continue;
            // A line of 5 with 2 sent keeps 3; one lowered to 1 meanwhile gives -1 and goes. A
            // rest that is not finite drops the line as well.
            const double rest = js::nb(left[i].value(qty)) - js::nb(item.value(qty));
            // A rest within rounding of nothing is nothing.
            if (!std::isfinite(rest) || rest <= 1e-9 * std::max(1.0, std::abs(js::nb(item.value(qty)))))
                left.removeAt(i);
            else
                left[i].insert(qty, _num(rest));
            // One sent item reduces only the first line with its id. Leaving here also means the
            // index is not used again after removeAt has shifted the lines.
            break;
        }
    }
    return left;
}

} // namespace vamlor::models
