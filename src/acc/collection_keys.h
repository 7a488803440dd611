#pragma once

#include <QString>

namespace vamlor::acc {

// The storage keys of the collections by name, for change notices and store
// calls; defined beside the collection table (acc_collections.cpp). The store
// answers to the same names (AccountingDB::kSales()), so a page names a
// collection without including the store.
struct CollectionKeys
{
    static QString kStock();
    static QString kSales();
    static QString kPurchases();
    static QString kExpenses();
    static QString kSuppliers();
    static QString kCustomers();
    static QString kCustomerPayments();
    static QString kSalesReturns();
    static QString kPurchaseReturns();
    static QString kMovements();
    static QString kStockCounts();
    static QString kTill();
    static QString kUsers();
    static QString kSettings();
    static QString kActivity();
    static QString kCategories();
    static QString kBranches();
    static QString kCounters();
    static QString kSupplierPayments();
    static QString kJournal();
    static QString kRates();
    static QString kReceiptVouchers();
    static QString kPaymentVouchers();
    static QString kNeighbors();
    static QString kNeighborTx();
    static QString kFormulas();
    static QString kBatches();
    static QString kRefill();
};

} // namespace vamlor::acc
