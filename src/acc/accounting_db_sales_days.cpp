#include "acc/accounting_db.h"
#include "acc/store_indexes.h"
#include "acc/store_values.h"
#include "acc/date_range.h"

#include "core/js/js_dates.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

constexpr double kDayMs = 86'400'000;

const QString &salesByUtcDayIndex()
{
    static const QString name = u"sales.salesByUtcDay"_s;
    return name;
}

// Sales whose date cannot be read are filed together: every range of days
// holds them (DateRange), and no day does.
const QString &undatedKey()
{
    static const QString key = u"undated"_s;
    return key;
}

// The UTC day number of an instant; the local day of a sale lies within the
// UTC day before or after it, so lookups by UTC day cover any time zone.
qint64 utcDay(double ms)
{
    return qint64(std::floor(ms / kDayMs));
}

QStringList utcDayKeys(const js::Record &sale)
{
    const double t = js::jsTime(sale.value("date"_L1));
    if (std::isnan(t))
        return {undatedKey()};
    return {QString::number(utcDay(t))};
}

} // namespace

void defineSalesDayIndexes(StoreCore &store)
{
    store.accDefineIndex(AccountingDB::kSales(), salesByUtcDayIndex(), &utcDayKeys, {"date"_L1});
}

const store::SecondaryIndex *SalesBook::salesDays() const
{
    const Collection *c = collectionFor(kSales());
    const auto defs = indexDefs_.constFind(kSales());
    if (!c || c->hasUnindexed || defs == indexDefs_.cend())
        return nullptr;
    const auto def = defs->find(salesByUtcDayIndex());
    if (def == defs->cend())
        return nullptr;
    return indexOf(*c, salesByUtcDayIndex(), def->second);
}

QStringList SalesBook::dayKeys(const SecondaryIndex &days, double firstDay, double lastDay)
{
    QStringList keys;
    if (lastDay - firstDay < double(days.textCount())) {
        for (qint64 day = qint64(firstDay); day <= qint64(lastDay); ++day) {
            QString key = QString::number(day);
            if (days.mayHold(key))
                keys.append(std::move(key));
        }
        return keys;
    }
    // An open range (all sales after a moment): fewer days are stored than
    // the range holds. A day may be stored twice (filed before and since the
    // lookup was made): each is kept once.
    QSet<QString> seen;
    days.forEachText([&](QStringView text) {
        bool number = false;
        const double day = text.toDouble(&number);
        if (number && day >= firstDay && day <= lastDay) {
            QString key = text.toString();
            if (!seen.contains(key)) {
                seen.insert(key);
                keys.append(std::move(key));
            }
        }
    });
    return keys;
}

QList<const store::Slot *> SalesBook::slotsFiledUnder(const SecondaryIndex &days, const QStringList &keys) const
{
    return slotsUnder(*collectionFor(kSales()), days, keys, true);
}

AccountingDB::List SalesBook::salesFiledUnder(const SecondaryIndex &days, const QStringList &keys) const
{
    const Collection *c = collectionFor(kSales());
    List out;
    for (const Slot *slot : slotsFiledUnder(days, keys))
        out.append(recordOf(*c, *slot));
    return out;
}

std::optional<QList<const store::Slot *>> SalesBook::slotsDatedWithin(const Value &pharmacyId, double fromMs,
                                                                      double untilMs) const
{
    const SecondaryIndex *days = salesDays();
    if (!days)
        return std::nullopt;
    QList<const Slot *> out;
    if (std::isnan(fromMs) || std::isnan(untilMs) || fromMs > untilMs)
        return out;
    const Collection *c = collectionFor(kSales());
    const double firstDay = std::floor(fromMs / kDayMs);
    const double lastDay = std::floor(untilMs / kDayMs);
    // A sale filed under a day between the first and the last lies within
    // the range: only the times of the two end days' sales are read.
    QStringList ends;
    for (const double day : {firstDay, lastDay})
        if (std::isfinite(day))
            ends.append(QString::number(qint64(day)));
    const QList<const Slot *> endSlots = slotsFiledUnder(*days, ends);
    const QSet<const Slot *> atEnds(endSlots.cbegin(), endSlots.cend());
    // Only the two fields the choice reads, without decoding a packed record.
    const QList<QLatin1StringView> fields{"pharmacyId"_L1, "date"_L1};
    for (const Slot *slot : slotsFiledUnder(*days, dayKeys(*days, firstDay, lastDay))) {
        const QList<Value> f = c->packed ? js::packedFields(slot->packed, fields)
                                         : QList<Value>{slot->record.value(fields.at(0)), slot->record.value(fields.at(1))};
        if (f.at(0) != pharmacyId)
            continue;
        if (atEnds.contains(slot)) {
            const double t = js::jsTime(f.at(1));
            if (!(t >= fromMs && t <= untilMs))
                continue;
        }
        out.append(slot);
    }
    return out;
}

