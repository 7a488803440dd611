/*
 * Holds the one table that describes the store's collections and answers the questions asked about
 * it by storage key. The table is built on the first call; two ordered lists and a hash index are
 * each derived from it once, on first use, and kept for the life of the process. Key queries go
 * through the index to a row and read its entity, cap or packed flag, with a plain default for an
 * unknown key. The key functions at the end repeat the table's key texts as literals, so both
 * places must change together.
 */
#include "acc/acc_collections.h"

#include <QHash>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

// Rows fill CollectionDef by position: name, key, entity, map flag, cap, packed flag, numeric
// fields. So false, 2000, false on STOCK_MOVEMENTS reads as a list, capped at 2000 records, not
// packed; a false and a 0 that trade places still compile. An empty third value, as on CUSTOMERS,
// marks a collection not synchronised by delta.
const QList<CollectionDef> &collectionTable()
{
    // Caps cut only the local view of logs that grow with every sale; the
    // journal stays whole because the balances are computed from it. What
    // grows with every sale (the journal, the sales and purchases, their
    // returns and the payments) is held packed.
    // clang-format off: a row per collection reads as a table.
    static const QList<CollectionDef> table = {
        {"STOCK"_L1, "zr_acc_stock"_L1, "stock"_L1, false, 0, false,
         {"qty"_L1, "reservedQty"_L1, "looseQty"_L1, "unitsPerPack"_L1, "unitCostPrice"_L1, "unitSalePrice"_L1,
          "loosePriceOverride"_L1, "reorderLevel"_L1, "maxLevel"_L1}},
        {"SALES"_L1, "zr_acc_sales"_L1, "sales"_L1, false, 0, true,
         {"totalAmount"_L1, "paidAmount"_L1, "taxTotal"_L1, "exchangeRate"_L1, "discount"_L1, "items[].qty"_L1,
          "items[].unitPrice"_L1, "items[].price"_L1, "items[].unitCost"_L1, "items[].discount"_L1,
          "items[].lineTotal"_L1, "items[].vatAmount"_L1}},
        {"PURCHASES"_L1, "zr_acc_purchases"_L1, "purchases"_L1, false, 0, true,
         {"totalAmount"_L1, "paidAmount"_L1, "exchangeRate"_L1, "discount"_L1, "items[].qty"_L1,
          "items[].giftQty"_L1, "items[].unitCost"_L1, "items[].unitSale"_L1, "items[].lineTotal"_L1}},
        {"EXPENSES"_L1, "zr_acc_expenses"_L1, "expenses"_L1, false, 0, false,
         {"amount"_L1, "exchangeRate"_L1, "amountSYP"_L1}},
        {"SUPPLIERS"_L1, "zr_acc_suppliers"_L1, "suppliers"_L1, false, 0, false,
         {}},
        {"CUSTOMERS"_L1, "zr_acc_customers"_L1, {}, false, 0, false,
         {"loyaltyPoints"_L1}},
        {"CUSTOMER_PAYMENTS"_L1, "zr_acc_customer_payments"_L1, "customer_payments"_L1, false, 0, true,
         {"amount"_L1, "exchangeRate"_L1, "amountSYP"_L1}},
        {"SALES_RETURNS"_L1, "zr_acc_sales_returns"_L1, "sales_returns"_L1, false, 0, true,
         {"totalAmount"_L1, "paidAmount"_L1, "items[].qty"_L1, "items[].unitPrice"_L1, "items[].price"_L1,
          "items[].unitCost"_L1, "items[].lineTotal"_L1}},
        {"PURCHASE_RETURNS"_L1, "zr_acc_purchase_returns"_L1, "purchase_returns"_L1, false, 0, true,
         {"totalAmount"_L1, "paidAmount"_L1, "items[].qty"_L1, "items[].unitCost"_L1, "items[].lineTotal"_L1}},
        {"STOCK_MOVEMENTS"_L1, "zr_acc_stock_movements"_L1, "stock_movements"_L1, false, 2000, false,
         {"qty"_L1}},
        {"STOCK_COUNTS"_L1, "zr_acc_stock_counts"_L1, "stock_counts"_L1, false, 0, false,
         {"scanned[].qty"_L1}},
        {"TILL_SESSIONS"_L1, "zr_acc_till_sessions"_L1, "till_sessions"_L1, false, 0, false,
         {"openingBalance"_L1, "currentBalance"_L1, "actualBalance"_L1, "diff"_L1, "movements[].amount"_L1}},
        {"USERS"_L1, "zr_acc_users"_L1, "users"_L1, false, 0, false,
         {}},
        {"SETTINGS"_L1, "zr_acc_settings"_L1, {}, true, 0, false,
         {}},
        {"ACTIVITY_LOG"_L1, "zr_acc_activity_log"_L1, "activity_log"_L1, false, 1000, false,
         {}},
        {"CATEGORIES"_L1, "zr_acc_categories"_L1, "categories"_L1, false, 0, false,
         {}},
        {"BRANCHES"_L1, "zr_acc_branches"_L1, "branches"_L1, false, 0, false,
         {}},
        {"COUNTERS"_L1, "zr_acc_counters"_L1, {}, true, 0, false,
         {}},
        {"SUPPLIER_PAYMENTS"_L1, "zr_acc_supplier_payments"_L1, "supplier_payments"_L1, false, 0, true,
         {"amount"_L1, "exchangeRate"_L1, "amountSYP"_L1}},
        {"JOURNAL"_L1, "zr_acc_journal"_L1, "journal"_L1, false, 0, true,
         {"lines[].debit"_L1, "lines[].credit"_L1}},
        {"EXCHANGE_RATES"_L1, "zr_acc_exchange_rates"_L1, "exchange_rates"_L1, false, 5000, false,
         {"rate"_L1, "usdRate"_L1}},
        {"RECEIPT_VOUCHERS"_L1, "zr_acc_receipt_vouchers"_L1, "receipt_vouchers"_L1, false, 0, false,
         {"amount"_L1, "exchangeRate"_L1, "amountSYP"_L1}},
        {"PAYMENT_VOUCHERS"_L1, "zr_acc_payment_vouchers"_L1, "payment_vouchers"_L1, false, 0, false,
         {"amount"_L1, "exchangeRate"_L1, "amountSYP"_L1}},
        {"NEIGHBORS"_L1, "zr_acc_neighbors"_L1, "neighbors"_L1, false, 0, false,
         {}},
        {"NEIGHBOR_TRANSACTIONS"_L1, "zr_acc_neighbor_transactions"_L1, "neighbor_transactions"_L1, false, 0, false,
         {"totalValue"_L1, "items[].qty"_L1, "items[].unitValue"_L1}},
        {"PREP_FORMULAS"_L1, "zr_acc_prep_formulas"_L1, "prep_formulas"_L1, false, 0, false,
         {"yieldQty"_L1, "shelfLifeDays"_L1, "laborCost"_L1, "overheadPct"_L1, "suggestedMarkupPct"_L1,
          "ingredients[].qtyPerBatch"_L1}},
        {"PREP_BATCHES"_L1, "zr_acc_prep_batches"_L1, "prep_batches"_L1, false, 0, false,
         {"multiplier"_L1, "producedQty"_L1, "ingredientsCost"_L1, "laborCost"_L1, "overheadCost"_L1, "totalCost"_L1,
          "unitCost"_L1, "salePrice"_L1, "ingredientsUsed[].qtyUsed"_L1, "ingredientsUsed[].lineCost"_L1}},
        {"REFILL_REMINDERS"_L1, "zr_acc_refill_reminders"_L1, "refill_reminders"_L1, false, 0, false,
         {"durationDays"_L1}},
    };
    // clang-format on
    return table;
}

