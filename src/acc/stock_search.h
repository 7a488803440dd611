#pragma once

#include "acc/lookup_warmup.h"
#include "core/js/value.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::acc {

class StoreCore;

// The one matching rule of every stock search (counter, invoice lines, stock
// pages): the query, trimmed and lower-cased, is contained in the item's
// lower-cased name, in one of its barcodes (`barcode`, then the entries of
// `barcodes`) or in its loose barcode. Plain containment: no word or prefix
// rule, no folding of Arabic letters, an exact barcode ranks like a partial
// one.
bool stockMatchesQuery(const js::Record &item, const QString &query);

// Stock lookups that run on every keystroke. They go through indexes kept
// with the stock collection, so their cost follows the number of hits, not
// the size of the books.
class StockSearch
{
public:
    explicit StockSearch(const StoreCore &db);

    // The first `limit` of the pharmacy's stock items (pharmacyId compared as
    // stored), in stored order, that match the query by stockMatchesQuery.
    js::List firstMatches(const js::Value &pharmacyId, const QString &query, int limit) const;

    // A scanned or typed code: the first of the pharmacy's items, in stored
    // order, one of whose barcodes (trimmed) is the code, or whose loose
    // barcode is exactly the code.
    std::optional<js::Record> byCode(const js::Value &pharmacyId, const QString &code) const;

    // Whether the pharmacy stocks a catalogue material already: an item
    // linked to its id, an item sharing one of its barcodes (trimmed), or an
    // item of the same name (normalizeMaterialName).
    bool stocksMaterial(const js::Value &pharmacyId, const js::Record &material) const;

    // The pharmacy's item for a catalogue material: the first linked to its
    // id, else the first one of whose barcodes is one of the material's.
    std::optional<js::Record> itemForMaterial(const js::Value &pharmacyId, const js::Record &material) const;

    // Builds the indexes that keystrokes and scans go through, which are
    // otherwise built on their first use: the counter builds them while it
    // opens, so that its first key and its first scan wait for nothing. The
    // records are taken in a short step and the indexes made on the thread
    // pool, then handed to the store; one the store built meanwhile, or one
    // whose stock changed meanwhile, is left to its first use.
    static QCoro::Task<> warm(StoreCore &db);
    // Those indexes.
    static QList<LookupName> lookups();
    // Whether those indexes are built (nothing is left for a first key).
    static bool isWarm(const StoreCore &db);

private:
    const StoreCore &db_;
};

} // namespace vamlor::acc
