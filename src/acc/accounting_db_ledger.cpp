#include "acc/accounting_db.h"
#include "acc/record_helpers.h"

#include "acc/stock_keys.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <algorithm>
#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

// Which document lines are about the item. A line that names its stock item
// belongs to that item only; older lines without one are matched by name or
// barcode.
class LineMatcher
{
public:
    explicit LineMatcher(const js::Record &item)
        : id_(item.value("id"_L1))
        , nameKey_(stock::nameKey(js::escStr(item.value("name"_L1))))
    {
        codes_ = givenBarcodes(item);
    }

    bool matches(const js::Record &line) const
    {
        const js::Value stockId = line.value("stockId"_L1);
        if (given(stockId))
            return stockId == id_;
        if (!nameKey_.isEmpty() && stock::nameKey(js::escStr(line.value("name"_L1))) == nameKey_)
            return true;
        const js::Value barcode = line.value("barcode"_L1);
        return given(barcode) && codes_.contains(js::jsStr(barcode));
    }

private:
    js::Value id_;
    QString nameKey_;
    QStringList codes_;
};

// The start of every movement of a preparation: the ingredients it used
// and the batch it made.
QString preparationReason()
{
    return u"تحضير صيدلاني"_s;
}

QString refText(const js::Record &document)
{
    const js::Value invoiceNo = document.value("invoiceNo"_L1);
    if (given(invoiceNo))
        return u"#"_s + js::jsStr(invoiceNo);
    return u"#"_s + AccountingDB::last4(js::jsStr(document.value("id"_L1)));
}

// Quantities are counted in units (a pack is its units per pack), so that a
// loose unit is never rounded away however many a pack holds, and shown in
// packs with as many decimals as one unit needs.
struct Row
{
    js::Value date;
    QString type;
    QString ref;
    double in = 0;  // units
    double out = 0; // units
    double cost = 0;
};

class PackFigures
{
public:
    explicit PackFigures(double unitsPerPack)
        : per_(unitsPerPack)
        , scale_(std::pow(10.0, std::max(2, int(std::floor(std::log10(unitsPerPack))) + 1)))
    {
    }

    // Units as packs, to the decimals that tell one unit from the next
    // (two for up to 9 units a pack, three up to 99, ...).
    double packs(double units) const { return std::floor(units / per_ * scale_ + 0.5) / scale_; }

private:
    double per_;
    double scale_;
};

// Whether a movement is the stock side of a sale, purchase or return (or of
// an edit or deletion of one). Those documents give the ledger its rows from
// their lines; their movements would count them twice. A deleted document
// leaves two movements that cancel out and no line, so both are skipped.
bool documentMovement(const QString &reason)
{
    static const QStringList exact{u"خصم مخزون"_s,          u"بيع فرط"_s,
                                   u"بيع فرط (وحدات فردية)"_s, u"مرتجع من عميل"_s,
                                   u"مرتجع بيع فرط"_s,       u"تعديل مرتجع من عميل"_s,
                                   u"تعديل مرتجع بيع فرط"_s,  u"مرتجع إلى مورّد"_s};
    static const QStringList prefixes{u"فاتورة شراء رقم "_s, u"صنف جديد — فاتورة شراء رقم "_s,
                                      u"حذف فاتورة شراء #"_s, u"حذف فاتورة بيع #"_s};
    if (exact.contains(reason))
        return true;
    for (const QString &p : prefixes)
        if (reason.startsWith(p))
            return true;
    return false;
}

// The ledger kind of a movement that no document line stands for: every
// other change of an item's quantity.
QString adjustmentTypeOf(const QString &reason)
{
    static const QList<QPair<QString, QString>> kinds{
        {u"إتلاف — "_s, u"إتلاف"_s},
        {u"تسوية جرد"_s, u"تسوية جرد"_s},
        {u"إضافة مخزون"_s, u"إضافة يدوية"_s},
        {u"إرسال كدَين لصيدلية مجاورة"_s, u"إرسال لصيدلية مجاورة"_s},
        {u"إرجاع من صيدلية مجاورة"_s, u"إرجاع من صيدلية مجاورة"_s},
        {preparationReason(), u"تحضير صيدلاني"_s},
    };
    for (const auto &[prefix, type] : kinds)
        if (reason.startsWith(prefix))
            return type;
    return u"حركة مخزون"_s;
}

} // namespace

AccountingDB::List StockBook::getMovements(const Value &pharmacyId) const
{
    return recordsOf(kMovements(), pharmacyId);
}

