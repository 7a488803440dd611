/*
 * Records a pharmacy's purchases together with what they do to stock and to the journal, and
 * undoes both when a purchase is deleted. Adding a purchase builds its posting first, refuses it
 * if it does not balance, then stores the record, receives the lines into stock and posts the
 * entry. Editing swaps the record and its posting under the old reference. Deleting checks for
 * returns and for goods still on hand before it writes anything. The helpers on returns work out
 * how much of a purchase went back, and the edit check uses them as its lower bound.
 */
#include "acc/accounting_db.h"
#include "acc/posting_entries.h"
#include "acc/purchase_returned.h"
#include "acc/store_indexes.h"
#include "acc/record_helpers.h"

#include "core/format/money.h"
#include "core/js/js_values.h"

#include <algorithm>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

// The type that marks a purchase's journal entry. Editing and deleting find the entry again by
// reference and this type, so a changed value would no longer match entries already posted.
const QString &purchaseType()
{
    static const QString type = u"purchase"_s;
    return type;
}

// Returns name the purchases they come from, on the return itself (its first
// line's purchase) and on each line.
const QString &returnsByPurchaseIndex()
{
    // The same name defines the index and looks it up, so returnedOf and deletePurchase depend on
    // definePurchaseIndexes having registered it.
    static const QString name = u"purchaseId"_s;
    return name;
}

