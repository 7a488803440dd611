#pragma once

namespace vamlor::acc {

class StoreCore;

// The lookups each area of the books keeps beside its collections, defined
// on the store when it is made. A definition costs nothing: a lookup is built
// from the rows on its first use.
void defineBooksIndexes(StoreCore &store);

// Each area's own, beside the rules its keys follow.
void defineStockIndexes(StoreCore &store);
void defineStockActivityIndexes(StoreCore &store);
void defineStockSearchIndexes(StoreCore &store);
void defineJournalIndexes(StoreCore &store);
void definePurchaseIndexes(StoreCore &store);
void definePartyIndexes(StoreCore &store);
void defineSalesDayIndexes(StoreCore &store);
void defineSalesTicketIndexes(StoreCore &store);

} // namespace vamlor::acc
