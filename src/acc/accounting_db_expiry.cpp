#include "acc/accounting_db.h"
#include "acc/store_indexes.h"
#include "acc/record_helpers.h"

#include "acc/stock_keys.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <QHash>

#include <algorithm>
#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

// First instant of a local calendar day. Midnight itself may not exist on a
// day the clocks go forward at 00:00; the day then starts at the first
// instant that does.
std::optional<qint64> localMidnightMs(const QDate &date)
{
    if (!date.isValid())
        return std::nullopt;
    if (date.year() >= 0 && date.year() <= 9999)
        return js::localDayStartMs(QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day()));
    const QDateTime start = date.startOfDay();
    if (!start.isValid())
        return std::nullopt;
    return start.toMSecsSinceEpoch();
}

js::Record bucket(const char *key, const QString &label, const QString &shortLabel, const js::Value &from,
                  const js::Value &to, const char *cls, const char *ico, const QString &emoji)
{
    js::Record b;
    b.insert("key"_L1, QString::fromLatin1(key));
    b.insert("label"_L1, label);
    b.insert("short"_L1, shortLabel);
    b.insert("from"_L1, from);
    b.insert("to"_L1, to);
    b.insert("cls"_L1, QString::fromLatin1(cls));
    b.insert("ico"_L1, QString::fromLatin1(ico));
    b.insert("emoji"_L1, emoji);
    return b;
}

} // namespace

std::optional<qint64> StockBook::calendarDaysUntil(const Value &value, qint64 nowMs)
{
    static const QRegularExpression plainDate(u"^(\\d{4})-(\\d{2})-(\\d{2})$"_s);
    const QString text = value.isNull() || value.isUndefined() ? QString() : js::jsStr(value);

    std::optional<qint64> target;
    if (const QRegularExpressionMatch m = plainDate.match(text); m.hasMatch()) {
        // A real calendar day is that many days away, whatever the clock
        // changes between (a day of 23 or 25 hours is still one day); this
        // asks the time zone once instead of for both midnights.
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (day.isValid())
            return QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date().daysTo(day);
        // The day reader rolls an out-of-range month or day over
        // (2025-02-30 is 2 March).
        target = js::localDayStartMs(text);
    } else {
        const std::optional<QDateTime> at = js::jsDate(value);
        if (!at)
            return std::nullopt;
        target = localMidnightMs(at->toLocalTime().date());
    }
    const std::optional<qint64> today =
        localMidnightMs(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date());
    if (!target || !today)
        return std::nullopt;
    // Days of 23 or 25 hours (clock changes) still count as one day.
    const qint64 hours = (*target - *today) / 3'600'000;
    return qint64(std::round(double(hours) / 24));
}

std::optional<qint64> StockBook::daysToExpiry(const Value &value)
{
    if (!given(value))
        return std::nullopt;
    return calendarDaysUntil(value, nowMs());
}

bool StockBook::isExpired(const Value &value)
{
    const std::optional<qint64> days = daysToExpiry(value);
    return days && *days < 0;
}

AccountingDB::Record StockBook::expiryStatus(const Value &value)
{
    const std::optional<qint64> days = daysToExpiry(value);
    Record status;
    if (!days) {
        status.insert("label"_L1, u"غير محدد"_s);
        status.insert("cls"_L1, QString());
        return status;
    }
    const qint64 d = *days;
    if (d < 0) {
        status.insert("label"_L1, u"منتهي الصلاحية"_s);
        status.insert("cls"_L1, u"expired"_s);
    } else if (d <= 30) {
        status.insert("label"_L1, QString(u"⚠ ينتهي خلال "_s + QString::number(d) + u" يوم (تحذير أخير)"_s));
        status.insert("cls"_L1, u"expiring"_s);
    } else if (d <= 90) {
        status.insert("label"_L1, QString(u"ينتهي خلال "_s + QString::number(d) + u" يوم"_s));
        status.insert("cls"_L1, u"expiring"_s);
    } else {
        status.insert("label"_L1, u"سليم"_s);
        status.insert("cls"_L1, u"ok"_s);
    }
    status.insert("days"_L1, d);
    return status;
}

