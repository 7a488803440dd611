#pragma once

// Stock items, their quantities and movements, the item ledger, expiry,
// reorder, stock counts and write-offs.

#include "acc/lookup_warmup.h"
#include "acc/store_core.h"

namespace vamlor::acc {

// How a stock count is applied (StockBook::recordStockCount).
// `countedAgainst`: the book quantity the count was compared with; what
// moved since (a sale after the count) is kept, so the item ends at its
// quantity now plus the difference found. None: the count becomes the
// quantity. `loose`: the count is of loose units (looseQty, at loose cost)
// instead of packs.
struct CountBasis
{
    std::optional<double> countedAgainst;
    bool loose = false;
};

class StockBook : public virtual StoreCore
{
    friend class StoreCore; // the operation keeps and puts back what it holds

public:
    // One pharmacy's records (pharmacyId compared as stored), stored order.
    List getStock(const Value &pharmacyId) const;
    // Item lookups by id search every pharmacy's items; lookups
    // by name and barcode only the given pharmacy's.
    // The stored item with its new id; refused (nameRequiredMessage) for an
    // item without a name.
    OpResult<Record> addStockItem(Record item);
    static QString nameRequiredMessage();
    void updateStockItem(const Value &id, const Record &patch, const QString &reason = {});
    void deleteStockItem(const Value &id);
    void adjustQty(const Value &stockId, double delta, const QString &reason = {}, bool allowNegative = false);
    // Refused, with nothing written, for an unknown item or (deducting) too
    // few loose units even after opening every pack.
    OpResult<> deductLooseUnits(const Value &pharmacyId, const Value &stockId, const QString &reason,
                                const Value &units);
    OpResult<> restockLooseUnits(const Value &pharmacyId, const Value &stockId, const QString &reason,
                                 const Value &qty);
    void logMovement(const Value &pharmacyId, Record movement);
    static double availableQty(const Record &item);
    static double unitsPerPack(const Record &item);
    static double looseCost(const Record &item);
    static double loosePrice(const Record &item);
    static double looseAvailableUnits(const Record &item);
    std::optional<Record> findStockByNameOrBarcode(const Value &pharmacyId, const QString &name,
                                                   const QString &barcode) const;
    std::optional<Record> findStockByLooseBarcode(const Value &pharmacyId, const QString &code) const;
    std::optional<Record> stockBarcodeConflict(const Value &pharmacyId, const Value &barcode, const Value &barcodes,
                                               const Value &exceptId) const;
    static QStringList barcodesOf(const Record &item);

    // The pharmacy's stock movements, newest first.
    List getMovements(const Value &pharmacyId) const;
    // {item, opening, events, totalIn, totalOut, closing, current} of one of
    // the pharmacy's items over {from, to}; none for an id the pharmacy lacks.
    std::optional<Record> itemLedger(const Value &pharmacyId, const Value &stockId, const Value &range = {}) const;