const QList<std::pair<QString, QString>> &collectionKeys()
{
    // The lambda runs once, on the first call, and the language makes a second thread wait until
    // the list is complete. Later calls hand out the same list without copying the texts again.
    static const QList<std::pair<QString, QString>> keys = [] {
        QList<std::pair<QString, QString>> out;
        for (const CollectionDef &c : collectionTable())
            out.append({QString(c.name), QString(c.key)});
        return out;
    }();
    return keys;
}

const QList<std::pair<QString, QString>> &accEntities()
{
    static const QList<std::pair<QString, QString>> entities = [] {
        QList<std::pair<QString, QString>> out;
        // CUSTOMERS, SETTINGS and COUNTERS have an empty entity and drop out here, so 28 rows give
        // 25 pairs. The pair starts with the storage key, not the name as in collectionKeys:
        // zr_acc_sales with sales.
        for (const CollectionDef &c : collectionTable())
            if (!c.entity.isEmpty())
                out.append({QString(c.key), QString(c.entity)});
        return out;
    }();
    return entities;
}

namespace {
// Points at the table's own rows, not at copies. The pointers stay valid because the table is a
// const static that is never appended to; a list that grew could move its rows and leave them
// dangling. Keys must be unique, since insert replaces an earlier entry and only the later row
// would be found.
const QHash<QString, const CollectionDef *> &byKey()
{
    static const QHash<QString, const CollectionDef *> index = [] {
        QHash<QString, const CollectionDef *> out;
        for (const CollectionDef &c : collectionTable())
            out.insert(QString(c.key), &c);
        return out;
    }();
    return index;
}
} // namespace