const AccountingDB::List &StockBook::expiryBuckets()
{
    static const List buckets{
        bucket("expired", u"منتهي الصلاحية"_s, u"منتهي"_s, Value(nullptr), -1, "red", "red", u"❌"_s),
        bucket("d30", u"ينتهي خلال 30 يومًا"_s, u"≤ 30 يوم"_s, 0, 30, "red", "orange", u"⏳"_s),
        bucket("d90", u"ينتهي خلال 31–90 يومًا"_s, u"31–90 يوم"_s, 31, 90, "orange", "yellow", u"⚠"_s),
        bucket("d180", u"ينتهي خلال 91–180 يومًا"_s, u"91–180 يوم"_s, 91, 180, "blue", "blue", u"📅"_s),
    };
    return buckets;
}

std::optional<AccountingDB::Record> StockBook::expiryBucketOf(const Value &value)
{
    const std::optional<qint64> days = daysToExpiry(value);
    if (!days)
        return std::nullopt;
    for (const Value &v : expiryBuckets()) {
        const Record b = v.toMap();
        const Value from = b.value("from"_L1);
        const Value to = b.value("to"_L1);
        if ((from.isNull() || *days >= from.toInteger()) && (to.isNull() || *days <= to.toInteger()))
            return b;
    }
    return std::nullopt;
}

double StockBook::expiryRiskValue(const Record &item)
{
    return js::pf(item.value("qty"_L1)) * js::pf(item.value("unitCostPrice"_L1))
           + js::pf(item.value("looseQty"_L1)) * looseCost(item);
}

AccountingDB::List StockBook::expiringItems(const Value &pharmacyId, double days) const
{
    if (days == 0 || std::isnan(days))
        days = 90;
    List out;
    // Many items share an expiry date; each date's local days are reckoned
    // once, and only the items wanted are decoded.
    QHash<QString, std::optional<qint64>> daysOf;
    accForEachWhere(
        kStock(), {"pharmacyId"_L1, "expiryDate"_L1},
        [&](const QList<Value> &f) {
            if (f.at(0) != pharmacyId)
                return false;
            const Value &expiry = f.at(1);
            std::optional<qint64> left;
            if (expiry.isString()) {
                auto it = daysOf.constFind(expiry.toString());
                if (it == daysOf.cend())
                    it = daysOf.insert(expiry.toString(), daysToExpiry(expiry));
                left = *it;
            } else {
                left = daysToExpiry(expiry);
            }
            return left && double(*left) <= days;
        },
        [&out](const Record &item) { out.append(item); });
    return out;
}

AccountingDB::List StockBook::lowStockItems(const Value &pharmacyId) const
{
    List out;
    accForEachWhere(
        kStock(), {"pharmacyId"_L1, "qty"_L1, "reorderLevel"_L1, "needsReorder"_L1},
        [&pharmacyId](const QList<Value> &f) {
            if (f.at(0) != pharmacyId)
                return false;
            const Value &level = f.at(2);
            // An unreadable quantity or level makes the comparison false; such
            // an item is low only when flagged at the counter.
            const bool atOrBelow = js::parseFloatJs(f.at(1)) <= js::parseFloatJs(given(level) ? level : Value(0));
            return atOrBelow || given(f.at(3));
        },
        [&out](const Record &item) { out.append(item); });
    return out;
}

double StockBook::stockValue(const Value &pharmacyId) const
{
    double sum = 0;
    for (const Value &v : getStock(pharmacyId))
        sum += expiryRiskValue(v.toMap());
    return sum;
}

