/*
 * Keeps one pharmacy's sales and returns summed by local day, so a period is read by adding days
 * instead of documents. Each record becomes an Entry, which put files under its day, among the
 * undated ones, or in a list tested one by one; the range readers all walk these through forRange.
 * A change to the books is followed by taking the old entry out with sign -1 and putting the new
 * one in. KeptDaySums holds such sums and stock indexes between computations: a caller takes a
 * mark before reading the books and hands it back to keep, which drops results that a change has
 * overtaken.
 */
#include "models/reports/report_day_sums.h"

#include "acc/acc_notifiers.h"
#include "acc/books_copy.h"
#include "acc/collection_keys.h"
#include "acc/date_range.h"
#include "acc/journal_book.h"
#include "acc/record_helpers.h"
#include "acc/sales_book.h"
#include "acc/stock_book.h"
#include "acc/store_core.h"
#include "acc/views/return_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/stock_item_view.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/record_named.h"
#include "models/reports/report_context.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vamlor::models::reports {

using acc::DocumentView;
using acc::ReturnView;
using acc::SaleLineView;
using acc::SaleView;

namespace {

// Whether postedCOGS reads a line's cost off its stock item: the line has
// no cost of its own and names an item.
bool costFromStock(const DocumentView &document)
{
    // One such line is enough: the document's posted cost then moves with the stock, and follow
    // gives the sums up when stock changes.
    for (const js::Value &l : document.items()) {
        const SaleLineView line(l.toMap());
        const js::Value own = line.raw(SaleLineView::kUnitCost);
        if ((own.isUndefined() || own.isNull()) && acc::records::given(line.stockIdValue()))
            return true;
    }
    return false;
}

// A NaN or infinity added to a sum could never be subtracted again, so such values are counted
// instead. Adding 5 and NaN, then removing the NaN, leaves a sum of 5 and a count of 0.
void addFinite(double &sum, int &bad, double value, int sign)
{
    if (std::isfinite(value))
        sum += sign * value;
    else
        bad += sign;
}

} // namespace

ReportDaySums::ReportDaySums(const acc::AccountingDB &books, js::Value pharmacyId) : pid_(std::move(pharmacyId))
{
    const acc::SalesBook &salesBook = acc::salesOf(books);
    // Sales are numbered in the order the book lists them; soldWithin uses the numbers to restore
    // that order after walking by day.
    qint64 order = 0;
    for (const js::Value &v : salesBook.getSales(pid_)) {
        const js::Record sale = v.toMap();
        const Entry e = entryOf(acc::journalOf(books), sale, true, order++);
        sales_.insert(js::jsStr(SaleView(sale).idValue()), e);
        put(e, true, 1);
    }
    for (const js::Value &v : salesBook.getSalesReturns(pid_)) {
        const js::Record r = v.toMap();
        const Entry e = entryOf(acc::journalOf(books), r, false);
        returns_.insert(js::jsStr(ReturnView(r).idValue()), e);
        put(e, false, 1);
    }
}

int ReportDaySums::intern(QHash<QString, int> &ids, QStringList &texts, const QString &text)
{
    const auto it = ids.constFind(text);
    if (it != ids.cend())
        return *it;
    // An id is the text's position in the list, so texts must not be removed or reordered while
    // stored lines refer to them.
    texts.append(text);
    return ids.insert(text, int(texts.size() - 1)).value();
}

std::shared_ptr<const ReportDaySums::SaleLines> ReportDaySums::linesOf(const js::Record &sale, qint64 order)
{
    auto out = std::make_shared<SaleLines>();
    out->order = order;
    const SaleView view(sale);
    // The time stays NaN for an unreadable date, and the hour and weekday are then not set.
    out->timeMs = js::jsTime(view.date());
    if (const std::optional<QDateTime> d = js::jsDate(view.date()))
        std::tie(out->hour, out->weekday) = SaleClock::hourAndWeekday(*d);
    const js::List items = view.items();
    out->lines.reserve(size_t(items.size()));
    // As the tallies and the forecast read a line.
    for (const js::Value &l : items) {
        const SaleLineView line(l.toMap());
        SaleLines::Line d;
        d.name = intern(names_, nameAt_, tallyName(line));
        if (line.hasStockId())
            d.stock = intern(stockIds_, stockIdAt_, line.stockId());
        d.qty = line.qty();
        d.revenue = line.lineTotal();
        // A line total of 0 is replaced by quantity times price: 3 pieces at 500 give 1500. The
        // absolute quantity keeps this figure from turning negative through the quantity.
        if (d.revenue == 0)
            d.revenue = std::fabs(d.qty) * line.unitPrice();
        // Whether the line has its own cost is kept apart from the cost, since an own cost of 0
        // must not be replaced by the stock item's. Without one, the cost is looked up when the
        // sums are read.
        d.ownCost = line.has(SaleLineView::kUnitCost);
        d.cost = d.ownCost ? line.unitCost() : 0;
        out->lines.push_back(d);
    }
    return out;
}

