/*
 * Reads one pharmacy's books into a ReportFigures. computeFigures loads the stock index first,
 * because costs, forecast and dead stock are read off it, then the records in range, the totals,
 * alerts, forecast, tallies, previous period and dead stock, and hands the results to
 * salesInsights last. Sales come by one of two paths: already summed per day when the context
 * carries day sums, or as records walked line by line. Returns are walked as records on both
 * paths. Both paths end in the same Tallies and the same forecast, so a change to one has to be
 * matched in the other.
 */
#include "models/reports/report_figures.h"

#include "acc/books_copy.h"
#include "models/reports/period_totals.h"
#include "acc/journal_book.h"
#include "acc/sales_book.h"
#include "acc/stock_book.h"
#include "acc/till_book.h"
#include "acc/views/return_view.h"
#include "acc/views/sale_view.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/stable_merge_sort.h"
#include "models/reports/party_figures.h"
#include "models/reports/period_presets.h"
#include "models/reports/report_day_sums.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;
using acc::SaleLineView;
using acc::SaleView;

double costOf(const SaleLineView &line, const StockIndex &stock)
{
    if (line.has(SaleLineView::kUnitCost))
        return line.unitCost();
    if (!line.hasStockId())
        return 0;
    // An id the index does not hold costs 0, so the whole revenue of such a line counts as profit.
    const StockFigures *item = stock.find(line.stockId());
    return item ? item->cost : 0;
}

QString tallyName(const SaleLineView &line)
{
    // Lines without a name share one label and so add up in a single tally.
    const QString name = line.name();
    return name.isEmpty() ? u"صنف غير معروف"_s : name;
}

void Tallies::addLine(const QString &name, const SaleLineView &line, int sign, const StockIndex &stock)
{
    // The quantity carries the sign from here on, while the value stays unsigned until the add. A
    // return of 2 at price 500 and unit cost 300, with a total of 0, gives q = -2, value 2 * 500 =
    // 1000, and adds -1000 revenue and -600 cost. Without fabs the sign would apply twice and the
    // return would raise the revenue.
    const double q = line.qty() * sign;
    double value = line.lineTotal();
    if (value == 0)
        value = std::fabs(q) * line.unitPrice();
    add(name, q, value * sign, costOf(line, stock) * q);
}

void Tallies::add(const QString &name, double qty, double revenue, double cost)
{
    // at_ holds each name's index in list_. Entries are neither removed nor reordered, so an index
    // stays valid however far the list grows; sortedBy sorts a copy for that reason.
    auto it = at_.constFind(name);
    qsizetype i;
    if (it == at_.constEnd()) {
        // Taken before the append, the size is the index the new entry will get.
        i = list_.size();
        at_.insert(name, i);
        list_.append({name});
    } else {
        i = *it;
    }
    ItemTally &t = list_[i];
    t.qty += qty;
    t.revenue += revenue;
    t.cost += cost;
}

void Tallies::reserve(qsizetype names)
{
    list_.reserve(names);
    at_.reserve(names);
}

QList<ItemTally> Tallies::sortedBy(double (*key)(const ItemTally &), qsizetype limit) const
{
    // Sorting list_ itself would leave the indexes in at_ pointing at other names.
    QList<ItemTally> copy = list_;
    stableMergeSort(copy, [key](const ItemTally &a, const ItemTally &b) { return key(a) > key(b); });
    if (copy.size() > limit)
        copy.resize(limit);
    return copy;
}

QList<ForecastRow> stockOutForecast(const js::List &sales, const StockIndex &stock, const ReportRange &range)
{
    // The list keeps the order in which ids are first sold and the hash finds their place in it.
    // That order decides ties in the forecast, which the order of a hash could not do repeatably.
    QList<std::pair<QString, double>> sold;
    QHash<QString, qsizetype> at;
    for (const js::Value &v : sales) {
        for (const js::Value &l : SaleView(v.toMap()).items()) {
            const SaleLineView line(l.toMap());
            if (!line.hasStockId())
                continue;
            const QString id = line.stockId();
            auto it = at.constFind(id);
            if (it == at.cend()) {
                it = at.insert(id, sold.size());
                sold.append({id, 0});
            }
            sold[*it].second += line.qty();
        }
    }
    return stockOutForecast(sold, stock, range);
}

