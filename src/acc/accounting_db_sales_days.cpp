#include "acc/accounting_db.h"
#include "acc/store_indexes.h"
#include "acc/store_values.h"

#include "core/js/js_dates.h"

#include <algorithm>
#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

constexpr double kDayMs = 86'400'000;

const QString &salesByUtcDayIndex()
{
    static const QString name = u"sales.salesByUtcDay"_s;
    return name;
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
        return {};
    return {QString::number(utcDay(t))};
}

} // namespace

void defineSalesDayIndexes(StoreCore &store)
{
    store.accDefineIndex(AccountingDB::kSales(), salesByUtcDayIndex(), &utcDayKeys, {"date"_L1});
}

AccountingDB::List SalesBook::salesDatedWithin(const Value &pharmacyId, double fromMs, double untilMs) const
{
    List out;
    if (std::isnan(fromMs) || std::isnan(untilMs) || fromMs > untilMs)
        return out;
    // The pharmacy id compared as stored, as getSales does.
    auto within = [&](const Record &sale) {
        if (sale.value("pharmacyId"_L1) != pharmacyId)
            return false;
        const double t = js::jsTime(sale.value("date"_L1));
        return t >= fromMs && t <= untilMs;
    };
    const Collection *c = collectionFor(kSales());
    const auto defs = indexDefs_.constFind(kSales());
    const auto def = defs == indexDefs_.cend() ? std::map<QString, IndexDef>::const_iterator{}
                                               : defs->find(salesByUtcDayIndex());
    if (!c || c->hasUnindexed || defs == indexDefs_.cend() || def == defs->cend()) {
        // Records without an id have no place in the index: the long way.
        accForEach(kSales(), [&](const Record &sale) {
            if (within(sale))
                out.append(sale);
        });
        return out;
    }
    const SecondaryIndex *ix = indexOf(*c, salesByUtcDayIndex(), def->second);
    const double firstDay = std::floor(fromMs / kDayMs);
    const double lastDay = std::floor(untilMs / kDayMs);
    QList<const Slot *> hits;
    auto take = [&](const QSet<QString> &ids) {
        for (const QString &id : ids)
            if (auto it = c->byId.constFind(id); it != c->byId.cend())
                hits.append(&*it);
    };
    if (lastDay - firstDay < double(ix->ids.size())) {
        for (qint64 day = qint64(firstDay); day <= qint64(lastDay); ++day)
            if (auto found = ix->ids.constFind(QString::number(day)); found != ix->ids.cend())
                take(*found);
    } else {
        // An open range (all sales after a moment): fewer days are stored
        // than the range holds.
        for (auto it = ix->ids.cbegin(); it != ix->ids.cend(); ++it) {
            const double day = it.key().toDouble();
            if (day >= firstDay && day <= lastDay)
                take(it.value());
        }
    }
    std::sort(hits.begin(), hits.end(), [](const Slot *a, const Slot *b) { return a->seq < b->seq; });
    for (const Slot *slot : hits) {
        const Record sale = recordOf(*c, *slot);
        if (within(sale))
            out.append(sale);
    }
    return out;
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