ReportDaySums::Entry ReportDaySums::entryOf(const acc::JournalBook &journal, const js::Record &record, bool sale,
                                            qint64 order)
{
    Entry e;
    if (sale)
        e.sold = linesOf(record, order);
    const DocumentView document(record);
    // As the journal posts it, and the period totals sum it.
    e.cogs = journal.postedCOGS(pid_, record);
    e.costFromStock = costFromStock(document);
    if (sale) {
        const SaleView view(record);
        e.amount = js::pf(view.raw(SaleView::kTotalAmount));
        e.fxTotal = e.amount;
        e.timeMs = js::jsTime(view.date());
    } else {
        const ReturnView view(record);
        const js::Value total = view.raw(ReturnView::kTotalAmount);
        // A return whose total is not given counts as 0 here, while the currency figure below
        // reads the raw total in its own way.
        e.amount = js::parseFloatJs(acc::records::given(total) ? total : js::Value(0));
        e.fxTotal = js::pf(total);
        e.timeMs = js::jsTime(view.date());
    }
    e.ownRate = acc::ownRateOf(record);
    // Only an entry that falls back needs a date for the rate history, which is consulted when a
    // range is read.
    if (e.fallsBack()) {
        // As the report reads the history: at the date as text.
        const js::Value date(js::jsStr(document.raw(SaleView::kDate)));
        e.rateDated = acc::records::given(date);
        e.rateTimeMs = js::jsTime(date);
    }
    // A NaN day start sends the entry to the undated ones in put.
    if (std::isnan(e.timeMs)) {
        e.dayStart = std::numeric_limits<double>::quiet_NaN();
        return e;
    }
    // The bounds of the last day found are reused, so a run of documents from one day works them
    // out once. The day is half-open: its end belongs to the next day.
    if (!(lastStart_ <= e.timeMs && e.timeMs < lastEnd_)) {
        // The bounds a range of that local day is read with.
        const QString day = ReportContext::dayKey(js::Value(e.timeMs));
        const std::optional<qint64> start = js::localDayStartMs(day);
        const std::optional<qint64> end = js::localNextDayStartMs(day);
        if (!start || !end || !(double(*start) <= e.timeMs && e.timeMs < double(*end))) {
            // Infinity marks a time that its own day's bounds do not enclose; put then keeps the
            // entry by its exact time.
            e.dayStart = std::numeric_limits<double>::infinity(); // tested one by one
            return e;
        }
        lastStart_ = double(*start);
        lastEnd_ = double(*end);
    }
    e.dayStart = lastStart_;
    return e;
}

std::array<double, ReportDaySums::fxParts> ReportDaySums::fxOf(const Entry &e, bool sale, double rate)
{
    acc::FxDocSums f;
    // The sign tells the accounting sums whether the document is a sale or a return. It is
    // separate from the sign of addTo, which adds or removes the entry.
    f.add(sale ? 1 : -1, e.fxTotal, e.cogs, rate);
    return {f.salesSYP, f.salesUSD, f.cogsSYP, f.cogsUSD, f.returnsSYP, f.returnsUSD};
}