QList<ForecastRow> stockOutForecast(const QList<std::pair<QString, double>> &sold, const StockIndex &stock,
                                    const ReportRange &range)
{
    // A range without both bounds has no length to divide by, so its quantities are spread over 30
    // days.
    const int days = range.bounded() ? range.days() : 30;
    QList<ForecastRow> rows;
    for (const auto &[id, soldQty] : sold) {
        const StockFigures *item = stock.find(id);
        if (!item)
            continue;
        const double rate = soldQty / days;
        // Written as a negation so that a NaN rate is dropped along with zero and negative ones;
        // the division below then has a positive divisor.
        if (!(rate > 0))
            continue;
        // With 60 sold over 30 days the rate is 2 a day: a stock of 28 lasts 14 days and is kept,
        // a stock of 30 lasts 15 and is left out. A negative stock gives negative days and sorts
        // to the front.
        const double left = item->qty / rate;
        if (left > 14)
            continue;
        rows.append({item->givenQty.isEmpty() ? u"0"_s : item->givenQty, rate, left, item->name});
    }
    // Cutting to ten has to follow the sort, or the rows dropped would be the last sold first
    // instead of those lasting longest.
    stableMergeSort(rows, [](const ForecastRow &a, const ForecastRow &b) { return a.daysLeft < b.daysLeft; });
    if (rows.size() > 10)
        rows.resize(10);
    return rows;
}

QSet<QString> stockSoldWithin(const acc::AccountingDB &books, const js::Value &pharmacyId, double fromMs)
{
    // Two months of sales: of each line only its stock id is read, off the
    // stored bytes, instead of decoding tens of thousands of sales whole.
    const acc::StoreCore::FieldsSnapshot sales =
        acc::salesOf(books).salesFieldsDatedWithin(pharmacyId, fromMs, std::numeric_limits<double>::infinity(), {});
    // One field is asked for, so the stock id is at index 0 of what addLine receives; a further
    // field belongs after it.
    const QList<QLatin1StringView> lineFields{SaleLineView::kStockId};
    QSet<QString> sold;
    const auto addLine = [&sold](const QList<js::Value> &line) {
        // As SaleLineView reads it: a falsy id names no item.
        if (js::present(line.at(0)))
            sold.insert(js::jsStr(line.at(0)));
    };
    for (qsizetype i = 0; i < sales.size(); ++i)
        sales.itemFieldsAt(i, SaleView::kItems, lineFields, addLine);
    return sold;
}

std::optional<DeadStock> deadStockOf(const QSet<QString> &soldSinceCutoff, std::optional<double> firstSaleMs,
                                     const StockIndex &stock, qint64 nowMs)
{
    const double cutoff = double(nowMs) - kDeadStockMs;
    // Without a dated sale, or with the first one exactly at the cutoff or later, the books are
    // too young to call anything unsold.
    if (!firstSaleMs || !(*firstSaleMs < cutoff))
        return std::nullopt;
    // An item sold at or after the cutoff is alive, whatever else it sold.
    const QSet<QString> &sold = soldSinceCutoff;
    struct Dead
    {
        QString name;
        double value;
    };
    QList<Dead> dead;
    for (const StockFigures &item : stock.items()) {
        // Items with zero, negative or NaN stock tie up no money and are passed over.
        if (!(item.qty > 0))
            continue;
        if (sold.contains(item.id))
            continue;
        dead.append({item.name, item.qty * item.cost});
    }
    if (dead.isEmpty())
        return std::nullopt;
    // Sorted by value before the names are picked, so the three named are the costliest. For
    // values 50, 900, 400 and 300 the names are those of 900, 400 and 300, while the count is 4
    // and the value 1650.
    stableMergeSort(dead, [](const Dead &a, const Dead &b) { return a.value > b.value; });
    DeadStock out;
    out.count = int(dead.size());
    for (const Dead &d : dead) {
        if (out.names.size() < 3)
            out.names.append(d.name);
        out.value += d.value;
    }
    return out;
}