// The purchase's posting, none when its total is not above 0.
std::optional<js::Record> purchaseEntry(const js::Record &purchase)
{
    // Posted in cents, as every amount of the books.
    const double total = round2(js::pf(purchase.value("totalAmount"_L1)));
    // Written as a negated comparison so that a total that is not a number gives no entry either.
    if (!(total > 0))
        return std::nullopt;
    // Cash is capped at the total: 130 paid on a total of 100 posts 100 from CASH and nothing to
    // AP, while 30 paid posts 30 and 70.
    const double paid = round2(std::min(js::pf(purchase.value("paidAmount"_L1)), total));
    js::List lines;
    lines.append(journalLine(AccountingDB::acc("INVENTORY"_L1), total, 0));
    if (paid > 0)
        lines.append(journalLine(AccountingDB::acc("CASH"_L1), 0, paid));
    // AP takes whatever cash did not cover. A negative paid amount, say -10 on 100, skips the cash
    // line and credits AP with 110 against 100 of inventory, an imbalance that entryRefusal
    // catches.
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

// Brings one line into stock: the item matched by name or barcode gets the packs and a new average
// cost, and a line that matches none creates an item. Both ways log an "in" movement for paid and
// free packs together.
void receiveLine(AccountingDB &db, const js::Value &pid, const QString &ref, const js::Record &l)
{
    const double paid = js::pf(l.value("qty"_L1));
    const double gift = js::pf(l.value("giftQty"_L1));
    const double received = paid + gift;
    if (!(received > 0))
        return;
    // Only paid packs cost money, so free ones lower the unit cost. Ten packs at 6 with 2 free
    // cost 60 over 12 packs, which is 5 each.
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
        // Without a sale price on the line the new item sells at the line's unit cost, before any
        // gift dilution, and at 0 when that is absent too.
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

    // With 8 packs on hand at 10 and 12 received for 60, the patch carries 20 packs at (80 + 60) /
    // 20 = 7.
    js::Record patch;
    patch.insert("qty"_L1, acc::jn(newQty));
    patch.insert("unitCostPrice"_L1, acc::jn(newCost));
    // The dates follow the newest delivery: the line's date replaces the item's, and the item
    // keeps its own only when the line has none.
    for (QLatin1StringView k : {"expiryDate"_L1, "productionDate"_L1}) {
        if (given(l.value(k)))
            patch.insert(k, l.value(k));
        else if (item.contains(k))
            patch.insert(k, item.value(k));
    }
    // The opposite preference to the dates: what the item already says wins, and the line only
    // fills a gap, so a purchase cannot overwrite an item's existing details.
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

// What each received line takes back out of its item when the purchase is
// deleted, in line order; lines whose item is gone take nothing.
struct Received
{
    // The item as it was read when the list was built, so its qty is the stock before any line is
    // taken out.
    js::Record item;
    double packs = 0;
};

// Matches lines to items by name or barcode as receiveLine does, but against the stock of today,
// and counts free packs too because they were received with the paid ones.
QList<Received> receivedLines(const AccountingDB &db, const js::Value &pid, const js::Record &purchase)
{
    QList<Received> out;
    const js::Value items = purchase.value("items"_L1);
    if (!items.isArray())
        return out;
    for (const js::Value &v : items.toArray()) {
        if (!v.isMap())
            continue;
        const js::Record l = v.toMap();
        const double received = js::pf(l.value("qty"_L1)) + js::pf(l.value("giftQty"_L1));
        if (!(received > 0))
            continue;
        const std::optional<js::Record> item =
            db.findStockByNameOrBarcode(pid, lineText(l, "name"_L1), lineText(l, "barcode"_L1));
        if (item)
            out.append({*item, received});
    }
    return out;
}

// Goods of the purchase that have left the shelf since (sold, written off,
// sent away): deleting it would take out packs that are not there, leaving
// the stock and the inventory account below what the shelf holds.
std::optional<QString> goodsGoneRefusal(const QList<Received> &lines)
{
    // Lines of one item take out their sum.
    QList<Received> byItem;
    // Each line carries the same on-hand figure for a shared item, so checking lines singly would
    // miss a shortage. Lines of 6 and 5 packs each pass against 8 on hand, but their sum of 11
    // does not.
    for (const Received &l : lines) {
        auto same = [&l](const Received &r) { return r.item.value("id"_L1) == l.item.value("id"_L1); };
        if (const auto it = std::find_if(byItem.begin(), byItem.end(), same); it != byItem.end())
            it->packs += l.packs;
        else
            byItem.append(l);
    }
    QStringList missing;
    for (const Received &r : byItem) {
        const double onHand = js::pf(r.item.value("qty"_L1));
        if (onHand < r.packs)
            missing.append(u"\""_s + js::escStr(r.item.value("name"_L1)) + u"\" (الوارد "_s +
                           acc::jsNumStr(r.packs) + u"، المتوفر "_s + acc::jsNumStr(onHand) + u")"_s);
    }
    if (missing.isEmpty())
        return std::nullopt;
    return PurchasesBook::purchaseGoodsGoneMessage() + u" "_s + missing.join(u"، "_s);
}

} // namespace

// Lists each purchase once, the return's own first and then those of its lines in order. It is
// also the key function of the index, so a purchase left out here would not find this return
// through returnedOf.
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

// The part of a return that counts against one purchase. When the return names this purchase and
// no line points to another, its whole total counts; otherwise the matching line totals are
// summed. A return of 90 on A with lines of 50 from A and 40 from B gives 50 for A and 40 for B.
double takenBackOf(const js::Record &ret, const QString &purchaseId)
{
    const js::Value own = ret.value("purchaseId"_L1);
    const js::Value items = ret.value("items"_L1);
    double part = 0;
    bool alone = given(own) && js::jsStr(own) == purchaseId;
    if (items.isArray()) {
        for (const js::Value &l : items.toArray()) {
            if (!l.isMap())
                continue;
            const js::Value lineOwn = l.toMap().value("purchaseId"_L1);
            // A line without a purchase of its own belongs to the one named on the return.
            const js::Value from = given(lineOwn) ? lineOwn : own;
            if (given(from) && js::jsStr(from) == purchaseId)
                part += js::pf(l.toMap().value("lineTotal"_L1));
            else
                alone = false;
        }
    }
    return round2(alone ? js::pf(ret.value("totalAmount"_L1)) : part);
}

// Sums over all returns of the pharmacy that name the purchase. The index is keyed by purchase id
// alone, hence the pharmacy check on each hit.
double returnedOf(const AccountingDB &db, const js::Value &pharmacyId, const js::Value &purchaseId)
{
    const QString id = js::jsStr(purchaseId);
    double sum = 0;
    for (const js::Value &v : db.accLookup(AccountingDB::kPurchaseReturns(), returnsByPurchaseIndex(), id)) {
        const js::Record ret = v.toMap();
        if (ret.value("pharmacyId"_L1) == pharmacyId)
            sum += takenBackOf(ret, id);
    }
    return round2(sum);
}

void definePurchaseIndexes(StoreCore &db)
{
    // The field list names the two fields purchaseIdsOfReturn reads; keep both in step if that
    // function starts reading another.
    db.accDefineIndex(AccountingDB::kPurchaseReturns(), returnsByPurchaseIndex(), purchaseIdsOfReturn,
                      {"purchaseId"_L1, "items"_L1});
}

QString PurchasesBook::purchaseGoodsGoneMessage()
{
    return u"لا يمكن حذف فاتورة الشراء: لم تعد كل بضاعتها في المخزون (بيع منها أو صُرف)، وحذفها يُخرج من المخزون ما ليس فيه —"_s;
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
    // Filled in before the entry is built, because purchaseEntry copies the date into the posting.
    if (!given(purchase.value("date"_L1)))
        purchase.insert("date"_L1, iso());
    // A rate of 0 or none on the document takes the pharmacy's current one, and the result is
    // stored with the purchase so that later rate changes do not alter it.
    double rate = js::pf(purchase.value("exchangeRate"_L1));
    if (rate == 0)
        rate = self().getCurrentRate(pid);
    purchase.insert("exchangeRate"_L1, jn(rate));
    const Value peg = purchase.value("pegToUSD"_L1);
    // Pegged unless the field is explicitly the boolean false; an absent value or one of another
    // type counts as true.
    purchase.insert("pegToUSD"_L1, !(peg.isBool() && !peg.toBool()));

    const std::optional<Record> entry = purchaseEntry(purchase);
    if (const auto refusal = entryRefusal(entry))
        return OpResult<Record>::refused(*refusal);

    // The first write. The refusal above has to come before it, or a refused purchase would stay
    // in the list without a posting.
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

// Gives the entry a purchase would post without writing it, built by the same function as the real
// posting; the list is empty when the total is not above 0.
QList<js::Record> purchaseEntriesOf(const js::Record &purchase)
{
    const std::optional<js::Record> entry = purchaseEntry(purchase);
    return entry ? QList<js::Record>{*entry} : QList<js::Record>();
}

QString PurchasesBook::purchaseGoneMessage()
{
    return u"لم تعد فاتورة الشراء موجودة — ربما حُذفت من جهاز آخر"_s;
}

QString PurchasesBook::belowReturnsMessage(double returned)
{
    return u"الإجمالي لا يمكن أن يقل عمّا رُدّ للمورّد في مرتجعات هذه الفاتورة ("_s +
           format::money(jn(returned)) + u")"_s;
}

// Merges the patch over the stored purchase, key by key, and rebuilds the posting from the result.
// Only the record and its journal entry are written here; no quantity or cost in stock is moved.
OpResult<AccountingDB::Record> PurchasesBook::updatePurchase(const Value &id, const Record &patch)
{
    Operation op(self());
    const std::optional<Record> old = findById(kPurchases(), id);
    if (!old)
        return OpResult<Record>::refused(purchaseGoneMessage());
    // Taken before the merge, since the existing entry is filed under the reference of the
    // purchase as it was.
    const QString oldRef = AccountingDB::refOf(*old);
    Record next = *old;
    for (auto it = patch.cbegin(); it != patch.cend(); ++it)
        next.insert(it.key(), it.value());
    next = cloneRecord(next);

    // The supplier has taken goods back against this invoice; a total
    // lowered below them would leave him owing the pharmacy.
    const double total = round2(js::pf(next.value("totalAmount"_L1)));
    // The bound is tested only when the total goes down. With 60 returned on a purchase of 100,
    // lowering it to 60 is accepted and to 50 refused.
    if (total < round2(js::pf(old->value("totalAmount"_L1)))) {
        const double returned = returnedOf(self(), next.value("pharmacyId"_L1), id);
        if (total < returned)
            return OpResult<Record>::refused(belowReturnsMessage(returned));
    }

    const std::optional<Record> entry = purchaseEntry(next);
    if (const auto refusal = entryRefusal(entry))
        return OpResult<Record>::refused(*refusal);
    accReplace(kPurchases(), next);
    // Stays empty when the new total is not above 0, so the old posting is then replaced by none.
    QList<Record> entries;
    if (entry)
        entries.append(*entry);
    self().replaceJournalByRef(next.value("pharmacyId"_L1), oldRef, {purchaseType()}, entries);
    return OpResult<Record>::ok(next);
}

// An id that is not found counts as done, so deleting a purchase twice succeeds. Both refusals
// come before the first removal, which leaves the books untouched when either applies.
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

    // Collected once and used twice, so the packs checked against the shelf are exactly those
    // taken out below.
    const QList<Received> received = receivedLines(self(), pid, purchase);
    if (const auto refusal = goodsGoneRefusal(received))
        return OpResult<>::refused(*refusal);

    accRemove(kPurchases(), id);
    self().reverseJournalByRef(pid, AccountingDB::refOf(purchase), purchaseType());

    const QString reason = u"حذف فاتورة شراء #"_s + AccountingDB::short4(purchase);
    for (const Received &r : received)
        self().adjustQty(r.item.value("id"_L1), -r.packs, reason);
    return OpResult<>::ok();
}

} // namespace vamlor::acc
