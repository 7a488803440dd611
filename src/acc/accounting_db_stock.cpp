/*
 * Keeps a pharmacy's stock: items are added, patched and removed, their pack and loose quantities
 * change, and they are found again by name or barcode. The lookups read named indexes over the
 * stock collection, so defineStockIndexes has to register those before a lookup runs. A change
 * works on a copy of the stored record and takes effect only when that copy is written back inside
 * an Operation. Quantity changes then log a movement built from the updated copy. New items go to
 * the front of the collection, and the lookups use that order to choose between several matches.
 */
#include "acc/accounting_db.h"
#include "acc/store_indexes.h"
#include "acc/record_helpers.h"

#include "acc/stock_keys.h"
#include "acc/stock_name_lookups.h"
#include "acc/views/stock_item_view.h"
#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

// Price history keeps the 50 most recent changes.
constexpr qsizetype kPriceHistoryKept = 50;

const QString &barcodeIndex()
{
    static const QString name = u"barcode"_s;
    return name;
}

// Barcodes without surrounding blanks, for the item card's duplicate check.
const QString &trimmedBarcodeIndex()
{
    static const QString name = u"barcodeTrimmed"_s;
    return name;
}

const QString &looseBarcodeIndex()
{
    static const QString name = u"looseBarcode"_s;
    return name;
}

const QString &nameIndex()
{
    static const QString name = u"name"_s;
    return name;
}

// A scanned barcode matches only a stored text that is exactly the same: a
// number stored as a barcode never equals the scanned text.
QStringList exactBarcodesOf(const js::Record &item)
{
    QStringList out;
    const js::Value main = item.value("barcode"_L1);
    if (main.isString())
        out.append(main.toString());
    // Entries that are not text are skipped one by one, so a list holding "111", 222 and "333" is
    // indexed under "111" and "333" only.
    const js::Value more = item.value("barcodes"_L1);
    if (more.isArray())
        for (const js::Value &b : more.toArray())
            if (b.isString())
                out.append(b.toString());
    return out;
}

// Starts from the item view's full barcode list, so what counts as a barcode is decided there.
// Blank codes give no key, and codes that differ only in outer blanks share one: " 123" and "123"
// are indexed once as "123".
QStringList trimmedBarcodesOf(const js::Record &item)
{
    QStringList out;
    for (const QString &b : AccountingDB::barcodesOf(item)) {
        const QString t = js::jsTrim(b);
        if (!t.isEmpty() && !out.contains(t))
            out.append(t);
    }
    return out;
}

// The key is folded with nameKey, exactly as findStockByLooseBarcode folds the scanned code.
// Change one side alone and stored codes are no longer found.
QStringList looseBarcodeKeyOf(const js::Record &item)
{
    return {stock::nameKey(js::escStr(item.value("looseBarcode"_L1)))};
}

// Folds the name the same way findStockByNameOrBarcode folds the name it is asked for; the two
// have to change together.
QStringList nameKeyOf(const js::Record &item)
{
    return {stock::nameKey(js::escStr(item.value("name"_L1)))};
}

} // namespace

// Ties each index name to the function that makes an item's keys. The lookups below use the same
// name functions, so an index left out here has nothing behind it when they ask.
void defineStockIndexes(StoreCore &db)
{
    const QString key = AccountingDB::kStock();
    db.accDefineIndex(key, barcodeIndex(), &exactBarcodesOf);
    db.accDefineIndex(key, trimmedBarcodeIndex(), &trimmedBarcodesOf);
    db.accDefineIndex(key, looseBarcodeIndex(), &looseBarcodeKeyOf);
    db.accDefineIndex(key, nameIndex(), &nameKeyOf);
}

// Lists the same two indexes that findStockByNameOrBarcode reads, each paired with the stock
// collection.
QList<LookupName> stockNameLookups()
{
    return {{AccountingDB::kStock(), barcodeIndex()}, {AccountingDB::kStock(), nameIndex()}};
}