    // Whole local calendar days from the local date of nowMs to the date the
    // value names (a plain yyyy-MM-dd rolls over: 2025-02-30 is 2 March);
    // none when it names no date.
    static std::optional<qint64> calendarDaysUntil(const Value &value, qint64 nowMs);
    // None for a value that is not truthy; else the days from today.
    static std::optional<qint64> daysToExpiry(const Value &value);
    static bool isExpired(const Value &value);
    // {label, cls[, days]}.
    static Record expiryStatus(const Value &value);
    // The four expiry windows {key, label, short, from, to, cls, ico, emoji}.
    static const List &expiryBuckets();
    static std::optional<Record> expiryBucketOf(const Value &value);
    static double expiryRiskValue(const Record &item);
    // Items expiring within `days` (expired ones included); 0 means 90.
    List expiringItems(const Value &pharmacyId, double days = 90) const;
    List lowStockItems(const Value &pharmacyId) const;
    double stockValue(const Value &pharmacyId) const;
    // Ids (texts) of the pharmacy's items that hold stock or appear in a
    // document line or movement; may name items that no longer exist.
    QStringList stockActivityIds(const Value &pharmacyId) const;
    // The same rule as a set of the pharmacy's existing items only, through
    // lookups kept with the documents and the movement log: its cost follows
    // the number of items, not the number of document lines.
    QSet<QString> activeStockIds(const Value &pharmacyId) const;
    // The same rule for one of the pharmacy's items (a few lookups).
    bool isStockActive(const Value &pharmacyId, const Record &item) const;
    // The stored stock (as accReadAll gives it) with, by place, whether each
    // record is one of the pharmacy's active items (activeStockIds): a page
    // over the whole stock reads the records in place, without looking ids
    // up. Kept with that set until the books change.
    struct StockActivity
    {
        List stock;
        std::vector<bool> active;
    };
    StockActivity stockActivity(const Value &pharmacyId) const;
    // The lookups stockActivity reads through, for building them ahead.
    static QList<LookupName> activityLookups();
    // The kept answer of activeStockIds while the books have not changed
    // since, none otherwise.
    std::optional<QSet<QString>> keptActiveStockIds(const Value &pharmacyId) const;
    // The pharmacy's documents of a document collection (sales, purchases and
    // their returns) with a line naming the item by its id, or a line
    // without an id naming it by name or barcode, in stored order, through
    // the same lookups; none while those cannot be used (the caller then
    // reads the whole collection).
    std::optional<List> documentsNamingStock(const QString &key, const Value &pharmacyId, const Record &item) const;

    // Items that run out within 10 days at the pace of the last 30 days'
    // sales: {item, avgDaily (text), daysLeft, suggestedQty}, soonest first.
    List reorderSuggestions(const Value &pharmacyId) const;
    // The same from sales already read: any list that holds the pharmacy's
    // sales of the window (older ones are left out here), so that a page
    // that reads those sales for itself does not have them read twice.
    List reorderSuggestionsAmong(const Value &pharmacyId, const List &sales) const;
    // Where that window begins: 30 calendar days before now.
    static qint64 reorderWindowStartMs(qint64 nowMs);
    // Items at or below their minimum (or flagged) filled up to their
    // maximum: {item, available, min, max, orderQty, estCost}, most urgent first.
    List reorderPlan(const Value &pharmacyId) const;
    // The same local wall-clock time `days` calendar days later (epoch ms in
    // and out); a time a clock change skips moves forward by the gap.
    static qint64 addDaysLocal(qint64 timeMs, qint64 days);

    // Inserts (new id, status "draft" by default, createdAt) or merges into
    // the stored count; stamps pharmacyId and updatedAt. Returns the stored record.
    Record saveStockCount(const Value &pharmacyId, const Record &count);
    // Latest saved first (stable).
    List getStockCounts(const Value &pharmacyId) const;
    std::optional<Record> getStockCount(const Value &pharmacyId, const Value &id) const;
    void deleteStockCount(const Value &id);
    // Sets the item's packs (or loose units) from the count (below 0 counts
    // as 0, and so does the result), logs and posts the difference at cost.
    // {bookQty, actualQty, diff}, in the counted unit; none when the pharmacy
    // has no such item. No note means "جرد بالباركود".
    std::optional<Record> recordStockCount(const Value &pharmacyId, const Value &stockId, const Value &actualQty,
                                           const std::optional<QString> &note = std::nullopt,
                                           const CountBasis &basis = {});
    // Takes packs (clamped to the packs held) and loose units (clamped to the
    // loose units held) out of stock at cost: {qty, looseQty, amount} taken;
    // refused for an item the pharmacy lacks or nothing to take.
    OpResult<Record> writeOffStock(const Value &pharmacyId, const Value &stockId, const Value &qty,
                         const QString &reason = {}, const Value &looseUnits = Value(0));

protected:
    // The last activeStockIds answer and the books it was computed from.
    struct ActivityCache
    {
        quint64 generation = 0;
        QString pharmacy;
        StockActivity places;
        std::optional<QSet<QString>> ids; // made from places when first asked for
    };
    mutable std::optional<ActivityCache> activityCache_;
};

// The store, seen through this face.
StockBook &stockBook();

} // namespace vamlor::acc
