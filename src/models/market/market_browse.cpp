/*
 * Turns a listings reply into the product cards of the browse page and supplies their texts.
 * replyResults() extracts the records, groupListings() gathers them by product and puts each
 * group's offers in price order, and sortGroups() then orders the groups. That sequence matters:
 * cheapest() is simply the first offer, so names, prices and group sorting rely on groupListings()
 * having run. It also means a group must hold at least one offer, which grouping ensures by
 * creating each group with one.
 */
#include "models/market/market_browse.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"
#include "models/kit/reply_values.h"

#include <QHash>

#include <cmath>

namespace vamlor::models::market {

using namespace vamlor::js;

QString MarketGroup::name() const
{
    return jsStr(cheapest().value(QStringLiteral("name")));
}

// Offers are in price order, so the picture comes from the cheapest offer that has one, which need
// not be the cheapest offer itself.
std::optional<Value> MarketGroup::imageUrl() const
{
    for (const Record &offer : offers) {
        const Value url = offer.value(QStringLiteral("image_url"));
        if (present(url))
            return url;
    }
    return std::nullopt;
}

namespace {

QString textOf(const Record &r, const QString &key)
{
    const Value v = r.value(key);
    return v.isNull() || v.isUndefined() ? QString() : jsStr(v);
}

QString groupKey(const Record &listing)
{
    // Barcodes and lower-cased names share one key space: an offer without a
    // barcode whose name reads as another's barcode joins that group.
    const QString barcode = jsTrim(textOf(listing, QStringLiteral("barcode")));
    if (!barcode.isEmpty())
        return barcode;
    return jsTrim(textOf(listing, QStringLiteral("name"))).toLower();
}

int threeWay(double a, double b)
{
    // NaN on either side compares equal.
    return a < b ? -1 : (b < a ? 1 : 0);
}

double priceOf(const Record &offer)
{
    return nb(offer.value(QStringLiteral("unit_price")));
}

} // namespace

QList<MarketGroup> groupListings(const QList<Record> &listings)
{
    QList<MarketGroup> groups;
    // Maps a key to a position in groups; a pointer or reference would go stale when the list
    // grows.
    QHash<QString, qsizetype> index;
    for (const Record &listing : listings) {
        const QString key = groupKey(listing);
        const auto it = index.constFind(key);
        if (it == index.constEnd()) {
            index.insert(key, groups.size());
            groups.append(MarketGroup{{listing}});
        } else {
            groups[*it].offers.append(listing);
        }
    }
    // Spelled out as std::function because the template deduces its type from this argument too,
    // and a bare lambda would not match.
    const std::function<int(const Record &, const Record &)> byPrice = [](const Record &a, const Record &b) {
        return threeWay(priceOf(a), priceOf(b));
    };
    for (MarketGroup &group : groups)
        stableMergeSort(group.offers, byPrice);
    return groups;
}

void sortGroups(QList<MarketGroup> &groups, BrowseSort sort)
{
    std::function<int(const MarketGroup &, const MarketGroup &)> compare;
    if (sort == BrowseSort::Newest) {
        compare = [](const MarketGroup &a, const MarketGroup &b) {
            // Newest first: b's time before a's.
            return threeWay(jsTime(b.cheapest().value(QStringLiteral("created_at"))),
                            jsTime(a.cheapest().value(QStringLiteral("created_at"))));
        };
    } else {
        compare = [](const MarketGroup &a, const MarketGroup &b) {
            return threeWay(priceOf(a.cheapest()), priceOf(b.cheapest()));
        };
    }
    stableMergeSort(groups, compare);
}

QString sortKey(BrowseSort sort)
{
    return sort == BrowseSort::Newest ? QStringLiteral("new") : QStringLiteral("price_asc");
}

// Each card needs 230 plus a gap of 10, with no gap after the last, hence the added 10. A width of
// 950 gives 960 / 240 = 4 columns, and 949 gives 3.
int marketGridColumns(double width)
{
    const double cols = std::floor((width + 10) / 240);
    // Written as a negation so that a NaN width also ends up with one column.
    if (!(cols >= 1))
        return 1;
    // The cap comes before the conversion, because converting a double beyond int's range is
    // undefined.
    return int(std::min(cols, 1000.0));
}

// Shares the width left after the gaps: 950 with 4 columns gives (950 - 30) / 4 = 230. columns
// must be at least 1, as marketGridColumns() guarantees.
double marketCardWidth(double width, int columns)
{
    return (width - 10.0 * (columns - 1)) / columns;
}

QString replyTotal(const Record &reply)
{
    const Value total = reply.value(QStringLiteral("total"));
    if (total.isNull() || total.isUndefined()) {
        const Value results = reply.value(QStringLiteral("results"));
        return QString::number(results.isArray() ? results.toArray().size() : 0);
    }
    return jsStr(total);
}

// Entries that are not records are dropped, so there may be fewer rows than replyTotal() counts.
QList<Record> replyResults(const Record &reply)
{
    QList<Record> rows;
    const Value results = reply.value(QStringLiteral("results"));
    if (!results.isArray())
        return rows;
    for (const Value &v : results.toArray())
        if (const auto r = asMap(v))
            rows.append(*r);
    return rows;
}

QString sellerName(const Record &offer)
{
    const auto seller = asMap(offer.value(QStringLiteral("pharmacy")));
    if (!seller)
        return QStringLiteral("—");
    return jsStr(seller->value(QStringLiteral("name")));
}

QString offersLine(const MarketGroup &group)
{
    if (group.offers.size() == 1)
        return QStringLiteral("عرض من ") + sellerName(group.cheapest());
    return QStringLiteral("ابتداءً من ") + QString::number(group.offers.size()) + QStringLiteral(" عرض");
}

// Only "loose" gets the single-unit word; any other unit, or a missing one, reads as a pack.
QString unitWord(const Record &offer)
{
    return jsStr(offer.value(QStringLiteral("unit"))) == QLatin1StringView("loose") ? QStringLiteral("وحدة")
                                                                                   : QStringLiteral("عبوة");
}

// With a minimum order of 5, blank text or "0" gives 5, while "3" gives 3: a number below the
// minimum is not raised here but refused by MarketCart::add().
std::optional<double> offerAddQuantity(const Record &offer, const QString &typed)
{
    const auto read = NumberReader::read(typed, std::nan(""));
    if (!read)
        return std::nullopt;
    if (std::isnan(*read) || *read == 0) {
        const Value min = offer.value(QStringLiteral("min_order_qty"));
        return present(min) ? nb(min) : 1.0;
    }
    return *read;
}

// Shows the same default that offerAddQuantity() falls back to, so an untouched field and an
// emptied one add the same amount.
QString offerStartQuantity(const Record &offer)
{
    const Value min = offer.value(QStringLiteral("min_order_qty"));
    return present(min) ? jsStr(min) : QStringLiteral("1");
}

const QList<ReportReason> &reportReasons()
{
    static const QList<ReportReason> reasons = {
        {"price", "سعر غير حقيقي"},
        {"expired", "صنف منتهي الصلاحية"},
        {"counterfeit", "شبهة تقليد"},
        {"description", "وصف مضلّل"},
        {"other", "أخرى"},
    };
    return reasons;
}

} // namespace vamlor::models::market
