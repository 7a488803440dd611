#include "acc/accounting_db.h"
#include "acc/posting_entries.h"
#include "acc/store_indexes.h"
#include "acc/record_helpers.h"

#include "core/js/js_values.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

const QString &purchaseType()
{
    static const QString type = u"purchase"_s;
    return type;
}

// Returns name the purchases they come from, on the return itself (its first
// line's purchase) and on each line.
const QString &returnsByPurchaseIndex()
{
    static const QString name = u"purchaseId"_s;
    return name;
}

QStringList purchaseIdsOfReturn(const js::Record &ret)
{
    QStringList ids;
    auto add = [&ids](const js::Value &v) {
        if (given(v) && !ids.contains(js::jsStr(v)))
            ids.append(js::jsStr(v));
    };
    add(ret.value("purchaseId"_L1));
    const js::Value items = ret.value("items"_L1);
    if (items.isArray())
        for (const js::Value &l : items.toArray())
            if (l.isMap())
                add(l.toMap().value("purchaseId"_L1));
    return ids;
}

// The purchase's posting, none when its total is not above 0.
std::optional<js::Record> purchaseEntry(const js::Record &purchase)
{
    // Posted in cents, as every amount of the books.
    const double total = round2(js::pf(purchase.value("totalAmount"_L1)));
    if (!(total > 0))
        return std::nullopt;
    const double paid = round2(std::min(js::pf(purchase.value("paidAmount"_L1)), total));
    js::List lines;
    lines.append(journalLine(AccountingDB::acc("INVENTORY"_L1), total, 0));
    if (paid > 0)
        lines.append(journalLine(AccountingDB::acc("CASH"_L1), 0, paid));
    if (total - paid > 0)
        lines.append(journalLine(AccountingDB::acc("AP"_L1), 0, round2(total - paid)));
    return journalEntry(purchase.value("date"_L1), AccountingDB::refOf(purchase), purchaseType(),
                        QString(u"فاتورة شراء #"_s + AccountingDB::short4(purchase)), lines);
}

// The refusal of a posting that would not balance (a paid amount beyond the
// total), checked before anything of the document is stored.
std::optional<QString> entryRefusal(const std::optional<js::Record> &entry)
{
    if (entry && !AccountingDB::journalLinesBalance(entry->value("lines"_L1)))
        return AccountingDB::unbalancedPostingMessage();
    return std::nullopt;
}

// A line's name and barcode as the stock match reads them; an absent value
// is no text to match.
QString lineText(const js::Record &l, QLatin1StringView key)
{
    return js::escStr(l.value(key));
}

// " (منها 2 هدية مجانية)" when the line brought free packs.
QString giftNote(double gift)
{
    if (!(gift > 0))
        return {};
    return u" (منها "_s + acc::jsNumStr(gift) + u" هدية مجانية)"_s;
}

js::Value orNull(const js::Value &v)
{
    return given(v) ? v : js::Value(nullptr);
}

