#pragma once

// Customers (with loyalty) and suppliers, their payments, statements and
// open invoices.

#include "acc/party_statement.h"
#include "acc/store_core.h"

#include <QCoro/QCoroTask>

namespace vamlor::acc {

class PartiesBook : public virtual StoreCore
{
public:
    // One pharmacy's records (pharmacyId compared as stored), stored order.
    List getSuppliers(const Value &pharmacyId) const;
    List getCustomers(const Value &pharmacyId) const;
    // The customer's payments; his id compared as an id (sameId: 5 and "5").
    List getCustomerPayments(const Value &pharmacyId, const Value &customerId) const;
    List getSupplierPayments(const Value &pharmacyId, const Value &supplierId) const;
    // Customers live on the server: creation waits for its answer (refused,
    // "يلزم تسجيل الدخول لإضافة عميل", without a session; the server's
    // refusal (ApiException) and a creation left queued (QueuedException)
    // reach the caller as exceptions, and nothing is stored). Updates and
    // deletions change the local copy at once and tell the server in the
    // background.
    QCoro::Task<OpResult<Record>> addCustomer(Record customer);
    void updateCustomer(const Value &id, const Record &patch);
    void deleteCustomer(const Value &id);

    // Statements are computed on every call, never stored: rows {date, type,
    // kind, id, ref, debit, credit, note, balance}, oldest first (stable),
    // balance rounded half up to 2 decimals after each row. Customers: debit
    // raises what the customer owes.
    List customerStatement(const Value &pharmacyId, const Value &customerId) const;
    double customerBalance(const Value &pharmacyId, const Value &customerId) const;
    // The balance when above 0, else 0.
    double customerDebt(const Value &pharmacyId, const Value &customerId) const;
    // The pharmacy's customers (stored order) whose debt is above 0.
    List overdueCustomers(const Value &pharmacyId) const;
    // The pharmacy's sales of the customer, stored order. Ids are compared
    // as text: the counter keeps a customer's id as text.
    List getCustomerSales(const Value &pharmacyId, const Value &customerId) const;
    // The same, each sale holding only these of its fields: read off its
    // stored bytes, the rest of it never decoded.
    List getCustomerSales(const Value &pharmacyId, const Value &customerId,
                          const QList<QLatin1StringView> &fields) const;
    // Receipt vouchers booked to receivables for the customer (id as text).
    List getCustomerVoucherPayments(const Value &pharmacyId, const Value &customerId) const;
    // The part of a sales return credited to receivables, read from its posted
    // entry among `entries` (the pharmacy's journal), else from its sale.
    double salesReturnToAR(const Value &pharmacyId, const Record &ret, const List &entries) const;

    // An invoice still open after the payments, vouchers and returns of its
    // account settled the oldest invoices first.
    struct OpenInvoice
    {
        double outstanding = 0; // SYP
        Record document;        // the sale or purchase
    };
    QList<OpenInvoice> customerOpenInvoices(const Value &pharmacyId, const Value &customerId) const;
    // Completes id ("pay"), date and exchangeRate, stores the payment and
    // posts it (with the exchange difference on dollar-pegged invoices) when
    // its amount is above 0. Returns the completed map.
    Record addCustomerPayment(Record payment);
    // Exchange difference in SYP realised by paying `amount` against the open
    // invoices; positive is a gain for the pharmacy.
    double customerFxDiffOnSettlement(const Value &pharmacyId, const Value &customerId, double amount);
    // Documents are maps {pegToUSD, exchangeRate, totalAmount, paidAmount};
    // positive when the dollar rose since they were made.
    double fxDiffOnSettlement(const Value &pharmacyId, const List &documents, const Value &amount);

    // Loyalty points: earning never fails (0 when nothing is earned);
    // redeeming is refused for an unknown customer or points beyond the
    // balance, and only lowers the balance. Given the sale
    // the points are earned on, the sale keeps them (loyaltyPointsEarned),
    // so that its returns can take them back.
    qint64 earnLoyaltyPoints(const Value &pharmacyId, const Value &customerId, double amount,
                             const Value &saleId = Value());
    // The points a sales return takes back from its customer, brought in
    // line with its refund (see accounting_db_loyalty.cpp); the return
    // records them (loyaltyPointsTaken). Called by addSalesReturn and
    // updateSalesReturn before the return is stored.
    void followReturnPoints(Record &ret);
    // {points, value}.
    OpResult<Record> redeemLoyaltyPoints(const Value &pharmacyId, const Value &customerId, const Value &points);

    // Suppliers: rating {3, 3, 3} unless given; id "sup".
    Record addSupplier(Record supplier);
    void updateSupplier(const Value &id, const Record &patch);
    void deleteSupplier(const Value &id);
    // Payment vouchers booked to payables for the supplier (id as text).
    List getSupplierVoucherPayments(const Value &pharmacyId, const Value &supplierId) const;
    // Rows {date, type, ref, debit, credit, note, balance}; credit raises
    // what the pharmacy owes the supplier.
    List supplierStatement(const Value &pharmacyId, const Value &supplierId) const;
    // The same rows as figures, with each row's document id.
    PartyStatement supplierStatementOf(const Value &pharmacyId, const Value &supplierId) const;
    double supplierBalance(const Value &pharmacyId, const Value &supplierId) const;
    double supplierOwedAmount(const Value &pharmacyId, const Value &supplierId) const;
    double supplierTotalPurchases(const Value &pharmacyId, const Value &supplierId) const;
    QList<OpenInvoice> supplierOpenInvoices(const Value &pharmacyId, const Value &supplierId) const;
    // Positive is a loss (the dollar rose since the purchases).
    double supplierFxDiffOnSettlement(const Value &pharmacyId, const Value &supplierId, double amount);
    // Completes id ("spay"), date and exchangeRate, stores the payment and
    // posts it (CASH, with the exchange difference) when its amount is above 0.
    Record addSupplierPayment(Record payment);
};

// The store, seen through this face.
PartiesBook &partiesBook();

} // namespace vamlor::acc
