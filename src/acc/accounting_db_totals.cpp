/*
 * Derives the money figures of a pharmacy's books (sales, returns, cost of goods, profit, trial
 * balance, exchange differences, best sellers) by reading stored documents and journal entries at
 * each call. The period figures share one walk, periodSums, which takes its costs from lineCost
 * through saleItemsCOGS and postedCOGS. The trial balance and the exchange differences come from
 * the journal instead. The two-currency report joins both sources: it sums documents into
 * FxDocSums, or takes sums already made, converts at a document's own rate or one from the rate
 * history, and adds the journal's exchange differences beside the profit.
 */
#include "acc/accounting_db.h"
#include "acc/account_sums.h"
#include "acc/date_range.h"
#include "acc/fx_profit.h"
#include "acc/record_helpers.h"

#include "acc/chart_of_accounts.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>
#include <cmath>
#include <limits>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

// The end (exclusive) of the local day named by a plain date: every moment
// of the day `to` counts, up to just before the next local midnight. None for
// a bound that does not read as a plain date.
std::optional<qint64> dayEndExclusive(const js::Value &to)
{
    return js::localNextDayStartMs(js::jsStr(to));
}

} // namespace

// Unit cost of one document line, tried in order: the cost written on the line, the stock item the
// index finds, then the pharmacy's own stock. A line that none of these can price costs 0.
double JournalBook::lineCost(const Value &pharmacyId, const Record &line) const
{
    const Value unitCost = line.value("unitCost"_L1);
    // Only an absent or null cost falls through to the stock. A cost of 0 written on the line
    // stands, so later changes to the item's price do not touch it.
    if (!unitCost.isUndefined() && !unitCost.isNull())
        return js::pf(unitCost);
    const Value stockId = line.value("stockId"_L1);
    if (!given(stockId))
        return 0;
    // The index finds the first record with the id; only when that belongs
    // to another pharmacy is the pharmacy's own stock searched. An id no item
    // carries (a deleted item) costs no walk of the stock.
    const std::optional<Record> item = findById(kStock(), stockId);
    if (!item)
        return 0;
    if (item->value("pharmacyId"_L1) == pharmacyId)
        return js::pf(item->value("unitCostPrice"_L1));
    // Reached only when the id's first holder is another pharmacy's item, since this walk costs
    // time in proportion to the stock.
    for (const Value &v : self().getStock(pharmacyId)) {
        if (v.toMap().value("id"_L1) == stockId)
            return js::pf(v.toMap().value("unitCostPrice"_L1));
    }
    return 0;
}

// Sums cost times quantity without rounding; postedCOGS rounds the document's total once. Sales
// and returns both pass through here, and the sum carries no sign for a return, so the caller
// subtracts it.
double JournalBook::saleItemsCOGS(const Value &pharmacyId, const Record &document) const
{
    double sum = 0;
    for (const Value &line : itemsOf(document)) {
        const Record l = line.toMap();
        sum += lineCost(pharmacyId, l) * js::pf(l.value("qty"_L1));
    }
    return sum;
}

double JournalBook::postedCOGS(const Value &pharmacyId, const Record &document) const
{
    const double cost = round2(saleItemsCOGS(pharmacyId, document));
    // A negative cost, and also NaN, fails the comparison and becomes 0, so one unreadable
    // quantity cannot turn a whole period's sum into NaN.
    return cost > 0 ? cost : 0;
}

// Gathers the raw sums behind the totals and profit methods below. Sales come already limited to
// the range, while returns are filtered here by their own date: goods sold in March and returned
// in April reduce April's figures.
JournalBook::PeriodSums JournalBook::periodSums(const Value &pharmacyId, const Value &range) const
{
    const DateRange within(range);
    PeriodSums sums;
    // The cost of the sales is summed apart and the returns' taken from it
    // after, as the journal posts them.
    for (const Value &v : self().salesInRange(pharmacyId, range)) {
        const Record s = v.toMap();
        sums.sales += js::pf(s.value("totalAmount"_L1));
        sums.cogs += postedCOGS(pharmacyId, s);
        ++sums.saleCount;
    }
    for (const Value &v : self().getSalesReturns(pharmacyId)) {
        const Record r = v.toMap();
        if (!within.contains(r.value("date"_L1)))
            continue;
        const Value total = r.value("totalAmount"_L1);
        sums.salesReturns += js::parseFloatJs(given(total) ? total : Value(0));
        sums.cogs -= postedCOGS(pharmacyId, r);
    }
    sums.expenses = totalExpenses(pharmacyId, range);
    return sums;
}

