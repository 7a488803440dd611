/*
 * Derives the market's badges, warnings and messages from loosely typed server values. Input is
 * narrowed first (asMap, present, jsDate) and an empty result is returned as soon as something
 * needed is missing, so callers can pass a reply's fields straight in. sellerBadges builds on
 * marketStars and scoreTone, and marketExpiryWarn on daysToExpiry. The clock is passed in, so the
 * expiry results depend only on the arguments.
 */
#include "models/market/market_values.h"

#include "acc/op_result.h"
#include "core/api/api_exception.h"
#include "core/api/materials_api.h"
#include "core/catalogue/picture_address.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/reply_values.h"

#include <algorithm>
#include <cmath>

namespace vamlor::models::market {

using namespace vamlor::js;

std::optional<Stars> marketStars(const Value &avg, const Value &count)
{
    // The count alone decides whether stars show: a count of 3 with no average still gives five
    // empty stars and "(3)".
    if (!present(count))
        return std::nullopt;
    const double a = nb(avg);
    // Math.round on a finite average; an infinite one clamps like any large one.
    qint64 n = std::isfinite(a) ? jsRound(a) : (a > 0 ? 5 : 0);
    // The clamp keeps both repeat counts in 0 to 5. An average of 4.4 rounds to 4 and gives four
    // filled stars and one empty.
    n = std::clamp<qint64>(n, 0, 5);
    return Stars{QString(n, QChar(0x2605)) + QString(5 - n, QChar(0x2606)),
                 QStringLiteral("(") + jsStr(count) + QStringLiteral(")")};
}

ScoreTone scoreTone(double score)
{
    // The bounds belong to the better tone: 8 is green, 7.9 orange, 5 orange and 4.9 red.
    if (score >= 8)
        return ScoreTone::Green;
    if (score >= 5)
        return ScoreTone::Orange;
    return ScoreTone::Red;
}

QList<SellerBadge> sellerBadges(const Value &sellerValue)
{
    QList<SellerBadge> badges;
    const auto seller = asMap(sellerValue);
    if (!seller)
        return badges;
    if (present(seller->value(QStringLiteral("is_verified"))))
        badges.append({SellerBadge::Kind::Verified, QStringLiteral("✔ موثّقة"), {}, ScoreTone::Green, {}});
    if (const auto stars = marketStars(seller->value(QStringLiteral("rating_avg")),
                                       seller->value(QStringLiteral("rating_count"))))
        badges.append({SellerBadge::Kind::Stars, stars->stars, stars->count, ScoreTone::Green, {}});
    // present() would drop a score of 0, so only a missing, null or undefined score is left out
    // here. A score of 0 shows as 0.0/10 in red.
    if (seller->contains(QStringLiteral("score"))) {
        const Value score = seller->value(QStringLiteral("score"));
        if (!score.isNull() && !score.isUndefined()) {
            const double s = nb(score);
            badges.append({SellerBadge::Kind::Score,
                           QStringLiteral("⭐ ") + toFixed(1, s) + QStringLiteral("/10"), {}, scoreTone(s),
                           QStringLiteral("نقاط الأداء (آخر 60 يومًا)")});
        }
    }
    return badges;
}

std::optional<qint64> daysToExpiry(const Value &listingValue, const platform::Clock &clock)
{
    const auto listing = asMap(listingValue);
    if (!listing)
        return std::nullopt;
    const Value expiry = listing->value(QStringLiteral("expiry_date"));
    if (!present(expiry))
        return std::nullopt;
    const auto when = jsDate(expiry);
    if (!when)
        return std::nullopt;
    const double diff = double(when->toMSecsSinceEpoch() - clock.nowMs());
    // Floor, not truncation: an expiry one hour ago gives -1 and counts as expired at once, while
    // one 36 hours ahead gives 1.
    return qint64(std::floor(diff / 86400000.0));
}

std::optional<QString> marketExpiryWarn(const Value &listing, const platform::Clock &clock)
{
    const auto days = daysToExpiry(listing, clock);
    if (!days)
        return std::nullopt;
    // Day 0 is still ahead of its expiry instant, so it gets the countdown text and not the
    // expired one.
    if (*days < 0)
        return QStringLiteral("منتهي الصلاحية");
    if (*days <= 90)
        return QStringLiteral("⏳ ينتهي خلال ") + QString::number(*days) + QStringLiteral(" يومًا");
    return std::nullopt;
}

std::optional<QString> productSpecLine(const Value &productValue)
{
    // A value that is no map is read as an empty record, which ends in none below.
    const Record product = productValue.isMap() ? productValue.toMap() : Record();
    QStringList parts;
    const Value manufacturer = product.value(QStringLiteral("manufacturer"));
    if (present(manufacturer))
        parts << QStringLiteral("🏭 ") + jsStr(manufacturer);
    for (const QString &key : {QStringLiteral("strength"), QStringLiteral("form")}) {
        const Value v = product.value(key);
        if (present(v))
            parts << jsStr(v);
    }
    if (parts.isEmpty() && !present(product.value(QStringLiteral("barcode"))))
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

Feedback marketApiError(const std::exception_ptr &error)
{
    // Rethrowing is how the exception's type is found, so the pointer must hold one. The catch-all
    // leaves every type but QueuedException to the general message below.
    try {
        std::rethrow_exception(error);
    } catch (const api::QueuedException &e) {
        return {Feedback::Kind::Ok, e.message()};
    } catch (...) {
    }
    return {Feedback::Kind::Error, QStringLiteral("خطأ: ") + acc::refusalMessageOf(error)};
}

Feedback marketErrorOr(const std::exception_ptr &error, const QString &fallback)
{
    const QString message = acc::refusalMessageOf(error);
    return {Feedback::Kind::Error, message.isEmpty() ? fallback : message};
}

std::optional<QString> ensurePharmacyToken()
{
    const QString token = api::MaterialsApi::instance().pharmacyToken();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

std::optional<QString> marketImageUrl(const Value &url)
{
    if (!present(url))
        return std::nullopt;
    // The address check and the caller get the same converted text, so what was checked is what is
    // loaded.
    const QString text = jsStr(url);
    if (!catalogue::PictureAddress::isAllowed(text))
        return std::nullopt;
    return text;
}

} // namespace vamlor::models::market