namespace {

// Index keys carry no pharmacy, so a hit may belong to another one; lookups pass their hits
// through this test before using them.
bool samePharmacy(const js::Record &item, const js::Value &pharmacyId)
{
    return item.value("pharmacyId"_L1) == pharmacyId;
}

// The id test settles different items without comparing whole records. Two records with one id but
// different contents still count as different.
bool sameRecord(const js::Record &a, const js::Record &b)
{
    return a.value("id"_L1) == b.value("id"_L1) && a == b;
}

// The candidate that stands first in the collection. Each candidate is the
// first hit of its own lookup; only when they differ is the collection walked
// to learn which comes first.
std::optional<js::Record> firstStored(const AccountingDB &db, const QList<js::Record> &candidates)
{
    if (candidates.isEmpty())
        return std::nullopt;
    bool allSame = true;
    for (const js::Record &c : candidates)
        allSame = allSame && sameRecord(c, candidates.first());
    if (allSame)
        return candidates.first();
    // The outer loop follows the collection, so stored position decides and not the order of the
    // candidates: with a barcode hit in fifth place and a name hit in second, the name hit is
    // returned.
    for (const js::Value &v : db.accReadAll(AccountingDB::kStock())) {
        const js::Record r = v.toMap();
        for (const js::Record &c : candidates)
            if (sameRecord(r, c))
                return c;
    }
    // Reached when no candidate is met in the collection as read; the caller's first candidate
    // then stands.
    return candidates.first();
}

QString notFoundMessage()
{
    return u"الصنف غير موجود"_s;
}

} // namespace

// ---- derived quantities ----------------------------------------------------------

// The item arithmetic is the stock item view's; these stay for the store's
// own callers.
double StockBook::availableQty(const Record &item)
{
    return StockItemView(item).availableQty();
}

double StockBook::unitsPerPack(const Record &item)
{
    return StockItemView(item).unitsPerPack();
}

double StockBook::looseCost(const Record &item)
{
    return StockItemView(item).looseCost();
}

double StockBook::loosePrice(const Record &item)
{
    return StockItemView(item).loosePrice();
}

double StockBook::looseAvailableUnits(const Record &item)
{
    return StockItemView(item).looseAvailableUnits();
}

// The trimmed barcode index is built from this list, so a change to what it returns also changes
// which duplicates stockBarcodeConflict can find.
QStringList StockBook::barcodesOf(const Record &item)
{
    return StockItemView(item).allBarcodes();
}

// ---- items ------------------------------------------------------------------------

QString StockBook::nameRequiredMessage()
{
    return u"لا يمكن حفظ صنف بلا اسم"_s;
}

OpResult<AccountingDB::Record> StockBook::addStockItem(Record item)
{
    Operation op(self());
    // An item is found, sold, counted and printed by its name: a nameless
    // one (a catalogue reply without a material) could not be told apart
    // anywhere.
    const Value name = item.value("name"_L1);
    // Both tests are needed: the first catches a name that was not given, the second one made of
    // blanks only, such as "   ".
    if (!given(name) || js::jsTrim(js::jsStr(name)).isEmpty())
        return OpResult<Record>::refused(nameRequiredMessage());
    // Replaces any id the caller passed in; the returned record carries the new one.
    item.insert("id"_L1, newIdRand3(u"st"_s));
    // Newest first: findStockByNameOrBarcode counts on this order to prefer the newer of two
    // matching items.
    accPrepend(kStock(), item);
    return OpResult<Record>::ok(item);
}

// Merges the patch into the stored item key by key, and adds a price history entry when the sale
// or cost price really changes. An unknown id ends the call without a change or a message.
void StockBook::updateStockItem(const Value &id, const Record &patch, const QString &reason)
{
    Operation op(self());
    const std::optional<Record> found = findById(kStock(), id);
    if (!found)
        return;
    Record item = *found;

    // Prices are compared after rounding, so a difference that round2 removes makes no history
    // entry. A key that is absent or null in the patch is not a price change, though the merge
    // below still stores a null.
    auto changedPrice = [&](QLatin1StringView key) {
        const Value next = patch.value(key);
        if (next.isUndefined() || next.isNull())
            return false;
        return round2(js::pf(next)) != round2(js::pf(item.value(key)));
    };
    const bool saleChanged = changedPrice("unitSalePrice"_L1);
    const bool costChanged = changedPrice("unitCostPrice"_L1);

    // The history goes into a copy of the patch, where it replaces any priceHistory the caller
    // sent along once a price has changed.
    Record changes = patch;
    if (saleChanged || costChanged) {
        const Value old = item.value("priceHistory"_L1);
        List history = old.isArray() ? old.toArray() : List();
        // Makes room before the append: a history of 50 loses its oldest entry and ends at 50
        // again, and one of 53 loses four.
        while (history.size() > kPriceHistoryKept - 1)
            history.removeFirst();
        const double saleFrom = round2(js::pf(item.value("unitSalePrice"_L1)));
        Record entry;
        entry.insert("date"_L1, iso());
        entry.insert("from"_L1, jn(saleFrom));
        // A change of cost alone still records the sale price, with both ends equal: sale 12 and
        // cost 8 to 9 give from 12, to 12, costFrom 8, costTo 9.
        entry.insert("to"_L1, jn(saleChanged ? round2(js::pf(patch.value("unitSalePrice"_L1))) : saleFrom));
        if (costChanged) {
            entry.insert("costFrom"_L1, jn(round2(js::pf(item.value("unitCostPrice"_L1)))));
            entry.insert("costTo"_L1, jn(round2(js::pf(patch.value("unitCostPrice"_L1)))));
        }
        if (!reason.isEmpty())
            entry.insert("reason"_L1, reason);
        history.append(entry);
        changes.insert("priceHistory"_L1, history);
        // Reuses the entry's date, since a second call to iso() could give a later time than the
        // history shows.
        changes.insert("priceUpdatedAt"_L1, entry.value("date"_L1));
    }
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // A key patched to the absent marker is dropped, as a stored copy
        // drops it anyway.
        if (it.value().isUndefined())
            item.remove(it.key());
        else
            item.insert(it.key(), it.value());
    }
    accReplace(kStock(), item);
}

