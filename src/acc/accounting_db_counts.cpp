/*
 * Keeps draft stock counts as records and turns a counted or written-off quantity into stock
 * changes, movements and journal entries. Saving or deleting a count touches just the count
 * records; stock moves when recordStockCount or writeOffStock is called for an item. Those two
 * follow one path: read the item, work out the quantity difference and its cost, build and check
 * the journal entry, then update the stock, log the movement and post the entry. Reading comes
 * first because both the difference and the cost depend on the quantities held before the update.
 */
#include "acc/accounting_db.h"
#include "acc/record_helpers.h"

#include "core/js/js_values.h"

#include <algorithm>
#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

// An inventory adjustment dated now and filed under the item: a surplus
// raises inventory, anything else lowers it.
js::Record adjustmentEntry(const js::Record &item, const QString &type, bool surplus, double amount,
                           const QString &description)
{
    const QString inventory = AccountingDB::acc("INVENTORY"_L1);
    const QString adjustments = AccountingDB::acc("INV_ADJ"_L1);
    js::List lines;
    // Both lines carry the same amount on opposite sides, so the entry balances. For a shortage
    // worth 7, adjustments takes 7 in the first amount column and inventory 7 in the second; a
    // surplus swaps the two accounts.
    lines.append(journalLine(surplus ? inventory : adjustments, amount, 0));
    lines.append(journalLine(surplus ? adjustments : inventory, 0, amount));
    return journalEntry(acc::iso(), item.value("id"_L1), type, description, lines);
}

} // namespace

// Updates the stored count when the id is found, otherwise adds a new one, and returns the record
// as saved.
AccountingDB::Record StockBook::saveStockCount(const Value &pharmacyId, const Record &count)
{
    Operation op(self());
    const QString now = iso();
    const Value id = count.value("id"_L1);
    if (given(id)) {
        if (const std::optional<Record> stored = findById(kStockCounts(), id)) {
            Record next = *stored;
            // Merges field by field, so stored fields absent from the incoming count survive. The
            // pharmacy and update time are set afterwards and therefore win over values in the
            // input.
            for (auto it = count.cbegin(); it != count.cend(); ++it)
                next.insert(it.key(), it.value());
            next.insert("pharmacyId"_L1, pharmacyId);
            next.insert("updatedAt"_L1, now);
            next = cloneRecord(next);
            accReplace(kStockCounts(), next);
            return next;
        }
    }
    // Also reached when an id was given but matched nothing: the new id then replaces the one
    // passed in.
    Record next = count;
    next.insert("id"_L1, newIdRand3(u"sc"_s));
    next.insert("pharmacyId"_L1, pharmacyId);
    const Value status = count.value("status"_L1);
    next.insert("status"_L1, given(status) ? status : Value(u"draft"_s));
    next.insert("createdAt"_L1, now);
    next.insert("updatedAt"_L1, now);
    next = cloneRecord(next);
    accPrepend(kStockCounts(), next);
    return next;
}

AccountingDB::List StockBook::getStockCounts(const Value &pharmacyId) const
{
    const QString updatedAt = u"updatedAt"_s;
    // Latest update first, so a count that is saved again moves ahead of older ones.
    return sorted(recordsOf(kStockCounts(), pharmacyId),
                  [&updatedAt](const Value &a, const Value &b) { return compareDateDesc(a, b, updatedAt); });
}

std::optional<AccountingDB::Record> StockBook::getStockCount(const Value &pharmacyId, const Value &id) const
{
    return pharmacyRecord(self(), kStockCounts(), pharmacyId, id);
}

void StockBook::deleteStockCount(const Value &id)
{
    Operation op(self());
    accRemove(kStockCounts(), id);
}

