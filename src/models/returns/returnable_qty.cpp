/*
 * Works out how many units of each sale line have come back, how many still may, and what a line
 * refunds on its own. The matching is done in assignWithRoom, which shares one return's items out
 * over the lines; takenPerLine repeats it over a sale's returns and expects them newest first. The
 * quantities come back as lists parallel to the lines given, so callers match them by index. The
 * index of returns by sale lives in the store and is defined on each lookup.
 */
#include "models/returns/returnable_qty.h"

#include "acc/store_core.h"
#include "acc/views/return_view.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace vamlor::models {

using acc::ReturnLineView;
using acc::ReturnView;
using acc::SaleLineView;
using acc::SaleView;

namespace {

const QString &bySaleIndex()
{
    static const QString name = u"returns.returnsBySale"_s;
    return name;
}

} // namespace

js::List ReturnableQty::returnsOfSale(const js::Value &pharmacyId, const js::Value &saleId)
{
    acc::StoreCore &store = acc::storeCore();
    store.accDefineIndex(acc::CollectionKeys::kSalesReturns(), bySaleIndex(), [](const js::Record &r) {
        // A return without a sale id gets no key, so no lookup of a sale finds it.
        const QString saleId = ReturnView(r).saleId();
        return saleId.isEmpty() ? QStringList() : QStringList{saleId};
    });
    if (!js::present(saleId))
        return {};
    js::List out;
    for (const js::Value &v :
         store.accLookup(acc::CollectionKeys::kSalesReturns(), bySaleIndex(), js::jsStr(saleId))) {
        const ReturnView r(v.toMap());
        // The index key is only the text of the sale id and says nothing of the pharmacy, so each
        // hit is checked for both.
        if (r.pharmacyIdValue() == pharmacyId && js::sameId(r.saleIdValue(), saleId))
            out.append(v);
    }
    return out;
}

// The unit is part of the key, so packs and loose units of one item stay apart. The "n:" prefix
// keeps a line named 7 from matching the stock item with id 7.
QString ReturnableQty::matchKey(const js::Record &line)
{
    const SaleLineView view(line);
    if (view.hasStockId())
        return view.stockId() + u'|' + view.unit();
    return u"n:"_s + view.name() + u'|' + view.unit();
}

double ReturnableQty::soldOf(const js::Record &line)
{
    return SaleLineView(line).qty();
}

namespace {

// The money an item refunded; unreadable counts 0.
// assign over the lines' keys and what each line still has room for, with
// the money the items refunded: an older item spread over several lines
// gives each the share of its refund that its units take.
ReturnableQty::Taken assignWithRoom(const QStringList &keys, const QList<double> &room, const js::List &items)
{
    const qsizetype n = keys.size();
    ReturnableQty::Taken out{QList<double>(n, 0.0), QList<double>(n, 0.0)};
    // Items that name their line.
    QList<js::Record> older;
    // Items with a position are counted in a first pass, wherever they stand in the list, so that
    // the older ones are spread only over the room these leave.
    for (const js::Value &v : items) {
        const js::Record item = v.toMap();
        const ReturnLineView view(item);
        const double q = std::abs(view.qty());
        const double pos = view.saleLinePosition();
        // The position must be a whole number within the lines. A value such as -1, 1.5, n or NaN
        // fails the test, and the item is matched by its key instead.
        if (pos >= 0 && pos < double(n) && std::floor(pos) == pos) {
            out.qty[qsizetype(pos)] += q;
            out.refund[qsizetype(pos)] += view.lineTotal();
        } else {
            older.append(item);
        }
    }
    // Older items: spread over the matching lines in order, each up to what
    // it has room for; what is left goes to the last matching line.
    for (const js::Record &item : older) {
        const SaleLineView view(item);
        const double all = std::abs(view.qty());
        // A zero quantity gives a zero rate, which avoids a division by zero; such an item then
        // adds nothing to any line.
        const double perUnit = all > 0 ? view.lineTotal() / all : 0;
        double q = all;
        const QString key = ReturnableQty::matchKey(item);
        qsizetype last = -1;
        for (qsizetype i = 0; i < n && q > 0; ++i) {
            if (keys.at(i) != key)
                continue;
            last = i;
            // An older item of 5 units refunded at 50, over matching lines with room for 3 and 4,
            // gives the first 3 units and 30, the second 2 units and 20.
            const double take = std::min(std::max(0.0, room.at(i) - out.qty.at(i)), q);
            out.qty[i] += take;
            out.refund[i] += take * perUnit;
            q -= take;
        }
        // With 9 units over the same two lines, 3 and 4 are placed and the last 2 go to the second
        // line, which ends at 6. An item whose key matches no line is not counted.
        if (q > 0 && last >= 0) {
            out.qty[last] += q;
            out.refund[last] += q * perUnit;
        }
    }
    return out;
}

QStringList keysOf(const js::List &lines)
{
    QStringList keys;
    keys.reserve(lines.size());
    for (const js::Value &v : lines)
        keys.append(ReturnableQty::matchKey(v.toMap()));
    return keys;
}

} // namespace