void receiveLine(AccountingDB &db, const js::Value &pid, const QString &ref, const js::Record &l)
{
    const double paid = js::pf(l.value("qty"_L1));
    const double gift = js::pf(l.value("giftQty"_L1));
    const double received = paid + gift;
    if (!(received > 0))
        return;
    const double lineCost = paid * js::pf(l.value("unitCost"_L1));

    const std::optional<js::Record> found =
        db.findStockByNameOrBarcode(pid, lineText(l, "name"_L1), lineText(l, "barcode"_L1));
    if (!found) {
        js::Record item;
        item.insert("pharmacyId"_L1, pid);
        item.insert("name"_L1, l.value("name"_L1));
        item.insert("barcode"_L1, orText(l.value("barcode"_L1)));
        item.insert("category"_L1, orText(l.value("category"_L1)));
        item.insert("materialId"_L1, orNull(l.value("materialId"_L1)));
        item.insert("materialType"_L1, orNull(l.value("materialType"_L1)));
        for (QLatin1StringView k : {"manufacturer"_L1, "strength"_L1, "form"_L1})
            item.insert(k, orText(l.value(k)));
        item.insert("qty"_L1, acc::jn(received));
        item.insert("unitCostPrice"_L1, acc::jn(lineCost / received));
        const js::Value sale = given(l.value("unitSale"_L1)) ? l.value("unitSale"_L1)
                               : given(l.value("unitCost"_L1)) ? l.value("unitCost"_L1)
                                                               : js::Value(0);
        item.insert("unitSalePrice"_L1, acc::jn(js::pf(sale)));
        item.insert("expiryDate"_L1, orText(l.value("expiryDate"_L1)));
        item.insert("productionDate"_L1, orText(l.value("productionDate"_L1)));
        item.insert("reorderLevel"_L1, 5);
        item.insert("batchNo"_L1, orText(l.value("batchNo"_L1)));
        item.insert("reservedQty"_L1, 0);
        const js::Record created = acc::valueOrRollBack(db.addStockItem(item));
        db.logMovement(pid, movement(created, u"in"_s, received,
                                     u"صنف جديد — فاتورة شراء رقم "_s + ref + giftNote(gift)));
        return;
    }

    const js::Record &item = *found;
    const double oldQty = js::pf(item.value("qty"_L1));
    const double oldCost = js::pf(item.value("unitCostPrice"_L1));
    const double newQty = oldQty + received;
    // Stock on hand that is zero or oversold has no cost to average with:
    // weighing it in would give the received packs a cost of 0 (or worse,
    // a cost above what was paid).
    const double newCost = oldQty > 0 ? (oldCost * oldQty + lineCost) / newQty : lineCost / received;

    js::Record patch;
    patch.insert("qty"_L1, acc::jn(newQty));
    patch.insert("unitCostPrice"_L1, acc::jn(newCost));
    for (QLatin1StringView k : {"expiryDate"_L1, "productionDate"_L1}) {
        if (given(l.value(k)))
            patch.insert(k, l.value(k));
        else if (item.contains(k))
            patch.insert(k, item.value(k));
    }
    auto itemElseLine = [&](QLatin1StringView k, const js::Value &fallback) {
        patch.insert(k, given(item.value(k)) ? item.value(k) : given(l.value(k)) ? l.value(k) : fallback);
    };
    itemElseLine("materialId"_L1, js::Value(nullptr));
    for (QLatin1StringView k : {"manufacturer"_L1, "strength"_L1, "form"_L1})
        itemElseLine(k, js::Value(QString()));
    const QString reason = u"فاتورة شراء رقم "_s + ref;
    db.updateStockItem(item.value("id"_L1), patch, reason);
    db.logMovement(pid, movement(item, u"in"_s, received, reason + giftNote(gift)));
}

} // namespace

void definePurchaseIndexes(StoreCore &db)
{
    db.accDefineIndex(AccountingDB::kPurchaseReturns(), returnsByPurchaseIndex(), purchaseIdsOfReturn,
                      {"purchaseId"_L1, "items"_L1});
}

QString PurchasesBook::purchaseHasReturnsMessage()
{
    return u"لا يمكن حذف فاتورة الشراء: سُجّلت عليها مرتجعات للمورّد، وحذفها يُخرج البضاعة المرتجعة من المخزون مرة ثانية."_s;
}

OpResult<AccountingDB::Record> PurchasesBook::addPurchase(Record purchase)
{
    Operation op(self());
    const Value pid = purchase.value("pharmacyId"_L1);
    purchase.insert("id"_L1, newId(u"pu"_s));
    if (!given(purchase.value("date"_L1)))
        purchase.insert("date"_L1, iso());
    double rate = js::pf(purchase.value("exchangeRate"_L1));
    if (rate == 0)
        rate = self().getCurrentRate(pid);
    purchase.insert("exchangeRate"_L1, jn(rate));
    const Value peg = purchase.value("pegToUSD"_L1);
    purchase.insert("pegToUSD"_L1, !(peg.isBool() && !peg.toBool()));

    const std::optional<Record> entry = purchaseEntry(purchase);
    if (const auto refusal = entryRefusal(entry))
        return OpResult<Record>::refused(*refusal);

    accPrepend(kPurchases(), cloneRecord(purchase));
    const QString ref = AccountingDB::refOf(purchase);
    const Value items = purchase.value("items"_L1);
    if (items.isArray())
        for (const Value &l : items.toArray())
            if (l.isMap())
                receiveLine(self(), pid, ref, l.toMap());
    if (entry)
        self().postJournalEntry(pid, *entry);
    return OpResult<Record>::ok(purchase);
}