// Runs the full period walk, expenses included, for one figure. Code that needs several figures of
// one period does better with a single periodSums.
double JournalBook::totalSales(const Value &pharmacyId, const Value &range) const
{
    return periodSums(pharmacyId, range).sales;
}

double JournalBook::totalSalesReturns(const Value &pharmacyId, const Value &range) const
{
    return periodSums(pharmacyId, range).salesReturns;
}

// Net of the cost of returned goods, so it falls below zero when the period's returns cost more
// than its sales.
double JournalBook::totalCOGS(const Value &pharmacyId, const Value &range) const
{
    return periodSums(pharmacyId, range).cogs;
}

// The cost in the sums is already net of returns, so it is subtracted once. Sales 1000, returns
// 100, sales cost 600 and returned cost 60 give 1000 - 100 - 540 = 360.
double JournalBook::grossProfit(const Value &pharmacyId, const Value &range) const
{
    const PeriodSums s = periodSums(pharmacyId, range);
    return s.sales - s.salesReturns - s.cogs;
}

double JournalBook::netProfit(const Value &pharmacyId, const Value &range) const
{
    const PeriodSums s = periodSums(pharmacyId, range);
    return s.sales - s.salesReturns - s.cogs - s.expenses;
}

AccountingDB::Record JournalBook::trialBalance(const Value &pharmacyId, const Value &to) const
{
    // Up to the end of the local day `to`; an entry whose date cannot be read
    // (or a bound that cannot) has no place in a dated balance.
    const bool bounded = to.isString() && !to.toString().isEmpty();
    // An empty end means either no bound or an unreadable one. The check below separates the two,
    // because passing on an empty end for an unreadable date would balance the whole journal.
    std::optional<qint64> end;
    if (bounded)
        end = dayEndExclusive(to);

    if (bounded && !end)
        return AccountSums().balance();
    return AccountSums::ofJournal(accFieldsSnapshot(kJournal(), {}), pharmacyId, end).balance();
}

// Sums the exchange account's lines in settlement entries: a debit there is a loss, a credit a
// gain. A bound that is not text or is empty is open; a bound with text that does not read as a
// date matches no entry.
AccountingDB::Record JournalBook::fxGainLossForPeriod(const Value &pharmacyId, const Value &from,
                                                       const Value &to) const
{
    const bool hasFrom = from.isString() && !from.toString().isEmpty();
    const bool hasTo = to.isString() && !to.toString().isEmpty();
    const std::optional<qint64> start = hasFrom ? js::localDayStartMs(from.toString()) : std::nullopt;
    const std::optional<qint64> end = hasTo ? dayEndExclusive(to) : std::nullopt;
    const QString fxCode = acc("FX"_L1);

    double gain = 0;
    double loss = 0;
    // Exchange-difference entries are few among the sales': each entry's
    // pharmacy and type are compared on its stored bytes, and only the
    // chosen ones have their date and lines read.
    const FieldsSnapshot journal = accFieldsSnapshot(kJournal(), {});
    const QByteArray pidUtf8 = pharmacyId.isString() ? pharmacyId.toString().toUtf8() : QByteArray();
    const Value fxType(u"fx_settlement"_s);
    const QByteArray fxTypeUtf8 = QByteArrayLiteral("fx_settlement");
    const Value fxAccount(fxCode);
    const QByteArray fxAccountUtf8 = fxCode.toUtf8();
    // The order of the names fixes the positions read below: at(0) is the pharmacy, at(3) the
    // lines. Change the two together.
    js::PackedFields entry({"pharmacyId"_L1, "type"_L1, "date"_L1, "lines"_L1});
    js::PackedItems line({"account"_L1, "debit"_L1, "credit"_L1});
    for (qsizetype i = 0; i < journal.size(); ++i) {
        journal.readAt(i, entry);
        if (!entry.at(0).equals(pharmacyId, pidUtf8) || !entry.at(1).equals(fxType, fxTypeUtf8))
            continue;
        if (hasFrom || hasTo) {
            // Dates matter only when a bound is set. Without bounds an entry with an unreadable
            // date still counts; with one it is skipped.
            const double t = entry.at(2).time();
            if (std::isnan(t))
                continue;
            // The period is half open: a moment equal to the start counts, one equal to the end
            // does not, so adjoining periods share no entry.
            if (hasFrom && (!start || t < double(*start)))
                continue;
            if (hasTo && (!end || !(t < double(*end))))
                continue;
        }
        for (line.over(entry.at(3)); line.next();) {
            if (!line.at(0).equals(fxAccount, fxAccountUtf8))
                continue;
            const double debit = js::pf(line.at(1).value());
            // Debit 250 adds 250 to the loss; debit 0 with credit 250 adds 250 to the gain. Only
            // the entry's first line on the exchange account is taken, and the break ends the
            // search there.
            if (debit > 0)
                loss += debit;
            else
                gain += js::pf(line.at(2).value());
            break;
        }
    }
    Record out;
    out.insert("gain"_L1, jn(gain));
    out.insert("loss"_L1, jn(loss));
    out.insert("net"_L1, jn(gain - loss));
    return out;
}

