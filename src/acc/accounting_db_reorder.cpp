#include "acc/accounting_db.h"
#include "acc/record_helpers.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QDateTime>
#include <QHash>

#include <cmath>
#include <limits>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

// Sales pace over this many days, items running out within kThresholdDays.
constexpr int kWindowDays = 30;
constexpr double kThresholdDays = 10;

} // namespace

qint64 StockBook::addDaysLocal(qint64 timeMs, qint64 days)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(timeMs, Qt::LocalTime);
    const QDate date = local.date().addDays(days);
    const QTime time = local.time();
    if (date.year() < 0 || date.year() > 9999)
        return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    // A local wall time without a zone is read as local: a time that a clock
    // change skips moves forward by the gap, a repeated one is the earlier.
    const QString wall = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", date.year(), date.month(),
                                           date.day(), time.hour(), time.minute(), time.second(), time.msec());
    const double ms = js::jsTime(wall);
    return std::isnan(ms) ? QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch() : qint64(ms);
}

qint64 StockBook::reorderWindowStartMs(qint64 nowMs)
{
    return addDaysLocal(nowMs, -kWindowDays);
}

AccountingDB::List StockBook::reorderSuggestions(const Value &pharmacyId) const
{
    // The window's sales through the lookup by day, not every sale.
    const double since = double(reorderWindowStartMs(nowMs()));
    return reorderSuggestionsAmong(pharmacyId,
                                   self().salesDatedWithin(pharmacyId, since, std::numeric_limits<double>::infinity()));
}

AccountingDB::List StockBook::reorderSuggestionsAmong(const Value &pharmacyId, const List &sales) const
{
    const double since = double(reorderWindowStartMs(nowMs()));
    QHash<QString, double> sold;
    for (const Value &v : sales) {
        const Record sale = v.toMap();
        if (sale.value("pharmacyId"_L1) != pharmacyId || !(js::jsTime(sale.value("date"_L1)) >= since))
            continue;
        for (const Value &lineValue : itemsOf(sale)) {
            const Record line = lineValue.toMap();
            const Value stockId = line.value("stockId"_L1);
            if (!given(stockId))
                continue;
            const Value qty = line.value("qty"_L1);
            sold[js::jsStr(stockId)] += js::parseFloatJs(given(qty) ? qty : Value(0));
        }
    }

    List rows;
    for (const Value &v : getStock(pharmacyId)) {
        const Record item = v.toMap();
        const double total = sold.value(js::jsStr(item.value("id"_L1)), 0);
        const double avgDaily = total / kWindowDays;
        if (!(avgDaily > 0))
            continue;
        const double daysLeft = availableQty(item) / avgDaily;
        if (std::isnan(daysLeft) || daysLeft > kThresholdDays)
            continue;
        const double rounded = std::floor(daysLeft + 0.5);
        Record row;
        row.insert("item"_L1, item);
        row.insert("avgDaily"_L1, js::toFixed(1, avgDaily));
        row.insert("daysLeft"_L1, jn(rounded < 0 ? 0 : rounded));
        // Thirty days of sales are the units sold in the window; going through
        // the daily average would turn 31 into 31.000000000000004 and order 32.
        row.insert("suggestedQty"_L1, jn(std::ceil(total)));
        rows.append(row);
    }
    return sorted(rows, [](const Value &a, const Value &b) {
        const double d = js::pf(a.toMap().value("daysLeft"_L1)) - js::pf(b.toMap().value("daysLeft"_L1));
        if (d == 0)
            return 0;
        return d < 0 ? -1 : 1;
    });
}

AccountingDB::List StockBook::reorderPlan(const Value &pharmacyId) const
{
    List rows;
    QList<double> urgency;
    for (const Value &v : getStock(pharmacyId)) {
        const Record item = v.toMap();
        const double available = availableQty(item);
        const double min = js::parseFloatJs(item.value("reorderLevel"_L1));
        const double max = js::parseFloatJs(item.value("maxLevel"_L1));
        const bool flagged = given(item.value("needsReorder"_L1));
        if (!((min > 0 && available <= min) || flagged))
            continue;
        // An item flagged at the counter without a readable minimum fills up
        // to its maximum, or to nothing at all, as an item with minimum 0.
        const double floorLevel = std::isnan(min) ? 0 : min;
        const double target = max > floorLevel ? max : floorLevel;
        const double order = std::ceil(target - available);
        if (!(order > 0 || flagged))
            continue;
        const double orderQty = order > 0 ? order : 0;
        Record row;
        row.insert("item"_L1, item);
        row.insert("available"_L1, jn(available));
        row.insert("min"_L1, jn(min));
        row.insert("max"_L1, jn(max));
        row.insert("orderQty"_L1, jn(orderQty));
        row.insert("estCost"_L1, jn(orderQty * js::parseFloatJs(item.value("unitCostPrice"_L1))));
        urgency.append(available - min);
        rows.append(row);
    }
    List order;
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.append(i);
    order = sorted(order, [&urgency](const Value &a, const Value &b) {
        const double x = urgency.at(a.toInteger());
        const double y = urgency.at(b.toInteger());
        // A difference that is not a number goes after every number.
        if (std::isnan(x) || std::isnan(y))
            return std::isnan(x) == std::isnan(y) ? 0 : std::isnan(x) ? 1 : -1;
        if (x == y)
            return 0;
        return x < y ? -1 : 1;
    });
    List out;
    for (const Value &i : order)
        out.append(rows.at(i.toInteger()));
    return out;
}

} // namespace vamlor::acc