// Sets the pack or loose quantity to what was counted and books the difference at cost. An unknown
// item yields nullopt with nothing written.
std::optional<AccountingDB::Record> StockBook::recordStockCount(const Value &pharmacyId, const Value &stockId,
                                                                   const Value &actualQty,
                                                                   const std::optional<QString> &note,
                                                                   const CountBasis &basis)
{
    Operation op(self());
    const std::optional<Record> found = pharmacyRecord(self(), kStock(), pharmacyId, stockId);
    if (!found)
        return std::nullopt;
    const Record &item = *found;
    const QLatin1StringView key = basis.loose ? "looseQty"_L1 : "qty"_L1;
    const double book = js::pf(item.value(key));
    const double counted = std::max(0.0, js::pf(actualQty));
    // Counted against an earlier book: what was sold or received since the
    // count stays on top of the difference the count found.
    double actual = basis.countedAgainst ? book + counted - *basis.countedAgainst : counted;
    if (actual < 0)
        actual = 0;
    // Taken after the floor at zero, so the movement and amount match the quantity really stored.
    // With book 1, counted 2 and an earlier book of 5, actual goes from -2 to 0 and diff is -1.
    const double diff = actual - book;
    const double cost = basis.loose ? looseCost(item) : js::pf(item.value("unitCostPrice"_L1));
    const double amount = round2(std::fabs(diff) * cost);
    std::optional<Record> entry;
    // No difference, or a cost that rounds to zero, leaves no entry to post; the stock update and
    // the movement still go ahead.
    if (amount > 0) {
        entry = adjustmentEntry(item, u"stock_count"_s, diff > 0, amount,
                                u"تسوية جرد: "_s + js::escStr(item.value("name"_L1)));
        // Checked ahead of the first write, while the stock is still unchanged.
        AccountingDB::checkJournalLines(entry->value("lines"_L1));
    }

    Record patch;
    patch.insert(key, jn(actual));
    updateStockItem(stockId, patch);
    // A missing note and an empty one differ: the first gets the barcode count text, the second
    // the general difference text below.
    const QString noteText = note.value_or(u"جرد بالباركود"_s);
    const QString reason = (basis.loose ? u"تسوية جرد فرط ("_s : u"تسوية جرد ("_s) +
                           (noteText.isEmpty() ? u"فرق فعلي عن دفتري"_s : noteText) + u")"_s;
    // Movements carry a positive quantity, with the direction in the type. A count that agrees
    // with the book is logged as "in" with quantity 0.
    const QString type = diff >= 0 ? u"in"_s : u"out"_s;
    logMovement(pharmacyId, basis.loose ? looseMovement(item, type, std::fabs(diff), reason)
                                        : movement(item, type, std::fabs(diff), reason));
    if (entry)
        self().postJournalEntry(pharmacyId, *entry);

    Record result;
    result.insert("bookQty"_L1, jn(book));
    result.insert("actualQty"_L1, actualQty);
    result.insert("diff"_L1, jn(diff));
    return result;
}

// Removes packs and loose units in one operation, with a single journal entry for their combined
// cost but a separate movement for each kind.
OpResult<AccountingDB::Record> StockBook::writeOffStock(const Value &pharmacyId, const Value &stockId,
                                                        const Value &qty, const QString &reason,
                                                        const Value &looseUnits)
{
    Operation op(self());
    const std::optional<Record> found = pharmacyRecord(self(), kStock(), pharmacyId, stockId);
    if (!found)
        return OpResult<Record>::refused(u"الصنف غير موجود"_s);
    const Record &item = *found;
    // Packs and loose units are each taken from what is held of them: an
    // item that holds loose units only can be written off as well.
    const auto taken = [](const Value &asked, double held) {
        // Asking for more than is held takes what is held. The inner max keeps the upper bound
        // from falling below zero, which std::clamp requires, so a negative holding gives 0.
        return std::clamp(js::pf(asked), 0.0, std::max(0.0, held));
    };
    const double packs = js::pf(item.value("qty"_L1));
    const double loose = js::pf(item.value("looseQty"_L1));
    const double q = taken(qty, packs);
    const double u = taken(looseUnits, loose);
    // Refused only when neither kind can be taken; one of them being zero is fine.
    if (!(q > 0) && !(u > 0))
        return OpResult<Record>::refused(u"الكمية المطلوب إتلافها غير متاحة في المخزون"_s);
    const QString why = reason.isEmpty() ? u"إتلاف صنف منتهي الصلاحية"_s : reason;
    // Rounded once on the sum. With 3 packs at 10 and 2 loose units at 1.5, the amount is 33.
    const double amount = round2(q * js::pf(item.value("unitCostPrice"_L1)) + u * looseCost(item));
    std::optional<Record> entry;
    if (amount > 0) {
        entry = adjustmentEntry(item, u"stock_writeoff"_s, false, amount,
                                u"إتلاف: "_s + js::escStr(item.value("name"_L1)) + u" ("_s + why + u")"_s);
        AccountingDB::checkJournalLines(entry->value("lines"_L1));
    }

    Record patch;
    // A kind that is not taken stays out of the patch, so its stored quantity is not rewritten.
    if (q > 0)
        patch.insert("qty"_L1, jn(packs - q));
    if (u > 0)
        patch.insert("looseQty"_L1, jn(loose - u));
    updateStockItem(stockId, patch);
    if (q > 0)
        logMovement(pharmacyId, movement(item, u"out"_s, q, u"إتلاف — "_s + why));
    if (u > 0)
        logMovement(pharmacyId, looseMovement(item, u"out"_s, u, u"إتلاف — "_s + why));
    if (entry)
        self().postJournalEntry(pharmacyId, *entry);

    Record result;
    // Reports the quantities actually taken, which can be lower than those asked for.
    result.insert("qty"_L1, jn(q));
    result.insert("looseQty"_L1, jn(u));
    result.insert("amount"_L1, jn(amount));
    return OpResult<Record>::ok(result);
}

} // namespace vamlor::acc
