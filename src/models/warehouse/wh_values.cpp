/*
 * Turns loosely typed server records into the prices, labels, colours, sizes and links that
 * warehouse pages draw. A missing or unusable field usually falls back to a default, while _rows
 * throws on a list of the wrong shape so that the loader's catch can report it. Nothing here keeps
 * state, so the functions may be called in any order. whCardFacts gathers one item's stock,
 * description, badges and volume tiers, and whTierLabel words a tier against a base price.
 */
#include "models/warehouse/wh_values.h"

#include "acc/op_result.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QLatin1StringView>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;

// The reply of another shape than the page reads.
const char *const kBadShape = "ردّ الخادم بشكل غير متوقَّع";

// The tolerance absorbs unit prices rounded to a few decimals: 9.996 counts as whole, 10.8 does
// not, and NaN fails the comparison.
bool nearWhole(double x)
{
    return std::fabs(x - std::round(x)) <= 0.05;
}

// A record field read as a number where an absent key counts as 0.
double numberOrZeroWhenAbsent(const js::Record &record, L key)
{
    const js::Value v = js::jget(record, key);
    // Only an absent key becomes 0 here; a null still goes through numberJs.
    return v.isUndefined() ? 0.0 : js::numberJs(v);
}

} // namespace

QList<js::Record> _rows(const js::Value &reply, const QString &key)
{
    QList<js::Record> rows;
    if (!reply.isMap())
        return rows;
    const js::Value list = reply.toMap().value(key);
    if (list.isUndefined() || list.isNull())
        return rows;
    if (!list.isArray())
        throw std::runtime_error(kBadShape);
    const js::List items = list.toArray();
    rows.reserve(items.size());
    for (const js::Value &item : items) {
        if (!item.isMap())
            throw std::runtime_error(kBadShape);
        rows.append(item.toMap());
    }
    return rows;
}

QString whStr(const js::Value &value)
{
    return js::jsStr(value.isUndefined() ? js::Value(nullptr) : value);
}

QString whErrorText(const std::exception_ptr &error)
{
    return QStringLiteral("خطأ: ") + acc::refusalMessageOf(error);
}

double whEffectivePrice(const js::Record &item)
{
    const js::Value effective = js::jget(item, L("effective_unit_price"));
    // The test is for null and not for zero, so an effective price of 0 is kept and does not fall
    // back to the net price.
    if (!effective.isNull() && !effective.isUndefined())
        return js::numberJs(effective);
    const js::Value net = js::jget(item, L("net_unit_price"));
    if (net.isNull() || net.isUndefined())
        return 0;
    return js::numberJs(net);
}

QString whTierLabel(const js::Record &tier, double basePrice)
{
    const double minQty = js::numberJs(js::jget(tier, L("min_qty")));
    const double tierPrice = js::numberJs(js::jget(tier, L("unit_price")));
    // A positive base price keeps the division below off zero. NaN on either side fails these
    // comparisons and leads to the plain label.
    if (basePrice > 0 && tierPrice < basePrice) {
        // The price cut is expressed as goods. For 12 units at 8.33 against a base of 10, paid is
        // 99.96 / 10 = 9.996 and free is 2.004, so the label is 10+2. At a tier price of 9 the
        // split is 10.8 and 1.2, neither near whole, and the quantity with its unit is shown
        // instead.
        const double paid = tierPrice * minQty / basePrice;
        const double free = minQty - paid;
        // The lower bound on free rules out a label ending in +0, since a value that close to zero
        // would count as near whole.
        if (free > 0.05 && nearWhole(paid) && nearWhole(free))
            return QString::number(qint64(std::round(paid))) + u'+' + QString::number(qint64(std::round(free)));
    }
    return js::jsTrim(QString(js::jsStr(js::jget(tier, L("min_qty"))) + u' ' + js::escStr(js::jget(tier, L("unit")))));
}

QString whMoney(const js::Value &value)
{
    return js::arNum(js::numberJs(value), 2);
}

QString whNum(const js::Value &value)
{
    return js::arNum(js::numberJs(value));
}

WhGridLayout whGridLayout(double width)
{
    // n columns take n * 320 + (n - 1) * 16 units, which is n * 336 - 16, hence the 16 added
    // before dividing. A width of 1000 gives floor(1016 / 336) = 3 columns of (1000 - 32) / 3,
    // about 322.7 each.
    const double raw = std::floor((width + 16) / 336);
    // NaN is replaced before the cast because converting it to int is undefined, and the upper
    // limit does the same service for an infinite width. At least one column also keeps the cell
    // width from dividing by zero.
    const int columns = int(std::clamp(std::isnan(raw) ? 1.0 : raw, 1.0, 1000.0));
    return {columns, (width - (columns - 1) * 16) / columns};
}

std::optional<quint32> _hex(const js::Value &value)
{
    QString text = js::escStr(value);
    // Only the first # is dropped; a second one fails the digit test below, so the text does not
    // read.
    const qsizetype hash = text.indexOf(u'#');
    if (hash >= 0)
        text.remove(hash, 1);
    if (text.isEmpty())
        return std::nullopt;
    // Shorthand doubles each digit, so 1af becomes 11aaff.
    if (text.size() == 3)
        text = QString(text[0]) + text[0] + text[1] + text[1] + text[2] + text[2];
    quint32 low = 0;
    for (const QChar c : text) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : (c >= u'a' && c <= u'f')       ? c.unicode() - 'a' + 10
                          : (c >= u'A' && c <= u'F')       ? c.unicode() - 'A' + 10
                                                           : -1;
        if (digit < 0)
            return std::nullopt;
        // The mask keeps the last six digits of longer text, so 80112233 reads as 112233. Text of
        // other short lengths is taken as a plain number: 12 gives 000012.
        low = ((low << 4) | quint32(digit)) & 0xFFFFFFu;
    }
    return 0xFF000000u | low;
}