// Matches the exact storage key: zr_acc_sales finds the SALES row, while the name SALES finds
// nothing. The row stays owned by the table.
const CollectionDef *collectionOfKey(const QString &key)
{
    return byKey().value(key, nullptr);
}

std::optional<QString> deltaEntityOf(const QString &key)
{
    const CollectionDef *c = collectionOfKey(key);
    // Two cases end here and look the same to the caller: a key without a row, and a row without
    // an entity, such as zr_acc_customers.
    if (!c || c->entity.isEmpty())
        return std::nullopt;
    return QString(c->entity);
}

// An unknown key gives 0, which also means uncapped, so a misspelt key keeps all records rather
// than trimming them: zr_acc_activity_log gives 1000, zr_acc_journal gives 0.
int capOf(const QString &key)
{
    const CollectionDef *c = collectionOfKey(key);
    return c ? c->cap : 0;
}

bool isPackedKey(const QString &key)
{
    const CollectionDef *c = collectionOfKey(key);
    // The null test has to come first; it makes an unknown key count as not packed.
    return c && c->packed;
}

// The text must equal the table's key letter by letter, and the compiler does not check this: a
// key that differs finds no row, and so has no entity, no cap and no packing.
QString CollectionKeys::kStock()
{
    return u"zr_acc_stock"_s;
}
QString CollectionKeys::kSales()
{
    return u"zr_acc_sales"_s;
}
QString CollectionKeys::kPurchases()
{
    return u"zr_acc_purchases"_s;
}
QString CollectionKeys::kExpenses()
{
    return u"zr_acc_expenses"_s;
}
QString CollectionKeys::kSuppliers()
{
    return u"zr_acc_suppliers"_s;
}
QString CollectionKeys::kCustomers()
{
    return u"zr_acc_customers"_s;
}
QString CollectionKeys::kCustomerPayments()
{
    return u"zr_acc_customer_payments"_s;
}
QString CollectionKeys::kSalesReturns()
{
    return u"zr_acc_sales_returns"_s;
}
QString CollectionKeys::kPurchaseReturns()
{
    return u"zr_acc_purchase_returns"_s;
}
// Function names may be shorter than the key they return, so search for the key text to find the
// table row.
QString CollectionKeys::kMovements()
{
    return u"zr_acc_stock_movements"_s;
}
QString CollectionKeys::kStockCounts()
{
    return u"zr_acc_stock_counts"_s;
}
QString CollectionKeys::kTill()
{
    return u"zr_acc_till_sessions"_s;
}
QString CollectionKeys::kUsers()
{
    return u"zr_acc_users"_s;
}
// One of the two map rows, with kCounters: its value is a single record, which the persistence
// takes through mapWritten, not listWritten.
QString CollectionKeys::kSettings()
{
    return u"zr_acc_settings"_s;
}
QString CollectionKeys::kActivity()
{
    return u"zr_acc_activity_log"_s;
}
QString CollectionKeys::kCategories()
{
    return u"zr_acc_categories"_s;
}
QString CollectionKeys::kBranches()
{
    return u"zr_acc_branches"_s;
}
QString CollectionKeys::kCounters()
{
    return u"zr_acc_counters"_s;
}
QString CollectionKeys::kSupplierPayments()
{
    return u"zr_acc_supplier_payments"_s;
}
QString CollectionKeys::kJournal()
{
    return u"zr_acc_journal"_s;
}
// Capped at 5000 records over all pharmacies together, not 5000 for each.
QString CollectionKeys::kRates()
{
    return u"zr_acc_exchange_rates"_s;
}
QString CollectionKeys::kReceiptVouchers()
{
    return u"zr_acc_receipt_vouchers"_s;
}
QString CollectionKeys::kPaymentVouchers()
{
    return u"zr_acc_payment_vouchers"_s;
}
QString CollectionKeys::kNeighbors()
{
    return u"zr_acc_neighbors"_s;
}
QString CollectionKeys::kNeighborTx()
{
    return u"zr_acc_neighbor_transactions"_s;
}
QString CollectionKeys::kFormulas()
{
    return u"zr_acc_prep_formulas"_s;
}
QString CollectionKeys::kBatches()
{
    return u"zr_acc_prep_batches"_s;
}
QString CollectionKeys::kRefill()
{
    return u"zr_acc_refill_reminders"_s;
}

} // namespace vamlor::acc