// Removes the item record alone; no movement is logged for the quantity it still had.
void StockBook::deleteStockItem(const Value &id)
{
    Operation op(self());
    accRemove(kStock(), id);
}

// ---- quantities ---------------------------------------------------------------------

void StockBook::adjustQty(const Value &stockId, double delta, const QString &reason, bool allowNegative)
{
    // The operation spans the item and its movement, so the new quantity and its log entry belong
    // to one change.
    Operation op(self());
    const std::optional<Record> found = findById(kStock(), stockId);
    if (!found)
        return;
    Record item = *found;
    const double before = js::pf(item.value("qty"_L1));
    double after = before + delta;
    const bool floored = !allowNegative && after <= 0;
    if (floored)
        after = 0;
    item.insert("qty"_L1, jn(after));
    accReplace(kStock(), item);

    // The log tells what happened to the shelf: when the floor at 0 took
    // less than was asked (or lifted a negative count), the applied change is
    // what was written, not the request.
    const double applied = floored ? after - before : delta;
    // With 3 in stock and a delta of -5, the floor gives 0 and the log says 3 out. With -2 and a
    // delta of 1, it gives 0 and the log says 2 in. When nothing was applied, as with 0 in stock
    // and -5 asked, the request's sign chooses the direction and the logged quantity is 0.
    const bool in = applied != 0 ? applied > 0 : delta >= 0;
    const QString why = !reason.isEmpty() ? reason : delta >= 0 ? u"إضافة مخزون"_s : u"خصم مخزون"_s;
    logMovement(item.value("pharmacyId"_L1),
                movement(item, in ? u"in"_s : u"out"_s, std::fabs(applied), why));
}

// Takes single units out of an item, opening packs when the loose ones run short. It either covers
// the whole need or refuses and leaves the stored item as it was.
OpResult<> StockBook::deductLooseUnits(const Value &pharmacyId, const Value &stockId, const QString &reason,
                                       const Value &units)
{
    Operation op(self());
    const std::optional<Record> found = findById(kStock(), stockId);
    if (!found)
        return OpResult<>::refused(notFoundMessage());
    Record item = *found;
    double loose = js::pf(item.value("looseQty"_L1));
    double packs = js::pf(item.value("qty"_L1));
    const double need = js::pf(units);
    const double per = unitsPerPack(item);
    // Packs are opened one at a time, only as many as the units need.
    while (loose < need && packs > 0) {
        // With 2 loose units, 3 packs of 10 and a need of 15, two packs are opened: loose goes to
        // 12, then 22, and 1 pack and 7 loose units remain. The pack count falls on each turn, so
        // the loop ends even if a pack adds no units.
        packs -= 1;
        loose += per;
    }
    // Packs opened so far exist only in the local numbers, so refusing here needs no undoing.
    if (loose < need)
        return OpResult<>::refused(u"الكمية الفردية (فرط) المتوفرة غير كافية"_s);
    item.insert("qty"_L1, jn(packs));
    item.insert("looseQty"_L1, jn(loose - need));
    accReplace(kStock(), item);
    logMovement(pharmacyId,
                looseMovement(item, u"out"_s, need, !reason.isEmpty() ? reason : u"بيع فرط (وحدات فردية)"_s));
    return OpResult<>::ok();
}