QStringList StockBook::stockActivityIds(const Value &pharmacyId) const
{
    QStringList ids;
    QSet<QString> seen;
    QSet<QString> names;
    QSet<QString> barcodes;
    auto addId = [&](const QString &id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    for (const QString &key : {kSales(), kPurchases(), kSalesReturns(), kPurchaseReturns()}) {
        for (const Value &doc : recordsOf(key, pharmacyId)) {
            for (const Value &lineValue : itemsOf(doc.toMap())) {
                const Record line = lineValue.toMap();
                const Value stockId = line.value("stockId"_L1);
                if (given(stockId)) {
                    addId(js::jsStr(stockId));
                    continue;
                }
                const Value name = line.value("name"_L1);
                if (given(name))
                    names.insert(stock::nameKey(js::jsStr(name)));
                const Value barcode = line.value("barcode"_L1);
                if (given(barcode))
                    barcodes.insert(js::jsStr(barcode));
            }
        }
    }
    for (const Value &m : getMovements(pharmacyId)) {
        const Value stockId = m.toMap().value("stockId"_L1);
        if (given(stockId))
            addId(js::jsStr(stockId));
    }
    for (const Value &v : getStock(pharmacyId)) {
        const Record item = v.toMap();
        const QString id = js::jsStr(item.value("id"_L1));
        if (js::pf(item.value("qty"_L1)) != 0 || js::pf(item.value("looseQty"_L1)) != 0) {
            addId(id);
            continue;
        }
        bool named = names.contains(stock::nameKey(js::escStr(item.value("name"_L1))));
        if (!named) {
            for (const QString &code : givenBarcodes(item))
                if (barcodes.contains(code)) {
                    named = true;
                    break;
                }
        }
        if (named)
            addId(id);
    }
    return ids;
}

namespace {

// The pharmacy a document belongs to, as stored: 7 and "7" are two pharmacies.
QString activityPid(const js::Value &pharmacyId)
{
    return (pharmacyId.isString() ? u"s"_s : u"v"_s) + js::jsStr(pharmacyId) + QChar(0x1F);
}

// What a document line tells about activity: the id it names, or for a line
// without one its name key and barcode.
QStringList lineActivityKeys(const js::Record &document)
{
    const QString pid = activityPid(document.value("pharmacyId"_L1));
    QStringList out;
    for (const js::Value &lineValue : records::itemsOf(document)) {
        const js::Record line = lineValue.toMap();
        const js::Value stockId = line.value("stockId"_L1);
        if (records::given(stockId)) {
            out.append(pid + u"i"_s + js::jsStr(stockId));
            continue;
        }
        const js::Value name = line.value("name"_L1);
        if (records::given(name))
            out.append(pid + u"n"_s + stock::nameKey(js::jsStr(name)));
        const js::Value barcode = line.value("barcode"_L1);
        if (records::given(barcode))
            out.append(pid + u"b"_s + js::jsStr(barcode));
    }
    out.removeDuplicates();
    return out;
}

QStringList movementActivityKeys(const js::Record &movement)
{
    const js::Value stockId = movement.value("stockId"_L1);
    if (!records::given(stockId))
        return {};
    return {activityPid(movement.value("pharmacyId"_L1)) + u"i"_s + js::jsStr(stockId)};
}

const QString &activityIndex()
{
    static const QString name = u"stockActivity"_s;
    return name;
}

const QStringList &documentKeys()
{
    static const QStringList keys{AccountingDB::kSales(), AccountingDB::kPurchases(), AccountingDB::kSalesReturns(),
                                  AccountingDB::kPurchaseReturns()};
    return keys;
}

} // namespace

void defineStockActivityIndexes(StoreCore &db)
{
    for (const QString &key : documentKeys())
        db.accDefineIndex(key, activityIndex(), &lineActivityKeys, {"pharmacyId"_L1, "items"_L1});
    db.accDefineIndex(AccountingDB::kMovements(), activityIndex(), &movementActivityKeys);
}

namespace {

// The activity rule for one item, with the pharmacy's lookup prefix already
// at hand: a whole stock asks it once per item, and most items hold stock.
bool stockItemActive(const AccountingDB &db, const QString &pid, const js::Record &item)
{
    auto named = [&](const QString &key, bool withMovements) {
        for (const QString &collection : documentKeys())
            if (db.accLookupCount(collection, activityIndex(), key) > 0)
                return true;
        return withMovements && db.accLookupCount(AccountingDB::kMovements(), activityIndex(), key) > 0;
    };
    if (js::pf(item.value("qty"_L1)) != 0 || js::pf(item.value("looseQty"_L1)) != 0
        || named(pid + u"i"_s + js::jsStr(item.value("id"_L1)), true))
        return true;
    if (named(pid + u"n"_s + stock::nameKey(js::escStr(item.value("name"_L1))), false))
        return true;
    for (const QString &code : records::givenBarcodes(item))
        if (named(pid + u"b"_s + code, false))
            return true;
    return false;
}

} // namespace

bool StockBook::isStockActive(const Value &pharmacyId, const Record &item) const
{
    return stockItemActive(self(), activityPid(pharmacyId), item);
}

std::optional<AccountingDB::List> StockBook::documentsNamingStock(const QString &key, const Value &pharmacyId,
                                                                    const Record &item) const
{
    if (!documentKeys().contains(key))
        return std::nullopt;
    const Collection *c = collectionFor(key);
    if (!c)
        return List();
    const auto defs = indexDefs_.constFind(key);
    if (c->hasUnindexed || defs == indexDefs_.cend())
        return std::nullopt;
    const auto def = defs->find(activityIndex());
    if (def == defs->cend())
        return std::nullopt;
    // The documents with a line naming the item's id, and those with an
    // older line (without an id) naming its name or one of its barcodes: a
    // year of purchases naming items by barcode is not decoded whole for
    // one item's ledger.
    const QString pid = activityPid(pharmacyId);
    QStringList texts{pid + u"i"_s + js::jsStr(item.value("id"_L1))};
    if (const QString nameKey = stock::nameKey(js::escStr(item.value("name"_L1))); !nameKey.isEmpty())
        texts.append(pid + u"n"_s + nameKey);
    for (const QString &code : records::givenBarcodes(item))
        texts.append(pid + u"b"_s + code);
    return accLookupWhere(key, activityIndex(), texts, {}, {});
}

std::optional<QSet<QString>> StockBook::keptActiveStockIds(const Value &pharmacyId) const
{
    if (!activityCache_ || activityCache_->generation != booksGeneration_
        || activityCache_->pharmacy != activityPid(pharmacyId))
        return std::nullopt;
    if (!activityCache_->ids) {
        const StockActivity &places = activityCache_->places;
        QSet<QString> ids;
        ids.reserve(places.stock.size());
        for (qsizetype i = 0; i < places.stock.size(); ++i)
            if (places.active[size_t(i)])
                ids.insert(js::jsStr(places.stock.at(i).toMap().value("id"_L1)));
        activityCache_->ids = std::move(ids);
    }
    return activityCache_->ids;
}

QSet<QString> StockBook::activeStockIds(const Value &pharmacyId) const
{
    // Pages ask at every load; the answer holds until the books change.
    if (!keptActiveStockIds(pharmacyId))
        stockActivity(pharmacyId);
    return *keptActiveStockIds(pharmacyId);
}

QList<LookupName> StockBook::activityLookups()
{
    QList<LookupName> out;
    for (const QString &key : documentKeys())
        out.append({key, activityIndex()});
    out.append({AccountingDB::kMovements(), activityIndex()});
    return out;
}

AccountingDB::StockActivity StockBook::stockActivity(const Value &pharmacyId) const
{
    const QString pid = activityPid(pharmacyId);
    if (activityCache_ && activityCache_->generation == booksGeneration_ && activityCache_->pharmacy == pid)
        return activityCache_->places;
    // The first load after a write asks for every item: the stock is read in
    // place (the pharmacy's items as getStock picks them), the lookup prefix
    // is made once and the set of ids only when asked for.
    StockActivity places{accReadAll(kStock()), {}};
    places.active.assign(size_t(places.stock.size()), false);
    for (qsizetype i = 0; i < places.stock.size(); ++i) {
        const Record item = places.stock.at(i).toMap();
        if (item.value("pharmacyId"_L1) == pharmacyId && stockItemActive(self(), pid, item))
            places.active[size_t(i)] = true;
    }
    // Where an id is repeated, the set of ids decides: every record of the
    // pharmacy under an active id counts as active.
    if (const Collection *c = collectionFor(kStock()); c && c->hasUnindexed) {
        QSet<QString> ids;
        for (qsizetype i = 0; i < places.stock.size(); ++i)
            if (places.active[size_t(i)])
                ids.insert(js::jsStr(places.stock.at(i).toMap().value("id"_L1)));
        for (qsizetype i = 0; i < places.stock.size(); ++i) {
            const Record item = places.stock.at(i).toMap();
            if (item.value("pharmacyId"_L1) == pharmacyId && ids.contains(js::jsStr(item.value("id"_L1))))
                places.active[size_t(i)] = true;
        }
    }
    activityCache_ = ActivityCache{booksGeneration_, pid, std::move(places), std::nullopt};
    return activityCache_->places;
}

} // namespace vamlor::acc