AccountingDB::List SalesBook::salesDatedWithin(const Value &pharmacyId, double fromMs, double untilMs) const
{
    List out;
    if (const auto chosen = slotsDatedWithin(pharmacyId, fromMs, untilMs)) {
        const Collection *c = collectionFor(kSales());
        for (const Slot *slot : *chosen)
            out.append(recordOf(*c, *slot));
        return out;
    }
    if (std::isnan(fromMs) || std::isnan(untilMs) || fromMs > untilMs)
        return out;
    // Records without an id have no place in the lookup: the long way. The
    // pharmacy id compared as stored, as getSales does.
    accForEach(kSales(), pharmacyId, [&](const Record &sale) {
        const double t = js::jsTime(sale.value("date"_L1));
        if (t >= fromMs && t <= untilMs)
            out.append(sale);
    });
    return out;
}

StoreCore::FieldsSnapshot SalesBook::salesFieldsDatedWithin(const Value &pharmacyId, double fromMs, double untilMs,
                                                            const QList<QLatin1StringView> &fields) const
{
    const Collection *c = collectionFor(kSales());
    if (!c)
        return {};
    if (const auto chosen = slotsDatedWithin(pharmacyId, fromMs, untilMs))
        return snapshotOf(*c, *chosen, fields);
    // The long way, as salesDatedWithin takes it, over the records decoded.
    const Collection plain;
    QList<Slot> found;
    for (const Value &v : salesDatedWithin(pharmacyId, fromMs, untilMs))
        found.append(Slot{v.toMap()});
    QList<const Slot *> chosen;
    for (const Slot &slot : std::as_const(found))
        chosen.append(&slot);
    return snapshotOf(plain, chosen, fields);
}

std::optional<StoreCore::FieldsSnapshot> SalesBook::salesFieldsAroundDays(double fromMs, double untilMs,
                                                                          const QList<QLatin1StringView> &fields) const
{
    const SecondaryIndex *days = salesDays();
    if (!days || std::isnan(fromMs) || std::isnan(untilMs))
        return std::nullopt;
    const double firstDay = std::floor(fromMs / kDayMs);
    const double lastDay = std::floor(untilMs / kDayMs);
    QStringList keys = firstDay <= lastDay ? dayKeys(*days, firstDay, lastDay) : QStringList();
    keys.append(undatedKey());
    return snapshotOf(*collectionFor(kSales()), slotsFiledUnder(*days, keys), fields);
}

QList<LookupName> SalesBook::dayLookups()
{
    return {{kSales(), salesByUtcDayIndex()}};
}

AccountingDB::List SalesBook::salesInRange(const Value &pharmacyId, const Value &range) const
{
    const DateRange within(range);
    if (within.all())
        return getSales(pharmacyId);
    List out;
    const SecondaryIndex *days = salesDays();
    if (!days) {
        accForEach(kSales(), pharmacyId, [&](const Record &sale) {
            if (within.contains(sale.value("date"_L1)))
                out.append(sale);
        });
        return out;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double firstDay = within.start() ? std::floor(*within.start() / kDayMs) : -inf;
    // end() is the first instant after the range.
    const double lastDay = within.end() ? std::floor((*within.end() - 1) / kDayMs) : inf;
    QStringList keys = firstDay <= lastDay ? dayKeys(*days, firstDay, lastDay) : QStringList();
    keys.append(undatedKey());
    for (const Value &v : salesFiledUnder(*days, keys)) {
        const Record sale = v.toMap();
        if (sale.value("pharmacyId"_L1) == pharmacyId && within.contains(sale.value("date"_L1)))
            out.append(v);
    }
    return out;
}

std::optional<double> SalesBook::firstSaleMs(const Value &pharmacyId) const
{
    std::optional<double> first;
    const auto consider = [&](const Record &sale) {
        const double t = js::jsTime(sale.value("date"_L1));
        if (!std::isnan(t) && (!first || t < *first))
            first = t;
    };
    const SecondaryIndex *days = salesDays();
    if (!days) {
        accForEach(kSales(), pharmacyId, consider);
        return first;
    }
    // A day's sales are all earlier than the next day's: the oldest day that
    // holds a sale of the pharmacy holds the earliest one.
    // (A day filed both before and since the lookup was made comes twice;
    // its second turn finds what the first did.)
    QList<std::pair<double, QString>> order;
    days->forEachText([&](QStringView text) {
        bool number = false;
        const double day = text.toDouble(&number);
        if (number)
            order.append({day, text.toString()});
    });
    std::sort(order.begin(), order.end());
    for (const auto &[day, key] : std::as_const(order)) {
        for (const Value &v : salesFiledUnder(*days, {key})) {
            const Record sale = v.toMap();
            if (sale.value("pharmacyId"_L1) == pharmacyId)
                consider(sale);
        }
        if (first)
            return first;
    }
    return first;
}

AccountingDB::List SalesBook::firstSales(const Value &pharmacyId, qsizetype count) const
{
    List out;
    const FieldsSnapshot rows = accFieldsSnapshot(kSales(), {"pharmacyId"_L1});
    for (qsizetype i = 0; i < rows.size() && out.size() < count; ++i)
        if (rows.fieldsAt(i).at(0) == pharmacyId)
            out.append(rows.recordAt(i));
    return out;
}

} // namespace vamlor::acc