void ReportDaySums::addTo(Day &day, const Entry &e, bool sale, int sign)
{
    if (sale) {
        addFinite(day.sales, day.badSales, e.amount, sign);
        day.saleCount += sign;
    } else {
        addFinite(day.salesReturns, day.badReturns, e.amount, sign);
    }
    // Returned goods lower the cost, so the day holds the net figure: sales costing 300 and
    // returns costing 100 leave 200. With sign -1 both parts are undone.
    addFinite(day.cogs, day.badCogs, sale ? e.cogs : -e.cogs, sign);
    if (!e.fallsBack()) {
        const std::array<double, fxParts> fx = fxOf(e, sale, e.ownRate);
        for (int i = 0; i < fxParts; ++i)
            addFinite(day.fx[i], day.badFx[i], fx[i], sign);
    } else if (sign > 0) {
        // Without a rate of its own the entry cannot be converted yet. It is kept whole and
        // converted in fxWithin with the history given there.
        day.fallingBack.emplace_back(sale, e);
    } else {
        // Only one match is erased, so equal documents on the same day each keep their own entry.
        const auto it = std::find_if(day.fallingBack.begin(), day.fallingBack.end(),
                                     [&](const auto &kept) { return kept.first == sale && kept.second.sameAs(e); });
        if (it != day.fallingBack.end())
            day.fallingBack.erase(it);
    }
}

bool ReportDaySums::Entry::sameAs(const Entry &other) const
{
    // NaN has to equal NaN here, or an entry with an unreadable figure would not be found again on
    // removal.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return same(dayStart, other.dayStart) && same(timeMs, other.timeMs) && same(amount, other.amount)
           && same(cogs, other.cogs) && same(fxTotal, other.fxTotal) && same(ownRate, other.ownRate)
           && rateDated == other.rateDated && same(rateTimeMs, other.rateTimeMs);
}

bool ReportDaySums::Day::empty() const
{
    const auto none = [](const auto &parts) {
        return std::all_of(parts.begin(), parts.end(), [](auto v) { return v == 0; });
    };
    // Returns have no count of their own, so the bad counts matter: a day whose only return has an
    // unreadable total shows zero in its sums but not in badReturns.
    return saleCount == 0 && sales == 0 && salesReturns == 0 && cogs == 0 && badSales == 0 && badReturns == 0
           && badCogs == 0 && none(fx) && none(badFx) && fallingBack.empty() && sold.empty();
}

void ReportDaySums::put(const Entry &e, bool sale, int sign)
{
    // Counts the kept documents whose cost comes from stock. Each must be taken out with the same
    // entry that was put in, or the count would drift.
    fromStock_ += e.costFromStock ? sign : 0;
    // Lines are found by pointer, not by content, so a removal must pass the stored entry; one
    // built anew from the same record would not match.
    const auto keepLines = [&e, sign](Day &day) {
        if (!e.sold)
            return;
        if (sign > 0)
            day.sold.push_back(e.sold);
        else if (const auto it = std::find(day.sold.begin(), day.sold.end(), e.sold); it != day.sold.end())
            day.sold.erase(it);
    };
    if (std::isnan(e.dayStart)) {
        addTo(undated_, e, sale, sign);
        keepLines(undated_);
    } else if (std::isinf(e.dayStart)) {
        if (sign > 0) {
            odd_.emplace(e.timeMs, std::pair{sale, e});
        } else {
            // Several records can share one instant, so the kind, figures and lines pick the right
            // one. The loop stops at once because erasing invalidates its iterator.
            for (auto [it, end] = odd_.equal_range(e.timeMs); it != end; ++it) {
                if (it->second.first == sale && it->second.second.amount == e.amount
                    && it->second.second.cogs == e.cogs && it->second.second.sold == e.sold) {
                    odd_.erase(it);
                    break;
                }
            }
        }
    } else {
        Day &day = days_[e.dayStart];
        addTo(day, e, sale, sign);
        keepLines(day);
        // A day left with no sale may still hold returns: dropped only when empty.
        if (sign < 0 && day.empty())
            days_.erase(e.dayStart);
    }
}

void ReportDaySums::forRange(const js::Value &range, const std::function<void(const Day &)> &day,
                             const std::function<void(bool, const Entry &)> &odd) const
{
    const acc::DateRange bounds(range);
    const double inf = std::numeric_limits<double>::infinity();
    const double from = bounds.start().value_or(-inf);
    const double until = bounds.end().value_or(inf); // exclusive
    // Undated documents are in every range, whatever its bounds.
    day(undated_);
    // Every bound read is a local day's first instant: a day is in the range
    // when its first instant is.
    for (auto it = days_.lower_bound(from); it != days_.end() && it->first < until; ++it)
        day(it->second);
    for (auto it = odd_.lower_bound(from); it != odd_.end() && it->first < until; ++it)
        odd(it->second.first, it->second.second);
}

