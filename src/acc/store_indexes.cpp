/*
 * Passes one store through the definitions of each area in turn, so that its maker needs a single
 * call.
 */
#include "acc/store_indexes.h"

namespace vamlor::acc {

void defineBooksIndexes(StoreCore &store)
{
    defineStockIndexes(store);
    defineStockActivityIndexes(store);
    defineStockSearchIndexes(store);
    defineJournalIndexes(store);
    definePurchaseIndexes(store);
    definePartyIndexes(store);
    defineSalesDayIndexes(store);
    defineSalesTicketIndexes(store);
}

} // namespace vamlor::acc