namespace {

// The range's local day bounds, read once: a walk over a year of sales
// then compares numbers instead of reading both bounds again per record.
struct Bounds
{
    // An unset bound leaves that side of the range open.
    std::optional<qint64> start;
    std::optional<qint64> end; // exclusive: the start of the day after `to`

    static Bounds of(const ReportRange &range)
    {
        Bounds b;
        if (range.from && !range.from->isEmpty())
            b.start = js::localDayStartMs(*range.from);
        if (range.to && !range.to->isEmpty())
            b.end = js::localNextDayStartMs(*range.to);
        return b;
    }
    // As the range filter reads a record: an unreadable date passes.
    bool contains(double t) const
    {
        if (std::isnan(t))
            return true;
        // From the 3rd to the 5th, the last millisecond of the 5th passes and the first of the 6th
        // does not. The exclusive end needs no day length, which varies where clocks change.
        return !(start && t < double(*start)) && !(end && t >= double(*end));
    }
};

// The epoch milliseconds of each record's date (NaN when unreadable).
QList<double> timesOf(const js::List &records, js::Value (*dateOf)(const js::Record &))
{
    QList<double> out;
    out.reserve(records.size());
    // A time is appended for unreadable dates too, keeping the list aligned with the records by
    // index.
    for (const js::Value &v : records)
        out.append(js::jsTime(dateOf(v.toMap())));
    return out;
}

// `times` must come from timesOf over the same records in the same order. The dates are thus
// parsed once and serve both the current and the previous period.
js::List inRange(const js::List &records, const QList<double> &times, const ReportRange &range)
{
    const Bounds bounds = Bounds::of(range);
    js::List out;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (bounds.contains(times.at(i)))
            out.append(records.at(i));
    }
    return out;
}

js::Value returnDate(const js::Record &r)
{
    return acc::ReturnView(r).date();
}

// Reads the stock counts off `f`, so they must be set before the call. The alerts come out in the
// order of the checks below.
QList<ReportAlert> alertsOf(const acc::AccountingDB &books, const ReportFigures &f, const OwingCounts &owing,
                           const js::Value &pid)
{
    QList<ReportAlert> out;
    // The expiring count includes the expired, so they are taken out to keep an item from being
    // reported twice: 7 expiring with 2 expired gives an alert for 2 and another for 5.
    const int near = f.expiring - f.expired;
    const int overdue = owing.customers;
    const int owed = owing.suppliers;
    const auto n = [](qsizetype count) { return QString::number(count); };
    if (f.lowStock > 0)
        out.append({AlertKind::error, u"⚠ "_s + n(f.lowStock) + u" صنف وصل حد إعادة الطلب أو أقل."_s, u"stock"_s});
    if (f.expired > 0)
        out.append({AlertKind::error, u"☠ "_s + n(f.expired) + u" صنف منتهي الصلاحية فعليًا ولا يزال بالمخزون."_s,
                    u"stock"_s});
    if (near > 0)
        out.append({AlertKind::warn, u"⏳ "_s + n(near) + u" صنف يقترب من انتهاء الصلاحية (خلال 90 يوم)."_s, u"stock"_s});
    if (overdue > 0)
        out.append({AlertKind::warn, u"💳 "_s + n(overdue) + u" عميل عليه مديونية غير مسدَّدة."_s, u"customers"_s});
    if (owed > 0)
        out.append({AlertKind::info, u"🚚 مستحقات غير مسدَّدة لـ "_s + n(owed) + u" مورّد."_s, u"suppliers"_s});
    if (!acc::tillOf(books).currentTillSession(pid))
        out.append({AlertKind::info, u"لا توجد جلسة كاشير مفتوحة حاليًا."_s, QString()});
    return out;
}