ReportDaySums::Sums ReportDaySums::within(const js::Value &range) const
{
    // A Day serves as the accumulator, so the sums and their bad counts add up separately until
    // the end.
    Day total;
    forRange(
        range,
        [&total](const Day &d) {
            total.sales += d.sales;
            total.salesReturns += d.salesReturns;
            total.cogs += d.cogs;
            total.saleCount += d.saleCount;
            total.badSales += d.badSales;
            total.badReturns += d.badReturns;
            total.badCogs += d.badCogs;
        },
        [&total](bool sale, const Entry &e) {
            // Only the figures needed for these totals are copied into the entry; the currency
            // parts that addTo fills are not read here.
            addTo(total, Entry{e.dayStart, e.timeMs, e.amount, e.cogs}, sale, 1);
        });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Sums s;
    // One value that is not finite makes its own total NaN and leaves the other totals readable.
    s.sales = total.badSales ? nan : total.sales;
    s.salesReturns = total.badReturns ? nan : total.salesReturns;
    s.cogs = total.badCogs ? nan : total.cogs;
    s.saleCount = total.saleCount;
    return s;
}

acc::FxDocSums ReportDaySums::fxWithin(const js::Value &range, const acc::RateHistory &rates) const
{
    std::array<double, fxParts> sum{};
    std::array<int, fxParts> bad{};
    bool fellBack = false;
    const auto add = [&](const std::array<double, fxParts> &parts) {
        for (int i = 0; i < fxParts; ++i)
            addFinite(sum[i], bad[i], parts[i], 1);
    };
    const auto addEntry = [&](bool sale, const Entry &e) {
        if (!e.fallsBack())
            return add(fxOf(e, sale, e.ownRate));
        fellBack = true;
        // The rate is looked up at each reading, so a changed history takes effect without
        // rebuilding the day sums.
        add(fxOf(e, sale, rates.forDocument(e.rateDated, e.rateTimeMs)));
    };
    forRange(
        range,
        [&](const Day &d) {
            // The day's parts are finite already, so sums and bad counts can be added directly.
            // Entries that fall back are not in them and are converted after.
            for (int i = 0; i < fxParts; ++i) {
                sum[i] += d.fx[i];
                bad[i] += d.badFx[i];
            }
            for (const auto &[sale, e] : d.fallingBack)
                addEntry(sale, e);
        },
        addEntry);
    const auto part = [&](FxPart p) { return bad[p] ? std::numeric_limits<double>::quiet_NaN() : sum[p]; };
    acc::FxDocSums out;
    out.salesSYP = part(salesSYP);
    out.salesUSD = part(salesUSD);
    out.cogsSYP = part(cogsSYP);
    out.cogsUSD = part(cogsUSD);
    out.returnsSYP = part(returnsSYP);
    out.returnsUSD = part(returnsUSD);
    out.usedFallbackRate = fellBack;
    return out;
}

