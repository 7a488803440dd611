#include "acc/accounting_db.h"
#include "acc/posting_entries.h"
#include "acc/record_helpers.h"

#include "core/js/js_values.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

const QStringList &returnEntryTypes()
{
    static const QStringList types{u"sales_return"_s, u"cogs_reversal"_s};
    return types;
}

QString shortageMessage()
{
    return u"الكمية الفردية (فرط) المتوفرة غير كافية"_s;
}

QString packShortageMessage(const QString &name, double asked, double onHand)
{
    return u"العلب المتوفرة من \""_s + name + u"\" غير كافية لإخراج ما نقص من المرتجع (المطلوب "_s +
           acc::jsNumStr(asked) + u"، المتوفر "_s + acc::jsNumStr(std::max(onHand, 0.0)) + u")"_s;
}

// The return entry and the cost reversal, in posting order. The cost
// follows the goods back onto the shelf whatever was refunded; a refund of 0
// only leaves out the return entry. Every amount is posted in cents.
QList<js::Record> returnEntries(const AccountingDB &db, const js::Value &pharmacyId, const js::Record &ret)
{
    QList<js::Record> entries;
    const js::Value id = ret.value("id"_L1);
    const js::Value date = ret.value("date"_L1);
    const double total = round2(js::pf(ret.value("totalAmount"_L1)));
    if (total > 0) {
        // A return from a sale that still owes lowers the customer's debt;
        // from a paid sale it is money handed back. Owed in cents, as the
        // sale posted it: a cent owed is a debt, half a cent is not.
        QString credit = AccountingDB::acc("CASH"_L1);
        const js::Value saleId = ret.value("saleId"_L1);
        if (given(saleId)) {
            const std::optional<js::Record> sale = db.findById(AccountingDB::kSales(), saleId);
            if (sale && sale->value("pharmacyId"_L1) == pharmacyId &&
                round2(js::nb(sale->value("totalAmount"_L1))) - round2(js::nb(sale->value("paidAmount"_L1))) > 0.005)
                credit = AccountingDB::acc("AR"_L1);
        }
        QString description = u"مرتجع بيع"_s;
        const js::Value invoiceNo = ret.value("invoiceNo"_L1);
        if (given(invoiceNo))
            description += u" — فاتورة #"_s + js::jsStr(invoiceNo);
        js::List lines;
        lines.append(journalLine(AccountingDB::acc("SALES_RETURNS"_L1), total, 0));
        lines.append(journalLine(credit, 0, total));
        entries.append(journalEntry(date, id, u"sales_return"_s, description, lines));
    }

    const double cost = db.postedCOGS(pharmacyId, ret);
    if (cost > 0) {
        js::List costLines;
        costLines.append(journalLine(AccountingDB::acc("INVENTORY"_L1), cost, 0));
        costLines.append(journalLine(AccountingDB::acc("COGS"_L1), 0, cost));
        entries.append(journalEntry(date, id, u"cogs_reversal"_s, u"عكس تكلفة بضاعة مرتجعة"_s, costLines));
    }
    return entries;
}

// Returned quantity per "stockId|unit", keys in first-seen order.
QList<std::pair<QString, double>> qtyByLine(const js::List &lines)
{
    QList<std::pair<QString, double>> out;
    QHash<QString, qsizetype> at;
    for (const js::Value &v : lines) {
        const js::Record line = v.toMap();
        const js::Value stockId = line.value("stockId"_L1);
        if (!given(stockId))
            continue;
        const QString key = js::jsStr(stockId) + u'|' + (isLoose(line) ? u"loose"_s : u"pack"_s);
        const double qty = std::abs(js::pf(line.value("qty"_L1)));
        const auto it = at.constFind(key);
        if (it == at.cend()) {
            at.insert(key, out.size());
            out.append({key, qty});
        } else {
            out[*it].second += qty;
        }
    }
    return out;
}

struct StockChange
{
    QString stockId;
    bool loose = false;
    double diff = 0;
};

// Stock moves of an edit: every key of the old lines, then the new keys.
QList<StockChange> stockChanges(const js::List &oldLines, const js::List &newLines)
{
    const auto before = qtyByLine(oldLines);
    const auto after = qtyByLine(newLines);
    auto find = [](const QList<std::pair<QString, double>> &in, const QString &key) -> std::optional<double> {
        for (const auto &[k, q] : in)
            if (k == key)
                return q;
        return std::nullopt;
    };
    QStringList keys;
    for (const auto &entry : before)
        keys.append(entry.first);
    for (const auto &entry : after)
        if (!find(before, entry.first))
            keys.append(entry.first);

    QList<StockChange> changes;
    for (const QString &key : keys) {
        const double diff = find(after, key).value_or(0) - find(before, key).value_or(0);
        if (diff == 0)
            continue;
        const qsizetype bar = key.lastIndexOf(u'|');
        changes.append({key.left(bar), key.mid(bar + 1) == "loose"_L1, diff});
    }
    return changes;
}