std::optional<PreviousPeriod> previousOf(const acc::AccountingDB &books, const js::List &allReturns,
                                         const QList<double> &returnTimes, const ReportContext &ctx,
                                         const StockIndex &stock)
{
    const std::optional<ReportRange> range = previousRange(ctx.range);
    if (!range)
        return std::nullopt;
    PreviousPeriod p;
    Tallies qty;
    const js::Value storeRange = range->storeRange();
    // The day sums give tallies with costs already worked out, so they go in through add; addLine
    // is for raw lines.
    if (ctx.daySums) {
        const ReportDaySums::Sold sold = ctx.daySums->soldWithin(storeRange, stock);
        p.invoiceCount = int(sold.count);
        qty.reserve(sold.tallies.size());
        for (const ItemTally &t : sold.tallies)
            qty.add(t.name, t.qty, t.revenue, t.cost);
    } else {
        for (const js::Value &v : acc::salesOf(books).salesInRange(ctx.pharmacyId, storeRange)) {
            ++p.invoiceCount;
            for (const js::Value &l : SaleView(v.toMap()).items()) {
                const SaleLineView line(l.toMap());
                qty.addLine(tallyName(line), line, 1, stock);
            }
        }
    }
    // Subtracted from the same tallies after the sales. A name that was returned but not sold in
    // the period ends with a negative quantity.
    for (const js::Value &v : inRange(allReturns, returnTimes, *range)) {
        for (const js::Value &l : acc::ReturnView(v.toMap()).items()) {
            const SaleLineView line(l.toMap());
            qty.addLine(tallyName(line), line, -1, stock);
        }
    }
    for (const ItemTally &t : qty.list())
        p.qtyByName.append({t.name, t.qty});
    const PeriodTotals t = readStoreTotals(books, ctx.pharmacyId, storeRange, ctx.daySums.get());
    p.netSales = t.netSales();
    p.net = t.netProfit;
    return p;
}

} // namespace

ReportFigures computeFigures(const acc::AccountingDB &books, const ReportContext &ctx)
{
    // Filled on the first call of the lambda, so the parties are read at most once, and not at all
    // when the context brings the owing counts. The lambda holds references to locals and must not
    // outlive this call.
    std::optional<PartyFigures> read;
    return computeFigures(books, ctx, [&]() -> const PartyFigures & {
        if (!read)
            read = readPartyFigures(books, ctx.pharmacyId, ctx.nowMs);
        return *read;
    });
}