ReportDaySums::Sold ReportDaySums::soldWithin(const js::Value &range, const StockIndex &stock) const
{
    using Place = std::pair<qint64, size_t>; // the sale's order, the line's
    // Larger than any real place, so std::min takes the first sale met, and a sum still holding it
    // was not touched in this range.
    constexpr Place nowhere{std::numeric_limits<qint64>::max(), 0};
    struct Sum
    {
        double qty = 0;
        double revenue = 0;
        double cost = 0;
        Place first = nowhere;
    };
    // The interned ids index these vectors directly, so no text is hashed per line. Names and
    // items not sold in the range keep their slots and are skipped at the end.
    std::vector<Sum> byName(size_t(nameAt_.size()));
    std::vector<Sum> byStock(size_t(stockIdAt_.size()));
    std::vector<std::optional<double>> stockCost(size_t(stockIdAt_.size()));
    // As costOf reads a line without its own cost.
    const auto costOfStock = [&](int id) {
        // Each item is looked up at most once per call; an item missing from the index costs 0.
        std::optional<double> &cost = stockCost[size_t(id)];
        if (!cost) {
            const StockFigures *item = stock.find(stockIdAt_.at(id));
            cost = item ? item->cost : 0;
        }
        return *cost;
    };
    Sold out;
    const auto visit = [&](const SaleLines &sale) {
        ++out.count;
        // A negative weekday keeps the sale off the clock, though it is still counted and its
        // lines still tallied.
        if (sale.weekday >= 0)
            out.clock.addAt(sale.hour, sale.weekday);
        for (size_t i = 0; i < sale.lines.size(); ++i) {
            const SaleLines::Line &l = sale.lines[i];
            const Place at{sale.order, i};
            Sum &n = byName[size_t(l.name)];
            n.first = std::min(n.first, at);
            n.qty += l.qty;
            n.revenue += l.revenue;
            // An own cost wins, then the stock item's, then 0. For 4 pieces, an own cost of 250
            // gives 1000, and a stock cost of 200 without an own one gives 800.
            n.cost += (l.ownCost ? l.cost : l.stock >= 0 ? costOfStock(l.stock) : 0) * l.qty;
            if (l.stock >= 0) {
                Sum &s = byStock[size_t(l.stock)];
                s.first = std::min(s.first, at);
                s.qty += l.qty;
            }
        }
    };
    forRange(
        range,
        [&](const Day &d) {
            for (const std::shared_ptr<const SaleLines> &sale : d.sold)
                visit(*sale);
        },
        [&](bool sale, const Entry &e) {
            if (sale && e.sold)
                visit(*e.sold);
        });
    // In the order the walk over the sales meets them first.
    const auto ordered = [nowhere](const std::vector<Sum> &sums) {
        std::vector<size_t> at;
        for (size_t i = 0; i < sums.size(); ++i)
            if (sums[i].first != nowhere)
                at.push_back(i);
        std::sort(at.begin(), at.end(), [&sums](size_t a, size_t b) { return sums[a].first < sums[b].first; });
        return at;
    };
    for (const size_t i : ordered(byName)) {
        const Sum &n = byName[i];
        out.tallies.append(ItemTally{nameAt_.at(qsizetype(i)), n.qty, n.revenue, n.cost});
    }
    for (const size_t i : ordered(byStock))
        out.byStock.append({stockIdAt_.at(qsizetype(i)), byStock[i].qty});
    return out;
}

QSet<QString> ReportDaySums::stockSoldSince(double fromMs) const
{
    std::vector<bool> sold(size_t(stockIdAt_.size()), false);
    const auto visit = [&](const SaleLines &sale) {
        // An unreadable date is in no such range.
        if (!(sale.timeMs >= fromMs))
            return;
        for (const SaleLines::Line &l : sale.lines)
            if (l.stock >= 0)
                sold[size_t(l.stock)] = true;
    };
    // The day holding `fromMs` is read sale by sale, the days after it whole.
    auto day = days_.upper_bound(fromMs);
    // Days are keyed by their first instant, so upper_bound passes the day that holds the moment
    // and one step back reaches it. If that day has no entry, the step lands on an earlier one,
    // whose sales the time test in visit drops.
    if (day != days_.begin())
        --day;
    for (; day != days_.end(); ++day)
        for (const std::shared_ptr<const SaleLines> &sale : day->second.sold)
            visit(*sale);
    for (auto it = odd_.lower_bound(fromMs); it != odd_.end(); ++it)
        if (it->second.first && it->second.second.sold)
            visit(*it->second.second.sold);
    QSet<QString> out;
    for (size_t i = 0; i < sold.size(); ++i)
        if (sold[i])
            out.insert(stockIdAt_.at(qsizetype(i)));
    return out;
}

std::optional<double> ReportDaySums::firstSaleMs() const
{
    // Undated sales are not considered, so the result stays empty when no sale has a readable
    // date.
    std::optional<double> first;
    const auto consider = [&first](const SaleLines &sale) {
        if (!first || sale.timeMs < *first)
            first = sale.timeMs;
    };
    // A day's sales are all earlier than the next day's, and the records
    // tested one by one are kept by time.
    for (const auto &[start, day] : days_) {
        for (const std::shared_ptr<const SaleLines> &sale : day.sold)
            consider(*sale);
        // A day can hold returns alone, so the search goes on until a day has given a sale.
        if (first)
            break;
    }
    // The odd records may be earlier than the first day's sales, so their first sale is compared
    // too.
    for (const auto &[time, odd] : odd_) {
        if (odd.first && odd.second.sold) {
            consider(*odd.second.sold);
            break;
        }
    }
    return first;
}