// A line's room is the quantity it carries, so a caller with other returns to count must lower the
// quantities first.
QList<double> ReturnableQty::assign(const js::List &lines, const js::List &items)
{
    QList<double> room;
    room.reserve(lines.size());
    for (const js::Value &v : lines)
        room.append(soldOf(v.toMap()));
    return assignWithRoom(keysOf(lines), room, items).qty;
}

ReturnableQty::Taken ReturnableQty::takenPerLine(const js::Record &sale, const js::List &returns,
                                                 const js::Value &excludeId)
{
    const js::List lines = SaleView(sale).items();
    const QStringList keys = keysOf(lines);
    QList<double> sold;
    sold.reserve(lines.size());
    for (const js::Value &v : lines)
        sold.append(soldOf(v.toMap()));
    Taken total{QList<double>(lines.size(), 0.0), QList<double>(lines.size(), 0.0)};
    QList<double> room(lines.size(), 0.0);
    // Returns are stored newest first; the oldest took their share first,
    // and each spreads its older items over what the earlier ones left.
    for (qsizetype r = returns.size() - 1; r >= 0; --r) {
        const ReturnView ret(returns.at(r).toMap());
        // Without an id to leave out, every return counts.
        if (!excludeId.isUndefined() && !excludeId.isNull() && js::sameId(ret.idValue(), excludeId))
            continue;
        // The room is worked out anew for each return: of 5 sold, a first return of 2 leaves 3 for
        // the next.
        for (qsizetype i = 0; i < lines.size(); ++i)
            room[i] = std::max(0.0, sold.at(i) - total.qty.at(i));
        const Taken part = assignWithRoom(keys, room, ret.items());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            total.qty[i] += part.qty.at(i);
            total.refund[i] += part.refund.at(i);
        }
    }
    return total;
}

QList<double> ReturnableQty::returnedPerLine(const js::Record &sale, const js::List &returns,
                                             const js::Value &excludeId)
{
    return takenPerLine(sale, returns, excludeId).qty;
}

QList<double> ReturnableQty::remaining(const js::Record &sale, const js::List &returns)
{
    const js::List lines = SaleView(sale).items();
    const QList<double> returned = returnedPerLine(sale, returns);
    QList<double> out;
    out.reserve(lines.size());
    // A line can be given more than it sold, by a named position or by the surplus of an older
    // item; it then has 0 left, not a negative number.
    for (qsizetype i = 0; i < lines.size(); ++i)
        out.append(std::max(0.0, soldOf(lines.at(i).toMap()) - returned.at(i)));
    return out;
}

// A line of 4 units with a total of 36 gives 9 each, even if its unit price says 10. The result is
// not rounded, so multiplying it back does not add a rounding error per unit.
double ReturnableQty::unitRefund(const js::Record &line)
{
    const SaleLineView view(line);
    const double qty = view.qty();
    const std::optional<double> lineTotal = view.givenLineTotal();
    if (qty > 0 && lineTotal)
        return *lineTotal / qty;
    return view.unitPrice();
}

double ReturnableQty::refundOf(const js::Record &line, double qty)
{
    const SaleLineView view(line);
    const double sold = view.qty();
    const std::optional<double> lineTotal = view.givenLineTotal();
    double refund = 0;
    // Taken from the line's total and rounded once at the end: of 3 units sold for 10, one refunds
    // 3.33 and all three exactly 10.
    if (sold > 0 && lineTotal)
        refund = *lineTotal * qty / sold;
    else
        refund = unitRefund(line) * qty;
    return js::roundMoney(refund);
}

js::Record ReturnableQty::returnItem(const js::Record &line, double qty, double refund)
{
    // The return's line hands on the sale line's values as they are stored.
    const SaleLineView view(line);
    js::Record item;
    item.insert(SaleLineView::kStockId, view.stockIdValue());
    // The name is left out when the line has none, so the item does not gain an empty field.
    if (const js::Value name = view.raw(SaleLineView::kName); !name.isUndefined())
        item.insert(SaleLineView::kName, name);
    item.insert(SaleLineView::kQty, acc::jn(qty));
    item.insert(SaleLineView::kUnitPrice, acc::jn(unitRefund(line)));
    item.insert(SaleLineView::kUnitCost, view.raw(SaleLineView::kUnitCost));
    const js::Value unit = view.raw(SaleLineView::kUnit);
    item.insert(SaleLineView::kUnit, js::present(unit) ? unit : js::Value(SaleLineView::packUnit()));
    // The refund is the caller's figure and need not equal quantity times price, because it may
    // have been rounded or limited by what the sale has left.
    item.insert(SaleLineView::kLineTotal, acc::jn(refund));
    return item;
}

} // namespace vamlor::models