// Returned units go to the loose count and are not gathered into packs again: returning 15 units
// to an item with 1 pack and 7 loose ones leaves 1 pack and 22 loose.
OpResult<> StockBook::restockLooseUnits(const Value &pharmacyId, const Value &stockId, const QString &reason,
                                        const Value &qty)
{
    Operation op(self());
    const std::optional<Record> found = findById(kStock(), stockId);
    if (!found)
        return OpResult<>::refused(notFoundMessage());
    Record item = *found;
    const double units = js::pf(qty);
    item.insert("looseQty"_L1, jn(js::pf(item.value("looseQty"_L1)) + units));
    accReplace(kStock(), item);
    logMovement(pharmacyId, looseMovement(item, u"in"_s, units, !reason.isEmpty() ? reason : u"مرتجع بيع فرط"_s));
    return OpResult<>::ok();
}

// Stamps id, pharmacy and date over whatever the movement already held, then puts it first in the
// log. Works by itself or inside a caller's operation, as the quantity methods use it.
void StockBook::logMovement(const Value &pharmacyId, Record movement)
{
    Operation op(self());
    movement.insert("id"_L1, newIdRand3(u"mv"_s));
    movement.insert("pharmacyId"_L1, pharmacyId);
    movement.insert("date"_L1, iso());
    accPrepend(kMovements(), movement);
}

// ---- lookups ---------------------------------------------------------------------------

std::optional<AccountingDB::Record> StockBook::findStockByNameOrBarcode(const Value &pharmacyId,
                                                                          const QString &name,
                                                                          const QString &barcode) const
{
    const AccountingDB &db = self();
    // Gives the first hit of one index that belongs to the pharmacy. firstStored expects this to
    // be the earliest such item in the collection, so the order of the hits matters.
    auto firstOf = [&](const QString &index, const QString &text) -> std::optional<Record> {
        for (const Value &v : db.accLookup(kStock(), index, text))
            if (samePharmacy(v.toMap(), pharmacyId))
                return v.toMap();
        return std::nullopt;
    };
    QList<Record> candidates;
    if (!barcode.isEmpty())
        if (const auto hit = firstOf(barcodeIndex(), barcode))
            candidates.append(*hit);
    if (!name.isEmpty())
        if (const auto hit = firstOf(nameIndex(), stock::nameKey(name)))
            candidates.append(*hit);
    // A barcode hit does not outrank a newer item of the same name.
    return firstStored(db, candidates);
}

std::optional<AccountingDB::Record> StockBook::findStockByLooseBarcode(const Value &pharmacyId,
                                                                         const QString &code) const
{
    const QString key = stock::nameKey(code);
    // Items are indexed here whether or not they have a loose barcode, so an empty code is turned
    // away before it can be looked up.
    if (key.isEmpty())
        return std::nullopt;
    for (const Value &v : self().accLookup(kStock(), looseBarcodeIndex(), key)) {
        const Record item = v.toMap();
        // An item with one unit per pack has nothing to sell loose; it is passed over and the
        // search goes on to the next hit.
        if (samePharmacy(item, pharmacyId) && unitsPerPack(item) > 1)
            return item;
    }
    return std::nullopt;
}

// Finds another item of the pharmacy that already uses one of the given barcodes, outer blanks
// ignored; when several do, the one stored first is returned.
std::optional<AccountingDB::Record> StockBook::stockBarcodeConflict(const Value &pharmacyId,
                                                                      const Value &barcode,
                                                                      const Value &barcodes,
                                                                      const Value &exceptId) const
{
    // Numbers become text here, so a barcode given as 123 is checked as "123".
    auto text = [](const Value &v) { return v.isUndefined() || v.isNull() ? QString() : js::jsStr(v); };
    QStringList wanted;
    auto want = [&](const Value &v) {
        const QString t = js::jsTrim(text(v));
        if (!t.isEmpty() && !wanted.contains(t))
            wanted.append(t);
    };
    want(barcode);
    if (barcodes.isArray())
        for (const Value &b : barcodes.toArray())
            want(b);
    if (wanted.isEmpty())
        return std::nullopt;

    const AccountingDB &db = self();
    QList<Record> candidates;
    for (const QString &code : wanted) {
        for (const Value &v : db.accLookup(kStock(), trimmedBarcodeIndex(), code)) {
            const Record item = v.toMap();
            // Leaves out the item being edited, which would otherwise conflict with its own
            // barcodes.
            if (samePharmacy(item, pharmacyId) && item.value("id"_L1) != exceptId) {
                candidates.append(item);
                // One hit per code is enough, because firstStored only has to compare the earliest
                // item of each.
                break;
            }
        }
    }
    return firstStored(db, candidates);
}

} // namespace vamlor::acc