std::optional<QHash<QString, qint64>> ReportDaySums::ordersOfNew(const acc::SalesBook &sales,
                                                                 const acc::BooksChange &change) const
{
    const QString key = acc::CollectionKeys::kSales();
    QSet<QString> fresh;
    for (const QString &id : change.idsOf(key).changed) {
        // A sale already kept is an edit, and followIds reuses its order.
        if (sales_.contains(id))
            continue;
        const std::optional<js::Record> record = recordNamed(sales, key, id);
        if (record && DocumentView(*record).raw(SaleView::kPharmacyId) == pid_)
            fresh.insert(id);
    }
    QHash<QString, qint64> orders;
    // An empty map means there is nothing to place, unlike nullopt, which makes follow give up.
    if (fresh.isEmpty())
        return orders;
    // A sale made here goes to the front of the stored order; one that
    // stands anywhere else cannot be placed among the sales read before.
    qint64 order = frontOrder_ - fresh.size();
    // With frontOrder_ at 0, two new sales must be the first two in the book and get -2 and -1,
    // ahead of every sale numbered before.
    for (const js::Value &v : sales.firstSales(pid_, fresh.size())) {
        const QString id = js::jsStr(SaleView(v.toMap()).idValue());
        if (!fresh.contains(id))
            return std::nullopt;
        orders.insert(id, order++);
    }
    // Fails when the book listed fewer sales than expected or repeated an id.
    if (orders.size() != fresh.size())
        return std::nullopt;
    return orders;
}

void ReportDaySums::followIds(const acc::SalesBook &sales, const acc::JournalBook &journal,
                              const acc::BooksChange::Ids &ids, bool sale, const QHash<QString, qint64> &newOrders)
{
    QHash<QString, Entry> &kept = sale ? sales_ : returns_;
    const QString key = sale ? acc::CollectionKeys::kSales() : acc::CollectionKeys::kSalesReturns();
    QSet<QString> named = ids.changed;
    named.unite(ids.removed);
    for (const QString &id : std::as_const(named)) {
        // An edited sale keeps its place in the stored order.
        qint64 order = newOrders.value(id);
        if (const auto it = kept.find(id); it != kept.end()) {
            if (it->sold)
                order = it->sold->order;
            // The stored entry is taken out, not one worked out again: the book already holds the
            // new record, whose figures may differ. It must happen before the erase, which ends
            // the entry's life.
            put(*it, sale, -1);
            kept.erase(it);
        }
        const std::optional<js::Record> record = recordNamed(sales, key, id);
        // A record that is gone, or now belongs to another pharmacy, stays taken out.
        if (!record || DocumentView(*record).raw(SaleView::kPharmacyId) != pid_)
            continue;
        const Entry e = entryOf(journal, *record, sale, order);
        kept.insert(id, e);
        put(e, sale, 1);
    }
}

bool ReportDaySums::follow(const acc::AccountingDB &books, const acc::BooksChange &change)
{
    return follow(acc::salesOf(books), acc::journalOf(books), change);
}

bool ReportDaySums::follow(const acc::SalesBook &sales, const acc::JournalBook &journal, const acc::BooksChange &change)
{
    const QString salesKey = acc::CollectionKeys::kSales();
    const QString returnsKey = acc::CollectionKeys::kSalesReturns();
    // A collection replaced as a whole names no single records to follow. A false result tells the
    // holder to drop the sums.
    if (change.replaces(salesKey) || change.replaces(returnsKey))
        return false;
    // Some posted costs were read off stock items, and an entry does not say which, so a stock
    // change cannot be followed by id.
    if (fromStock_ > 0 && change.touches(acc::CollectionKeys::kStock()))
        return false;
    if (change.touches(salesKey)) {
        // The orders must be found before followIds runs, since a sale counts as new only while it
        // is not in sales_. Giving up here leaves the sums as they were.
        const std::optional<QHash<QString, qint64>> newOrders = ordersOfNew(sales, change);
        if (!newOrders)
            return false;
        followIds(sales, journal, change.idsOf(salesKey), true, *newOrders);
        // The front moves by as many places as were just given out, so the next new sales come
        // before these.
        frontOrder_ -= newOrders->size();
    }
    if (change.touches(returnsKey))
        followIds(sales, journal, change.idsOf(returnsKey), false);
    return true;
}