quint32 whMarqueeBandColor(const js::Record &announcement)
{
    // A readable bg_color wins over the severity, which only picks the fallback colour.
    if (const auto c = _hex(js::jget(announcement, L("bg_color"))))
        return *c;
    const QString severity = js::escStr(js::jget(announcement, L("severity")));
    if (severity == u"warning")
        return 0xFFF57C00u;
    if (severity == u"critical")
        return 0xFFE53935u;
    return 0xFF1976D2u;
}

quint32 whMarqueeTextColor(const js::Record &announcement)
{
    return _hex(js::jget(announcement, L("text_color"))).value_or(0xFFFFFFFFu);
}

double whMarqueeFontSize(const js::Record &announcement)
{
    const js::Value size = js::jget(announcement, L("font_size"));
    if (!js::present(size))
        return 16;
    const double x = js::numberJs(size);
    // A size that does not read, or that no font has, falls back too.
    return std::isfinite(x) && x > 0 && x <= 200 ? x : 16;
}

double whMarqueeTextX(double bandWidth, double textWidth, double t)
{
    // As t goes from 0 to 1 the left edge travels twice the text width and ends at the band's
    // right edge. A band of 300 with text of 100 gives 100, 200 and 300 at t = 0, 0.5 and 1.
    return bandWidth - textWidth + (2 * t - 1) * textWidth;
}

double whCarouselHeight(double width)
{
    // The height stops growing at a width of 952, where 952 / 3.4 reaches 280.
    return std::clamp(width / 3.4, 0.0, 280.0);
}

int whCarouselNext(int index, int bannerCount)
{
    // Testing the count first avoids a modulo by zero. With 3 banners, index 2 wraps to 0.
    return bannerCount > 0 ? (index + 1) % bannerCount : 0;
}

std::optional<QUrl> whBannerLink(const js::Value &link)
{
    const QString text = js::escStr(link).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Strict mode rejects malformed text instead of repairing it. The scheme and host tests then
    // turn away relative addresses.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

double whStripTarget(double offset, double maxOffset, int steps)
{
    // A positive step lowers the offset: from 500 one step goes to 220 and two stop at 0. The
    // inner max matters because clamp needs an upper bound that is not below the lower one, even
    // when maxOffset is negative.
    return std::clamp(offset - steps * 280.0, 0.0, std::max(0.0, maxOffset));
}

WhCardFacts whCardFacts(const js::Record &item, bool inOffers)
{
    WhCardFacts f;
    f.available = numberOrZeroWhenAbsent(item, L("qty_available"));
    const double threshold = numberOrZeroWhenAbsent(item, L("low_stock_threshold"));
    // Stock equal to the threshold counts as low. An unreadable number on either side leaves the
    // mark off.
    f.low = !std::isnan(f.available) && !std::isnan(threshold) && f.available <= threshold;
    // Unreadable stock does not block adding; only a known figure of 0 or less does.
    f.addEnabled = std::isnan(f.available) || f.available > 0;

    QStringList spec;
    const js::Value manufacturer = js::jget(item, L("manufacturer"));
    if (js::present(manufacturer))
        spec << QStringLiteral("🏭 ") + js::jsStr(manufacturer);
    for (const L key : {L("strength"), L("form")}) {
        const js::Value v = js::jget(item, key);
        if (js::present(v))
            spec << js::jsStr(v);
    }
    f.spec = spec.join(QStringLiteral(" · "));

    // Offer cards go without the storage and expiry badges but can still carry the discount badge
    // below.
    if (!inOffers) {
        const QString storage = js::escStr(js::jget(item, L("storage_condition")));
        if (storage == u"refrigerated")
            f.badges.append({QStringLiteral("🧊 مبرَّد"), WhBadgeKind::cold});
        else if (storage == u"frozen")
            f.badges.append({QStringLiteral("❄️ مجمَّد"), WhBadgeKind::cold});
        const js::Value expiry = js::jget(item, L("nearest_expiry_date"));
        if (js::present(expiry))
            f.badges.append({QStringLiteral("⏳ صلاحية حتى ") + js::jsStr(expiry), WhBadgeKind::expiry});
    }
    const js::Value discount = js::jget(item, L("active_discount_percent"));
    if (js::present(discount))
        f.badges.append({QStringLiteral("🏷️ خصم ") + js::jsStr(discount) + u'%', WhBadgeKind::discount});

    const js::Value breaks = js::jget(item, L("volume_breaks"));
    if (breaks.isArray()) {
        // Unlike in _rows, an element that is not a record is skipped, so one bad tier does not
        // cost the whole card.
        for (const js::Value &tier : breaks.toArray())
            if (tier.isMap())
                f.tiers.append(tier.toMap());
    }
    return f;
}

} // namespace vamlor::models