ReportFigures computeFigures(const acc::AccountingDB &books, const ReportContext &ctx,
                             const std::function<const PartyFigures &()> &parties)
{
    ReportFigures f;
    const js::Value &pid = ctx.pharmacyId;
    f.stock = ctx.stock ? *ctx.stock : StockIndex::read(books, pid);
    const acc::SalesBook &sales = acc::salesOf(books);
    const js::Value range = ctx.range.storeRange();
    // What the range's sales sold, added up from the kept day sums; else the
    // range's sales through the lookup by day: a month of a year's books
    // costs what the month holds.
    std::optional<ReportDaySums::Sold> sold;
    if (ctx.daySums) {
        sold = ctx.daySums->soldWithin(range, f.stock);
        // f.sales stays empty on this path, which turns the loops over it further down into
        // no-ops. Filling it here as well would count the sales twice in the tallies and the
        // hours.
        f.salesRead = false;
    } else {
        f.sales = sales.salesInRange(pid, range);
    }
    // Returns are read for all time because the previous period filters the same list.
    const js::List allReturns = sales.getSalesReturns(pid);
    const QList<double> returnTimes = timesOf(allReturns, returnDate);
    f.returns = inRange(allReturns, returnTimes, ctx.range);

    f.totals = readStoreTotals(books, pid, range, ctx.daySums.get());
    // With day sums f.sales is empty, so the number has to come from their count.
    f.totals.invoiceCount = int(sold ? sold->count : f.sales.size());

    f.lowStock = f.stock.lowCount();
    const StockIndex::ExpiryCounts expiry = f.stock.expiryCounts();
    f.expiring = expiry.expiring;
    f.expired = expiry.expired;
    OwingCounts owing;
    if (ctx.owing) {
        owing = *ctx.owing;
    } else {
        const PartyFigures &read = parties();
        owing = {read.customersOwing(), read.suppliersOwed()};
    }
    f.alerts = alertsOf(books, f, owing, pid);

    f.forecast = sold ? stockOutForecast(sold->byStock, f.stock, ctx.range) : stockOutForecast(f.sales, f.stock, ctx.range);
    if (sold) {
        f.tallies.reserve(sold->tallies.size());
        for (const ItemTally &t : sold->tallies)
            f.tallies.add(t.name, t.qty, t.revenue, t.cost);
    }
    for (const js::Value &v : f.sales) {
        for (const js::Value &l : SaleView(v.toMap()).items()) {
            const SaleLineView line(l.toMap());
            f.tallies.addLine(tallyName(line), line, 1, f.stock);
        }
    }
    // Returns follow the sales so that names sold in the range keep their places ahead of names
    // that were just returned.
    for (const js::Value &v : f.returns) {
        for (const js::Value &l : acc::ReturnView(v.toMap()).items()) {
            const SaleLineView line(l.toMap());
            f.tallies.addLine(tallyName(line), line, -1, f.stock);
        }
    }
    f.previous = previousOf(books, allReturns, returnTimes, ctx, f.stock);
    // deadStockOf works out the same cutoff from the same nowMs; the two must agree, or items sold
    // between them would be judged wrongly.
    const double cutoff = double(ctx.nowMs) - kDeadStockMs;
    const QSet<QString> soldSinceCutoff =
        ctx.daySums ? ctx.daySums->stockSoldSince(cutoff) : stockSoldWithin(books, pid, cutoff);
    const std::optional<double> firstSale = ctx.daySums ? ctx.daySums->firstSaleMs() : sales.firstSaleMs(pid);
    f.deadStock = deadStockOf(soldSinceCutoff, firstSale, f.stock, ctx.nowMs);

    InsightInputs in;
    // An open range is passed on as 0 days, unlike the 30 the forecast assumes.
    in.days = ctx.range.bounded() ? ctx.range.days() : 0;
    in.invoiceCount = f.totals.invoiceCount;
    // The values are matched by position and not in ItemTally's order; swapping two of the numbers
    // would still compile.
    for (const ItemTally &i : f.tallies.list())
        in.items.append({i.cost, i.name, i.qty, i.revenue});
    // Captures the context by value, so the formatter does not depend on the caller's object.
    in.formatMoney = [ctx](double v) { return ctx.money(v); };
    in.previous = f.previous;
    if (sold)
        in.saleTimes = sold->clock;
    // Sales whose date cannot be read are left out of the hours, though they still count as
    // invoices.
    for (const js::Value &v : f.sales) {
        if (const std::optional<QDateTime> d = js::jsDate(SaleView(v.toMap()).date()))
            in.saleTimes.add(*d);
    }
    in.sales = f.totals.sales;
    in.netProfit = f.totals.netProfit;
    in.netSales = f.totals.netSales();
    in.returns = f.totals.salesReturns;
    in.deadStock = f.deadStock;
    f.insights = salesInsights(in);
    return f;
}

} // namespace vamlor::models::reports