KeptDaySums &KeptDaySums::instance()
{
    // Created on first use and never deleted, so it outlasts the other static objects at exit.
    static KeptDaySums *kept = new KeptDaySums;
    return *kept;
}

KeptDaySums::KeptDaySums()
{
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this, &KeptDaySums::onBooksChanged);
}

bool KeptDaySums::live(quint64 generation) const
{
    // Something kept counts only while the same store is alive and its generation is the one
    // recorded; otherwise the getters answer with nothing.
    return books_ && books_ == acc::storeCore().lifeGuard() && generation == acc::storeCore().booksGeneration();
}

std::shared_ptr<const ReportDaySums> KeptDaySums::sums(const js::Value &pharmacyId) const
{
    const auto it = kept_.constFind(js::jsStr(pharmacyId));
    if (it == kept_.cend() || !live(it->generation))
        return nullptr;
    return it->sums;
}

std::optional<StockIndex> KeptDaySums::stock(const js::Value &pharmacyId) const
{
    const auto it = stock_.constFind(js::jsStr(pharmacyId));
    // The map key is only the id's text, so the id itself is compared as well.
    if (it == stock_.cend() || !live(it->generation) || it->index.pharmacyId() != pharmacyId)
        return std::nullopt;
    return it->index;
}

KeptDaySums::Mark KeptDaySums::mark() const
{
    // To be taken before the books are read: keep compares it with the state at the end to see
    // whether a change came in between.
    return {changes_, acc::storeCore().booksGeneration()};
}

bool KeptDaySums::ofLiveBooks()
{
    QObject *live = acc::storeCore().lifeGuard();
    if (books_ == live)
        return true;
    // Results from an earlier store are dropped before the new one is recorded, so the two never
    // mix.
    kept_.clear();
    stock_.clear();
    books_ = live;
    return false;
}

void KeptDaySums::keep(std::shared_ptr<ReportDaySums> sums, Mark mark)
{
    ofLiveBooks();
    const quint64 generation = acc::storeCore().booksGeneration();
    // If either number has moved, the sums may describe books that no longer exist. They missed
    // that change and could not catch up by following later ones.
    if (!sums || changes_ != mark.changes || generation != mark.generation)
        return;
    // The key is read first because the next line moves the pointer away.
    const QString pharmacy = js::jsStr(sums->pharmacyId());
    kept_.insert(pharmacy, Kept{std::move(sums), generation});
}

void KeptDaySums::keep(const StockIndex &stock, Mark mark)
{
    ofLiveBooks();
    const quint64 generation = acc::storeCore().booksGeneration();
    if (changes_ != mark.changes || generation != mark.generation)
        return;
    stock_.insert(js::jsStr(stock.pharmacyId()), KeptStock{stock, generation});
}

void KeptDaySums::onBooksChanged(const acc::BooksChange &change)
{
    // Counted before the early return: a computation may be under way while nothing is kept, and
    // its mark must still go stale.
    ++changes_;
    if ((kept_.isEmpty() && stock_.isEmpty()) || !ofLiveBooks())
        return;
    const acc::SalesBook &sales = acc::salesBook();
    const acc::JournalBook &journal = acc::journalBook();
    const quint64 generation = acc::storeCore().booksGeneration();
    for (auto it = kept_.begin(); it != kept_.end();) {
        // A computation under way may hold the sums it took: the change then
        // goes to a copy, else in place (a sale costs what it changes).
        if (it->sums.use_count() > 1)
            it->sums = std::make_shared<ReportDaySums>(*it->sums);
        // On success the entry takes the new generation, without which live would refuse it. A
        // copy shares the sale lines with its source, so removal by pointer works in it too.
        if (it->sums->follow(sales, journal, change)) {
            it->generation = generation;
            ++it;
        } else {
            // Once dropped, sums returns null for this pharmacy until a new computation is kept.
            it = kept_.erase(it);
        }
    }
    // A copy a computation took shares the items until this edits one.
    const acc::StockBook &stock = acc::stockBook();
    for (auto it = stock_.begin(); it != stock_.end();) {
        // Indexes go by the same rule as the sums: follow the change and take the new generation,
        // or be dropped.
        if (it->index.follow(stock, change)) {
            it->generation = generation;
            ++it;
        } else {
            it = stock_.erase(it);
        }
    }
}

} // namespace vamlor::models::reports
