#pragma once

// Preparations (formulas, batches, presets) and the neighbour exchange.

#include "acc/store_core.h"

namespace vamlor::acc {

class PreparationsBook : public virtual StoreCore
{
public:
    // One pharmacy's records (pharmacyId compared as stored), stored order.
    List getNeighbors(const Value &pharmacyId) const;
    List getFormulas(const Value &pharmacyId) const;
    // The pharmacy's formula (recipe) with this id, none otherwise.
    std::optional<Record> getFormula(const Value &pharmacyId, const Value &id) const;
    // Stamps a new id, `active` (false only when given as false), `ingredients`
    // ([] when absent) and `createdAt` (kept when truthy), stores a copy and
    // returns the completed map. Nothing is validated here.
    Record addFormula(Record formula);
    // Writes the patch's keys over the first formula with this id (any
    // pharmacy); an unknown id changes nothing.
    void updateFormula(const Value &id, const Record &patch);
    // Removes every formula with this id; its batches stay.
    void deleteFormula(const Value &id);
    // What a batch of `multiplier` times the formula costs, in plain doubles;
    // none for a formula the pharmacy does not have. overrides may hold
    // laborCost, overheadPct and markupPct (absent or null: the formula's).
    // A line is sufficient only while the lines so far that draw on the same
    // stock item fit in it together.
    std::optional<Record> previewBatchCost(const Value &pharmacyId, const Value &formulaId, const Value &multiplier,
                                           const Record &overrides) const;
    // Consumes the raw materials, puts the product into stock as one pack of
    // the whole batch and returns the stored batch. Every refusal comes
    // before anything is written.
    OpResult<Record> produceBatch(const Value &pharmacyId, const Value &formulaId, const Record &options);
    List getBatches(const Value &pharmacyId) const;
    // {formulaCount, batchCountMonth, costMonth, topFormula} (local month).
    Record preparationStats(const Value &pharmacyId) const;

    // Adds the built-in basic formulas the pharmacy does not have by name,
    // creating their missing raw materials (3 packs each, no movement):
    // {addedFormulas, addedMaterials, skipped (names, preset order)}.
    Record importBasicFormulaPresets(const Value &pharmacyId);

    // Neighbour pharmacies: cards, and items lent to them as a debt that they
    // settle with items or cash (journal on the neighbours' account).
    // Stamps id and createdAt (kept when truthy); returns the completed map.
    Record addNeighbor(Record neighbor);
    // Writes the patch's keys over the pharmacy's own card with this id; a
    // card of another pharmacy, or none, is left alone (false). The patch
    // cannot move the card: its id and pharmacyId keys are ignored.
    bool updateNeighbor(const Value &pharmacyId, const Value &id, const Record &patch);
    // Newest first (stable); all of the pharmacy's when neighborId is falsy.
    List getNeighborTransactions(const Value &pharmacyId, const Value &neighborId) const;
    // What the neighbour still owes: sends minus returns and cash.
    double neighborBalance(const Value &pharmacyId, const Value &neighborId) const;
    // Per item name sent: {name, sentQty, returnedQty, remainingQty}.
    List neighborItemTally(const Value &pharmacyId, const Value &neighborId) const;
    // Each gives the stored transaction, or is refused with nothing written
    // (no line left to send or return, an amount not above 0 or not finite).
    // lines: {stockId, qty, unitValue}. Lines of one item share what it has
    // available. A line that does not fit (no such item, a quantity not above
    // 0 or beyond what is left, a value that is no finite number) is not
    // sent: the result names it by its place in lines, so a partial send is
    // never taken for a whole one.
    struct NeighborSend
    {
        Record txn;
        QList<qsizetype> skipped;
    };
    OpResult<NeighborSend> sendToNeighbor(const Value &pharmacyId, const Value &neighborId, const List &lines);
    // lines: {name, qty, unitValue, optional stockId}; an item that is not
    // found by id or name is created.
    OpResult<Record> returnFromNeighbor(const Value &pharmacyId, const Value &neighborId, const List &lines);
    OpResult<Record> settleNeighborCash(const Value &pharmacyId, const Value &neighborId, const Value &notes,
                                        const Value &amount);
};

// The store, seen through this face.
PreparationsBook &preparationsBook();

} // namespace vamlor::acc