// The refusal of an edit that takes back out packs or loose units that are
// no longer on hand (sold again since), none when each is there when its
// turn comes: the changes are played on copies of the items, with the same
// arithmetic as the stock operations (loose units open one pack at a time).
// Items that no longer exist move nothing either way.
std::optional<QString> reductionRefusal(const AccountingDB &db, const QList<StockChange> &changes)
{
    struct Held
    {
        QString name;
        double packs = 0;
        double loose = 0;
        double per = 1;
    };
    QHash<QString, std::optional<Held>> items;
    for (const StockChange &c : changes) {
        auto it = items.find(c.stockId);
        if (it == items.end()) {
            std::optional<Held> held;
            if (const auto item = db.findById(AccountingDB::kStock(), js::Value(c.stockId)))
                held = Held{js::escStr(item->value("name"_L1)), js::pf(item->value("qty"_L1)),
                            js::pf(item->value("looseQty"_L1)), AccountingDB::unitsPerPack(*item)};
            it = items.insert(c.stockId, held);
        }
        if (!*it)
            continue;
        Held &h = **it;
        if (!c.loose) {
            if (h.packs + c.diff < 0)
                return packShortageMessage(h.name, -c.diff, h.packs);
            // The stock's floor: a count below zero is lifted to 0.
            h.packs = std::max(h.packs + c.diff, 0.0);
        } else if (c.diff > 0) {
            h.loose += c.diff;
        } else {
            const double need = -c.diff;
            while (h.loose < need && h.packs > 0) {
                h.packs -= 1;
                h.loose += h.per;
            }
            if (h.loose < need)
                return shortageMessage();
            h.loose -= need;
        }
    }
    return std::nullopt;
}

} // namespace

AccountingDB::Record SalesBook::addSalesReturn(Record ret)
{
    Operation op(self());
    const Value pid = ret.value("pharmacyId"_L1);
    // Random tail: see addSale.
    ret.insert("id"_L1, newIdBase36(u"rs"_s));
    if (!given(ret.value("date"_L1)))
        ret.insert("date"_L1, iso());
    self().followReturnPoints(ret);
    accPrepend(kSalesReturns(), cloneRecord(ret));

    for (const Value &v : itemsOf(ret)) {
        const Record line = v.toMap();
        const Value stockId = line.value("stockId"_L1);
        if (!given(stockId))
            continue;
        const double qty = std::abs(js::nb(line.value("qty"_L1)));
        if (isLoose(line))
            self().restockLooseUnits(pid, stockId, u"مرتجع بيع فرط"_s, jn(qty));
        else
            self().adjustQty(stockId, qty, u"مرتجع من عميل"_s);
    }

    postSalesReturnEntry(pid, ret);
    return ret;
}

void SalesBook::postSalesReturnEntry(const Value &pharmacyId, const Record &ret)
{
    Operation op(self());
    for (const Record &entry : returnEntries(self(), pharmacyId, ret))
        self().postJournalEntry(pharmacyId, entry);
}

QList<js::Record> salesReturnEntriesOf(const AccountingDB &books, const js::Value &pharmacyId, const js::Record &ret)
{
    return returnEntries(books, pharmacyId, ret);
}

QString SalesBook::returnGoneMessage()
{
    return u"لم يعد هذا المرتجع موجودًا — حُدِّث السجل"_s;
}

OpResult<AccountingDB::Record> SalesBook::updateSalesReturn(const Value &id, const Record &patch)
{
    Operation op(self());
    const std::optional<Record> stored = findById(kSalesReturns(), id);
    if (!stored)
        return OpResult<Record>::refused(returnGoneMessage());
    Record merged = *stored;
    const Record patchCopy = cloneRecord(patch);
    for (auto it = patchCopy.cbegin(); it != patchCopy.cend(); ++it)
        merged.insert(it.key(), it.value());
    merged.insert("id"_L1, stored->value("id"_L1));
    merged.insert("updatedAt"_L1, iso());
    merged = cloneRecord(merged);

    const QList<StockChange> changes = stockChanges(itemsOf(*stored), itemsOf(merged));
    // Recording quantities that the stock did not give back would leave the
    // return and the shelf disagreeing; the edit is refused before anything
    // is written.
    if (const auto refusal = reductionRefusal(self(), changes))
        return OpResult<Record>::refused(*refusal);

    const Value pid = merged.value("pharmacyId"_L1);
    const QList<Record> entries = returnEntries(self(), pid, merged);
    for (const Record &entry : entries)
        if (!AccountingDB::journalLinesBalance(entry.value("lines"_L1)))
            return OpResult<Record>::refused(AccountingDB::unbalancedPostingMessage());

    self().followReturnPoints(merged);
    accReplace(kSalesReturns(), merged);

    const QString reason = u"تعديل مرتجع بيع فرط"_s;
    for (const StockChange &c : changes) {
        const Value stockId(c.stockId);
        if (!c.loose)
            self().adjustQty(stockId, c.diff, u"تعديل مرتجع من عميل"_s);
        else if (c.diff > 0)
            self().restockLooseUnits(pid, stockId, reason, jn(c.diff));
        else
            self().deductLooseUnits(pid, stockId, reason, jn(-c.diff));
    }

    removeEntries(self(), stored->value("pharmacyId"_L1), stored->value("id"_L1), returnEntryTypes());
    for (const Record &entry : entries)
        self().postJournalEntry(pid, entry);
    return OpResult<Record>::ok(merged);
}

} // namespace vamlor::acc