std::optional<AccountingDB::Record> StockBook::itemLedger(const Value &pharmacyId, const Value &stockId,
                                                            const Value &range) const
{
    std::optional<Record> found = findById(kStock(), stockId);
    if (found && found->value("pharmacyId"_L1) != pharmacyId) {
        // The same id under two pharmacies: look among this pharmacy's own.
        found.reset();
        for (const Value &v : getStock(pharmacyId))
            if (v.toMap().value("id"_L1) == stockId) {
                found = v.toMap();
                break;
            }
    }
    if (!found)
        return std::nullopt;
    const Record item = *found;
    const LineMatcher matcher(item);
    const double per = unitsPerPack(item);

    QList<Row> rows;
    auto collect = [&](const QString &key, auto &&rowOf) {
        // Only the documents that name the item are read when the lookups
        // can tell them; a busy item's ledger then costs its own lines.
        const std::optional<List> naming = documentsNamingStock(key, pharmacyId, item);
        for (const Value &doc : naming ? *naming : recordsOf(key, pharmacyId)) {
            const Record d = doc.toMap();
            for (const Value &lineValue : itemsOf(d)) {
                const Record line = lineValue.toMap();
                if (!matcher.matches(line))
                    continue;
                Row row;
                row.date = d.value("date"_L1);
                row.ref = refText(d);
                rowOf(line, row);
                rows.append(row);
            }
        }
    };
    auto isLoose = [](const Record &line) { return line.value("unit"_L1) == Value(u"loose"_s); };
    auto unitsOf = [&](const Record &line) {
        const double qty = js::pf(line.value("qty"_L1));
        return isLoose(line) ? qty : qty * per;
    };
    collect(kPurchases(), [&](const Record &line, Row &row) {
        row.type = u"شراء"_s;
        row.in = (js::pf(line.value("qty"_L1)) + js::pf(line.value("giftQty"_L1))) * per;
        row.cost = js::pf(line.value("unitCost"_L1));
    });
    collect(kSales(), [&](const Record &line, Row &row) {
        row.type = isLoose(line) ? u"بيع فرط"_s : u"بيع"_s;
        row.out = unitsOf(line);
    });
    collect(kSalesReturns(), [&](const Record &line, Row &row) {
        row.type = u"مرتجع بيع"_s;
        row.in = unitsOf(line);
    });
    collect(kPurchaseReturns(), [&](const Record &line, Row &row) {
        row.type = u"مرتجع لمورّد"_s;
        row.out = js::pf(line.value("qty"_L1)) * per;
        row.cost = js::pf(line.value("unitCost"_L1));
    });

    // Quantity changes that no document carries (write-offs, applied counts,
    // stock added by hand, lending to and from a neighbouring pharmacy,
    // preparations) come from the movement log. Without them their net
    // effect would be hidden in the opening balance, which is worked back
    // from the current quantity.
    // The log stands newest first; oldest first keeps moves of one moment
    // in the order they happened.
    const List moves = getMovements(pharmacyId);
    for (qsizetype i = moves.size() - 1; i >= 0; --i) {
        const Record m = moves.at(i).toMap();
        if (!(m.value("stockId"_L1) == item.value("id"_L1)))
            continue;
        const QString reason = js::escStr(m.value("reason"_L1));
        double qty = js::pf(m.value("qty"_L1));
        if (documentMovement(reason) || qty == 0)
            continue;
        // Preparations move loose units; their older moves carry no mark.
        if (!(m.value("unit"_L1) == Value(u"loose"_s) || reason.startsWith(preparationReason())))
            qty *= per;
        Row row;
        row.date = m.value("date"_L1);
        row.type = adjustmentTypeOf(reason);
        row.ref = reason;
        (m.value("type"_L1) == Value(u"out"_s) ? row.out : row.in) = qty;
        rows.append(row);
    }

    // Sorted through row numbers: the stable merge sort keeps rows of the
    // same (or an unreadable) time in collection order.
    List order;
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.append(i);
    QList<double> times;
    times.reserve(rows.size());
    for (const Row &r : rows)
        times.append(js::jsTime(r.date));
    order = sorted(order, [&times](const Value &a, const Value &b) {
        const double d = times.at(a.toInteger()) - times.at(b.toInteger());
        if (std::isnan(d) || d == 0)
            return 0;
        return d < 0 ? -1 : 1;
    });

    // What the item holds, its packs and its loose units, as the rows count
    // them: opening a pack for a loose sale moves a whole pack out of `qty`
    // but only the units sold off the shelf.
    const PackFigures shown(per);
    const double current = js::pf(item.value("qty"_L1)) * per + js::pf(item.value("looseQty"_L1));
    double sumAll = 0;
    for (const Row &r : rows)
        sumAll += r.in - r.out;
    double balance = current - sumAll;

    const Record bounds = range.isMap() ? range.toMap() : Record();
    const Value from = bounds.value("from"_L1);
    Record fromOnly;
    fromOnly.insert("from"_L1, from);
    const bool hasFrom = given(from);

    List events;
    double totalIn = 0;
    double totalOut = 0;
    std::optional<double> rangeOpening;
    for (const Value &i : order) {
        const Row &r = rows.at(i.toInteger());
        if (hasFrom && !inRange(r.date, fromOnly)) {
            balance += r.in - r.out;
            continue;
        }
        if (!inRange(r.date, range))
            continue;
        if (!rangeOpening)
            rangeOpening = balance;
        balance += r.in - r.out;
        Record e;
        e.insert("date"_L1, r.date);
        e.insert("type"_L1, r.type);
        e.insert("ref"_L1, r.ref);
        e.insert("in"_L1, jn(shown.packs(r.in)));
        e.insert("out"_L1, jn(shown.packs(r.out)));
        e.insert("cost"_L1, jn(r.cost));
        e.insert("balance"_L1, jn(shown.packs(balance)));
        events.append(e);
        totalIn += r.in;
        totalOut += r.out;
    }
    const double opening = rangeOpening.value_or(balance);

    Record out;
    out.insert("item"_L1, item);
    out.insert("opening"_L1, jn(shown.packs(opening)));
    out.insert("events"_L1, events);
    out.insert("totalIn"_L1, jn(shown.packs(totalIn)));
    out.insert("totalOut"_L1, jn(shown.packs(totalOut)));
    out.insert("closing"_L1, jn(shown.packs(balance)));
    out.insert("current"_L1, jn(shown.packs(current)));
    return out;
}

} // namespace vamlor::acc