std::optional<AccountingDB::Record> PurchasesBook::postPurchaseEntry(const Value &pharmacyId, const Record &purchase)
{
    Operation op(self());
    const std::optional<Record> entry = purchaseEntry(purchase);
    if (!entry)
        return std::nullopt;
    return self().postJournalEntry(pharmacyId, *entry);
}

QList<js::Record> purchaseEntriesOf(const js::Record &purchase)
{
    const std::optional<js::Record> entry = purchaseEntry(purchase);
    return entry ? QList<js::Record>{*entry} : QList<js::Record>();
}

QString PurchasesBook::purchaseGoneMessage()
{
    return u"لم تعد فاتورة الشراء موجودة — ربما حُذفت من جهاز آخر"_s;
}

OpResult<AccountingDB::Record> PurchasesBook::updatePurchase(const Value &id, const Record &patch)
{
    Operation op(self());
    const std::optional<Record> old = findById(kPurchases(), id);
    if (!old)
        return OpResult<Record>::refused(purchaseGoneMessage());
    const QString oldRef = AccountingDB::refOf(*old);
    Record next = *old;
    for (auto it = patch.cbegin(); it != patch.cend(); ++it)
        next.insert(it.key(), it.value());
    next = cloneRecord(next);

    const std::optional<Record> entry = purchaseEntry(next);
    if (const auto refusal = entryRefusal(entry))
        return OpResult<Record>::refused(*refusal);
    accReplace(kPurchases(), next);
    QList<Record> entries;
    if (entry)
        entries.append(*entry);
    self().replaceJournalByRef(next.value("pharmacyId"_L1), oldRef, {purchaseType()}, entries);
    return OpResult<Record>::ok(next);
}

OpResult<> PurchasesBook::deletePurchase(const Value &id)
{
    Operation op(self());
    const std::optional<Record> found = findById(kPurchases(), id);
    if (!found)
        return OpResult<>::ok();
    const Record &purchase = *found;
    const Value pid = purchase.value("pharmacyId"_L1);

    // The returned packs already left stock with the return; taking the
    // purchase's packs out as well would count them twice, and the return's
    // posting would be left pointing at nothing.
    for (const Value &v : accLookup(kPurchaseReturns(), returnsByPurchaseIndex(), js::jsStr(id)))
        if (v.toMap().value("pharmacyId"_L1) == pid)
            return OpResult<>::refused(purchaseHasReturnsMessage());

    accRemove(kPurchases(), id);
    self().reverseJournalByRef(pid, AccountingDB::refOf(purchase), purchaseType());

    const QString reason = u"حذف فاتورة شراء #"_s + AccountingDB::short4(purchase);
    const Value items = purchase.value("items"_L1);
    if (!items.isArray())
        return OpResult<>::ok();
    for (const Value &v : items.toArray()) {
        if (!v.isMap())
            continue;
        const Record l = v.toMap();
        const double received = js::pf(l.value("qty"_L1)) + js::pf(l.value("giftQty"_L1));
        if (!(received > 0))
            continue;
        const std::optional<Record> item =
            self().findStockByNameOrBarcode(pid, lineText(l, "name"_L1), lineText(l, "barcode"_L1));
        if (item)
            self().adjustQty(item->value("id"_L1), -received, reason);
    }
    return OpResult<>::ok();
}

} // namespace vamlor::acc
