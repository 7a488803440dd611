#include "models/returns/returnable_qty.h"

#include "models/sales/doc_values.h"

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "models/kit/given_text.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace vamlor::models {

namespace {

const QString &bySaleIndex()
{
    static const QString name = u"returns.returnsBySale"_s;
    return name;
}

double qtyOf(const js::Record &item)
{
    const double q = js::numberJs(item.value("qty"_L1));
    return std::isfinite(q) ? q : 0;
}

} // namespace

js::List ReturnableQty::returnsOfSale(const js::Value &pharmacyId, const js::Value &saleId)
{
    acc::AccountingDB &store = acc::AccountingDB::instance();
    store.accDefineIndex(acc::AccountingDB::kSalesReturns(), bySaleIndex(), [](const js::Record &r) {
        const js::Value v = r.value("saleId"_L1);
        return given(v) ? QStringList{js::jsStr(v)} : QStringList();
    });
    if (!given(saleId))
        return {};
    js::List out;
    for (const js::Value &v :
         store.accLookup(acc::AccountingDB::kSalesReturns(), bySaleIndex(), js::jsStr(saleId))) {
        const js::Record r = v.toMap();
        if (r.value("pharmacyId"_L1) == pharmacyId && js::sameId(r.value("saleId"_L1), saleId))
            out.append(v);
    }
    return out;
}

QString ReturnableQty::matchKey(const js::Record &line)
{
    const js::Value stockId = line.value("stockId"_L1);
    const js::Value unit = line.value("unit"_L1);
    const QString unitText = given(unit) ? js::jsStr(unit) : u"pack"_s;
    if (given(stockId))
        return js::jsStr(stockId) + u'|' + unitText;
    const js::Value name = line.value("name"_L1);
    return u"n:"_s + givenText(name) + u'|' + unitText;
}

double ReturnableQty::soldOf(const js::Record &line)
{
    return qtyOf(line);
}

namespace {

// The money an item refunded; unreadable counts 0.
double refundOfItem(const js::Record &item)
{
    const double r = js::numberJs(item.value("lineTotal"_L1));
    return std::isfinite(r) ? r : 0;
}

// assign over the lines' keys and what each line still has room for, with
// the money the items refunded: an older item spread over several lines
// gives each the share of its refund that its units take.
ReturnableQty::Taken assignWithRoom(const QStringList &keys, const QList<double> &room, const js::List &items)
{
    const qsizetype n = keys.size();
    ReturnableQty::Taken out{QList<double>(n, 0.0), QList<double>(n, 0.0)};
    // Items that name their line.
    QList<js::Record> older;
    for (const js::Value &v : items) {
        const js::Record item = v.toMap();
        const js::Value at = item.value(ReturnableQty::saleLineKey());
        const double q = std::abs(qtyOf(item));
        const double pos = at.isInteger() ? double(at.toInteger()) : at.isDouble() ? at.toDouble() : -1;
        if (pos >= 0 && pos < double(n) && std::floor(pos) == pos) {
            out.qty[qsizetype(pos)] += q;
            out.refund[qsizetype(pos)] += refundOfItem(item);
        } else {
            older.append(item);
        }
    }
    // Older items: spread over the matching lines in order, each up to what
    // it has room for; what is left goes to the last matching line.
    for (const js::Record &item : older) {
        const double all = std::abs(qtyOf(item));
        const double perUnit = all > 0 ? refundOfItem(item) / all : 0;
        double q = all;
        const QString key = ReturnableQty::matchKey(item);
        qsizetype last = -1;
        for (qsizetype i = 0; i < n && q > 0; ++i) {
            if (keys.at(i) != key)
                continue;
            last = i;
            const double take = std::min(std::max(0.0, room.at(i) - out.qty.at(i)), q);
            out.qty[i] += take;
            out.refund[i] += take * perUnit;
            q -= take;
        }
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
    const js::List lines = documentItems(sale);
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
        const js::Record ret = returns.at(r).toMap();
        if (!excludeId.isUndefined() && !excludeId.isNull() && js::sameId(ret.value("id"_L1), excludeId))
            continue;
        for (qsizetype i = 0; i < lines.size(); ++i)
            room[i] = std::max(0.0, sold.at(i) - total.qty.at(i));
        const Taken part = assignWithRoom(keys, room, documentItems(ret));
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
    const js::List lines = documentItems(sale);
    const QList<double> returned = returnedPerLine(sale, returns);
    QList<double> out;
    out.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        out.append(std::max(0.0, soldOf(lines.at(i).toMap()) - returned.at(i)));
    return out;
}

double ReturnableQty::unitRefund(const js::Record &line)
{
    const double qty = qtyOf(line);
    const js::Value total = line.value("lineTotal"_L1);
    const double lineTotal = js::numberJs(total);
    if (qty > 0 && !total.isUndefined() && !total.isNull() && std::isfinite(lineTotal))
        return lineTotal / qty;
    const double price = js::numberJs(line.value("unitPrice"_L1));
    return std::isfinite(price) ? price : 0;
}

double ReturnableQty::refundOf(const js::Record &line, double qty)
{
    const double sold = qtyOf(line);
    const js::Value total = line.value("lineTotal"_L1);
    const double lineTotal = js::numberJs(total);
    double refund = 0;
    if (sold > 0 && !total.isUndefined() && !total.isNull() && std::isfinite(lineTotal))
        refund = lineTotal * qty / sold;
    else
        refund = unitRefund(line) * qty;
    return js::roundMoney(refund);
}

js::Record ReturnableQty::returnItem(const js::Record &line, double qty, double refund)
{
    js::Record item;
    item.insert("stockId"_L1, line.value("stockId"_L1));
    if (line.contains("name"_L1))
        item.insert("name"_L1, line.value("name"_L1));
    item.insert("qty"_L1, acc::AccountingDB::jn(qty));
    item.insert("unitPrice"_L1, acc::AccountingDB::jn(unitRefund(line)));
    item.insert("unitCost"_L1, line.value("unitCost"_L1));
    const js::Value unit = line.value("unit"_L1);
    item.insert("unit"_L1, given(unit) ? unit : js::Value(u"pack"_s));
    item.insert("lineTotal"_L1, acc::AccountingDB::jn(refund));
    return item;
}

} // namespace vamlor::models