AccountingDB::Record JournalBook::fxAwareProfitReport(const Value &pharmacyId, const Value &range)
{
    return fxProfitReport(self(), pharmacyId, range);
}

using Value = js::Value;
using Record = js::Record;
using List = js::List;

// Adds one document, with sign 1 for a sale and -1 for a return; the sign also multiplies the
// cost, so no other size fits. At rate 15000, a sale of 30000 costing 18000 adds 2 to salesUSD and
// 1.2 to cogsUSD; a return of 15000 costing 9000 adds 1 to returnsUSD and takes 0.6 off cogsUSD.
void FxDocSums::add(int sign, double total, double cost, double rate)
{
    if (sign > 0) {
        salesSYP += total;
        cogsSYP += cost;
    } else {
        returnsSYP += total;
        cogsSYP -= cost;
    }
    // Zero, negative and NaN rates all fail here. Such a document counts in the SYP sums alone, so
    // the two currencies can then cover different documents.
    if (rate > 0) {
        (sign > 0 ? salesUSD : returnsUSD) += total / rate;
        cogsUSD += sign * (cost / rate);
    }
}

double ownRateOf(const Record &document)
{
    const double own = js::pf(document.value("exchangeRate"_L1));
    // NaN marks a document without a usable rate of its own; test it with isnan, as it equals
    // nothing, itself included.
    return own > 0 ? own : std::numeric_limits<double>::quiet_NaN();
}

// Builds the profit report in both currencies. Sums passed in docs replace the walk over sales and
// returns, so they must cover the same pharmacy and range; expenses and exchange differences are
// read here either way.
js::Record fxProfitReport(const AccountingDB &constBooks, const Value &pharmacyId, const Value &range,
                                    const FxDocSums *docs)
{
    // A copy of the books holds no till password: its settings read writes nothing.
    AccountingDB &books = const_cast<AccountingDB &>(constBooks);
    const Record r = range.isMap() ? range.toMap() : Record();
    const Value from = given(r.value("from"_L1)) ? r.value("from"_L1) : Value();
    const Value to = given(r.value("to"_L1)) ? r.value("to"_L1) : Value();
    std::optional<RateHistory> history;
    bool usedFallbackRate = false;
    auto rateOf = [&](const Record &doc) {
        const double own = ownRateOf(doc);
        if (!std::isnan(own))
            return own;
        usedFallbackRate = true;
        // The history is built at the first document that lacks a rate and reused for the rest, so
        // books where every document has its own rate do not pay for it.
        if (!history)
            history = RateHistory::of(books, pharmacyId);
        const Value date(js::jsStr(doc.value("date"_L1)));
        return history->forDocument(given(date), js::jsTime(date));
    };

    const DateRange within(range);
    FxDocSums walked;
    if (!docs) {
        for (const Value &v : books.salesInRange(pharmacyId, range)) {
            const Record s = v.toMap();
            walked.add(1, js::pf(s.value("totalAmount"_L1)), books.postedCOGS(pharmacyId, s), rateOf(s));
        }
        for (const Value &v : books.getSalesReturns(pharmacyId)) {
            const Record s = v.toMap();
            if (within.contains(s.value("date"_L1)))
                walked.add(-1, js::pf(s.value("totalAmount"_L1)), books.postedCOGS(pharmacyId, s), rateOf(s));
        }
        walked.usedFallbackRate = usedFallbackRate;
        docs = &walked;
    }
    // Must come before the expenses: the flag starts from what the documents used, and rateOf may
    // still raise it for an expense. Assigned after the loop, it would lose that.
    usedFallbackRate = docs->usedFallbackRate;
    double expSYP = 0, expUSD = 0;
    for (const Value &v : books.getExpenses(pharmacyId)) {
        const Record e = v.toMap();
        if (!within.contains(e.value("date"_L1)))
            continue;
        const double rate = rateOf(e);
        const double amount = js::pf(e.value("amount"_L1));
        expSYP += amount;
        if (rate > 0)
            expUSD += amount / rate;
    }
    const Record fx = books.fxGainLossForPeriod(pharmacyId, from, to);

    const double netSalesSYP = docs->salesSYP - docs->returnsSYP;
    const double netSalesUSD = docs->salesUSD - docs->returnsUSD;
    const double grossSYP = netSalesSYP - docs->cogsSYP;
    const double grossUSD = netSalesUSD - docs->cogsUSD;
    Record out;
    out.insert("netSalesSYP"_L1, jn(netSalesSYP));
    out.insert("netSalesUSD"_L1, jn(netSalesUSD));
    out.insert("cogsSYP"_L1, jn(docs->cogsSYP));
    out.insert("cogsUSD"_L1, jn(docs->cogsUSD));
    out.insert("grossSYP"_L1, jn(grossSYP));
    out.insert("grossUSD"_L1, jn(grossUSD));
    out.insert("expSYP"_L1, jn(expSYP));
    out.insert("expUSD"_L1, jn(expUSD));
    // Exchange gains and losses stay out of both net figures and are given separately as fxGain,
    // fxLoss and fxNet.
    out.insert("netSYP"_L1, jn(grossSYP - expSYP));
    out.insert("netUSD"_L1, jn(grossUSD - expUSD));
    out.insert("fxGain"_L1, fx.value("gain"_L1));
    out.insert("fxLoss"_L1, fx.value("loss"_L1));
    out.insert("fxNet"_L1, fx.value("net"_L1));
    out.insert("currentRate"_L1, jn(books.getCurrentRate(pharmacyId)));
    out.insert("usedFallbackRate"_L1, usedFallbackRate);
    return out;
}

