#pragma once

#include "acc/accounting_db.h"
#include "acc/lookup_warmup.h"
#include "acc/party_statement.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vamlor::acc {

// The running accounts the pharmacy keeps with its customers (receivables)
// and its suppliers (payables). Both are computed the same way from five
// sources — invoices with their paid part, returns, payments with their
// exchange-difference entries, and vouchers — and differ only in labels, in
// the ledger account and in which side raises the balance. One implementation
// serves both, so that a rule fixed for one cannot drift from the other.
//
// A ledger reads each collection of the pharmacy once when it is built and
// keeps the records of the parties asked for, grouped by party, so that a
// statement or an allocation never walks the books again per row.
class PartyLedger
{
public:
    enum class Side { Customers, Suppliers };

    using Value = js::Value;
    using Record = js::Record;
    using List = js::List;

    // What a ledger of one customer reads of his sales and payments: the
    // whole records, or only what the rows of his statement and balance
    // need, read off their stored bytes (a sale's lines only counted). A
    // ledger of rows gives no open invoices.
    enum class Reads { Whole, Rows };

    // The records of one party (partyId) or of every party (none).
    PartyLedger(const AccountingDB &db, Side side, const Value &pharmacyId,
                const std::optional<Value> &partyId = std::nullopt, Reads reads = Reads::Whole);

    // Statement rows oldest first with the running balance (see the store's
    // customerStatement / supplierStatement).
    List statement(const Value &partyId) const;
    // The same rows, their records made when asked for.
    PartyStatement statementOf(const Value &partyId) const;
    // The party's documents (sales or purchases) as this ledger read them,
    // stored order: of a ledger of rows, only the fields its rows read.
    List documents(const Value &partyId) const;
    // The last row's balance, 0 without rows.
    double balance(const Value &partyId) const;
    // The parties (ids as text) that have records in this ledger.
    QStringList parties() const { return buckets_.keys(); }
    // Invoices left open after the party's credits settled the oldest first.
    QList<AccountingDB::OpenInvoice> openInvoices(const Value &partyId) const;

    // The types a statement row of the side can carry (its column's texts),
    // each once.
    static QStringList rowTypes(Side side);

    // Exchange difference of paying `amount` against the party's open
    // invoices; 0 without a current rate or a party.
    static double fxDiffForParty(AccountingDB &db, Side side, const Value &pharmacyId, const Value &partyId,
                                 double amount);
    // Completes, stores and posts a payment to the party (see the store's
    // addCustomerPayment / addSupplierPayment).
    static Record recordPayment(AccountingDB &db, Side side, Record payment);

    // Vouchers booked to the party's ledger account (receipts to receivables
    // for customers, payments from payables for suppliers); party ids compared
    // as text.
    static List voucherPayments(const AccountingDB &db, Side side, const Value &pharmacyId, const Value &partyId);
    // The pharmacy's sales of one customer (ids compared as text), in stored
    // order, found through the lookup by customer.
    static List customerSales(const AccountingDB &db, const Value &pharmacyId, const Value &customerId);
    // The same, each sale holding only these of its fields (read off its
    // stored bytes, the rest never decoded).
    static List customerSales(const AccountingDB &db, const Value &pharmacyId, const Value &customerId,
                              const QList<QLatin1StringView> &fields);
    // The lookups a customer's account is read through: his documents by
    // the text of his id, the journal's entries by reference.
    static QList<LookupName> lookups();
    // The lookups customerBalances reads through: the journal's entries by
    // reference (a customer's own documents are not looked up).
    static QList<LookupName> balancesLookups();

    // Every customer's balance at once: id text -> what balance() gives for
    // that id, for each party a ledger of the whole pharmacy would list.
    // Each collection is walked once and no statement row is made. `eachSale`
    // sees, in stored order, every sale of the pharmacy whose customerId is
    // neither null nor missing, with the id's text: its id, pharmacyId,
    // customerId, date, totalAmount and paidAmount (read off its stored
    // bytes, the rest of the sale never decoded).
    using SaleVisit = std::function<void(const QString &party, const Record &sale)>;
    static QHash<QString, double> customerBalances(const AccountingDB &db, const Value &pharmacyId,
                                                   const SaleVisit &eachSale = {});

    // customerBalances in steps, so that a page reading a large pharmacy's
    // books leaves the event loop free between them. The sales are read
    // from the list as it was when the walk began, the other collections
    // when the walk comes to them: a change committed meanwhile must be
    // followed by the caller. The walk ends with the balances
    // customerBalances gives for the books it read.
    class CustomerBalancesWalk
    {
    public:
        CustomerBalancesWalk(const AccountingDB &db, const Value &pharmacyId, SaleVisit eachSale = {});
        ~CustomerBalancesWalk();
        CustomerBalancesWalk(const CustomerBalancesWalk &) = delete;
        CustomerBalancesWalk &operator=(const CustomerBalancesWalk &) = delete;

        // Walks on until the deadline has passed, a slice at least; whether
        // the walk is done.
        bool stepUntil(const QDeadlineTimer &deadline);
        bool isDone() const;
        // Once done: id text -> balance.
        QHash<QString, double> takeBalances();

    private:
        struct State;
        std::unique_ptr<State> d_;
    };

private:
    // One statement row before it is made a record (the rows of a balance
    // are never made).
    struct Line
    {
        Value date;
        QString type;
        const char *kind;
        Value id;
        Value ref;
        double up;   // raises the balance
        double down; // lowers it
        Value note;
        int items; // a sale's line count, its note; -1 for other rows
    };
    std::vector<Line> lines(const Value &partyId) const;
    // Positions of the rows oldest first (stable; unreadable dates stay).
    static QList<qsizetype> dateOrder(const std::vector<Line> &rows);

    struct Bucket
    {
        List documents;
        List returns;
        List payments;
        List vouchers;
    };

    const Bucket *bucketOf(const Value &partyId) const;
    // The pharmacy's entries of the type filed under ref, newest date first.
    List entriesFor(const Value &ref, const QString &type) const;
    double returnToLedger(const Record &ret) const;

    const AccountingDB &db_;
    Side side_;
    Value pharmacyId_;
    // party id as text -> its records in stored order (each still compared
    // as the rules say when read).
    QHash<QString, Bucket> buckets_;
    // ref as text -> the pharmacy's return and exchange-difference entries
    // filed under it, in stored order.
    QHash<QString, List> entriesByRef_;
};

} // namespace vamlor::acc
