#pragma once

// Purchases and purchase returns.

#include "acc/store_core.h"

namespace vamlor::acc {

class PurchasesBook : public virtual StoreCore
{
public:
    // One pharmacy's records (pharmacyId compared as stored), stored order.
    List getPurchases(const Value &pharmacyId) const;
    List getPurchaseReturns(const Value &pharmacyId) const;
    // Completes id, date, exchangeRate and pegToUSD, stores the purchase,
    // brings every line into stock (matched by name or barcode, else a new
    // item; weighted-average pack cost) and posts it; the stored purchase.
    // Refused, with nothing stored, when its posting would not balance.
    OpResult<Record> addPurchase(Record purchase);
    // Merges the patch (header fields) and re-posts; stock is not touched.
    // Refused, with nothing changed, for an unknown id (purchaseGoneMessage),
    // for a total lowered below what its returns to the supplier took back
    // (belowReturnsMessage, naming that amount) and for a posting that would
    // not balance.
    OpResult<Record> updatePurchase(const Value &id, const Record &patch);
    static QString purchaseGoneMessage();
    static QString belowReturnsMessage(double returned);
    // Removes the purchase, its posting and its packs from stock; an unknown
    // id changes nothing. Refused while returns of it exist
    // (purchaseHasReturnsMessage), and while an item holds fewer packs than
    // the purchase brought in (purchaseGoodsGoneMessage, followed by the
    // items with what came in and what is on hand).
    OpResult<> deletePurchase(const Value &id);
    static QString purchaseHasReturnsMessage();
    static QString purchaseGoodsGoneMessage();
    // Dr INVENTORY / Cr CASH (paid) + AP (rest); none when the total is not above 0.
    std::optional<Record> postPurchaseEntry(const Value &pharmacyId, const Record &purchase);

    // Completes id and date, stores the return, takes its packs out of stock
    // and posts Dr AP (its purchase still owed) or CASH / Cr INVENTORY; the
    // stored return. Refused, with nothing written, when a purchase it names
    // is no longer in the books or its posting would not balance.
    OpResult<Record> addPurchaseReturn(Record ret);
    std::optional<Record> postPurchaseReturnEntry(const Value &pharmacyId, const Record &ret);
    // The return's supplier, else its purchase's; null when neither is known.
    Value purchaseReturnSupplierId(const Value &pharmacyId, const Record &ret) const;
    // The part of the return that reduced the payable, read from its posted
    // entry among `entries` (the pharmacy's journal), else from its purchase.
    double purchaseReturnToAP(const Value &pharmacyId, const Record &ret, const List &entries) const;
};

// The store, seen through this face.
PurchasesBook &purchasesBook();

} // namespace vamlor::acc