// Returns up to five names with their summed quantities, largest first. Quantities are grouped by
// the name on the line, so two items with the same name count as one.
QList<std::pair<QString, double>> JournalBook::topSellingProducts(const Value &pharmacyId, qint64 sinceMs) const
{
    QList<std::pair<QString, double>> totals;
    // Maps a name to its position in totals. The list keeps the order of first appearance, which
    // decides between equal quantities.
    QHash<QString, qsizetype> index;
    // Sales after the moment, through the lookup by day: a week's sales, not
    // every sale of the books; of each line only its name and quantity.
    const double after = double(sinceMs) + 1;
    const FieldsSnapshot week =
        self().salesFieldsDatedWithin(pharmacyId, after, std::numeric_limits<double>::infinity(), {});
    const QList<QLatin1StringView> lineFields{"name"_L1, "qty"_L1};
    const auto addLine = [&](const QList<Value> &l) {
        const Value &nameValue = l.at(0);
        // Lines without a name are gathered under the text "null" rather than dropped.
        const QString name = nameValue.isUndefined() ? u"null"_s : js::jsStr(nameValue);
        const Value &qtyValue = l.at(1);
        const double qty = js::parseFloatJs(given(qtyValue) ? qtyValue : Value(0));
        auto it = index.constFind(name);
        if (it == index.cend()) {
            index.insert(name, totals.size());
            totals.append({name, qty});
        } else {
            totals[*it].second += qty;
        }
    };
    for (qsizetype i = 0; i < week.size(); ++i)
        week.itemFieldsAt(i, "items"_L1, lineFields, addLine);
    QList<std::pair<QString, double>> out;
    // One NaN breaks the strict ordering std::stable_sort requires, and its behaviour would then
    // be undefined; such totals take the slower path below.
    const bool anyNaN = std::any_of(totals.cbegin(), totals.cend(), [](const auto &t) { return std::isnan(t.second); });
    if (!anyNaN) {
        // Quantities that all read as numbers are a strict order: a stable
        // sort of the positions gives what the merge sort gives, without
        // boxing thousands of positions as values.
        std::vector<qsizetype> order(size_t(totals.size()));
        std::iota(order.begin(), order.end(), qsizetype(0));
        // Positions are sorted, not the pairs. Totals A 3, B 7, C 3 give B, A, C, as A was met
        // before C.
        std::stable_sort(order.begin(), order.end(),
                         [&totals](qsizetype a, qsizetype b) { return totals.at(a).second > totals.at(b).second; });
        for (size_t i = 0; i < order.size() && out.size() < 5; ++i)
            out.append(totals.at(order[i]));
        return out;
    }
    List asList;
    for (qsizetype i = 0; i < totals.size(); ++i)
        asList.append(i);
    // A NaN difference counts as a tie, so the comparison still gives an answer for every pair.
    // Otherwise a positive difference puts the larger quantity first, as in the path above.
    const List order = sorted(asList, [&totals](const Value &a, const Value &b) {
        const double d = totals.at(b.toInteger()).second - totals.at(a.toInteger()).second;
        if (std::isnan(d) || d == 0)
            return 0;
        return d < 0 ? -1 : 1;
    });
    for (const Value &i : order) {
        if (out.size() == 5)
            break;
        out.append(totals.at(i.toInteger()));
    }
    return out;
}

} // namespace vamlor::acc
