#pragma once

#include "core/js/value.h"
#include "models/customers/stat_tile.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace vamlor::acc {
class AccountingDB;
class PartyLedger;
}

namespace vamlor::models {

// One customer as the customers and debtors pages list him.
struct CustomerRow
{
    js::Record c;            // the customer record as stored
    double debt = 0;         // his statement balance, never below 0
    js::Value lastDate;      // date of his most recently recorded sale; undefined without sales
    js::Value oldestUnpaidDate; // date of his earliest recorded unpaid sale; undefined when none
    int salesCount = 0;
    double salesTotal = 0;   // sum of nb(totalAmount) over his sales
};

// What the customer pages need of one pharmacy's books, read in one pass:
// per customer id text, his sales figures and his debt. Customer ids are
// matched as text (sameId), so a sale made at the counter, which keeps the
// id as text, counts for a customer whose stored id is a number. Built once
// per change of the books instead of walking every sale per customer.
class CustomerBooks
{
public:
    CustomerBooks(const acc::AccountingDB &db, const js::Value &pharmacyId);

    CustomerRow rowOf(const js::Record &customer) const;
    QList<CustomerRow> rowsOf(const js::List &customers) const;

private:
    double debtOf(const js::Value &customerId) const;

    struct Figures
    {
        js::Value lastDate;
        js::Value oldestUnpaidDate;
        int count = 0;
        double total = 0;
        double debt = 0;
    };
    QHash<QString, Figures> byId_;
    std::shared_ptr<const acc::PartyLedger> ledger_;
};

class CustomerRows
{
public:
    CustomerRows() = delete;

    // The five tiles over the rows; customerCount is the caller's count.
    static QList<StatTile> stats(const QList<CustomerRow> &rows, qsizetype customerCount);
    // The rows of customers who owe money, largest debt first (stable), then
    // narrowed by the search text (lower-cased name or phone containing it).
    static QList<CustomerRow> debtors(const QList<CustomerRow> &rows, const QString &query);
    // Whether the customer's name or phone contains the lower-cased query
    // (the debtors and loyalty searches).
    static bool matchesNameOrPhone(const js::Record &customer, const QString &lowerQuery, bool lowerPhone);
    // "/app/customer-profile?id=<id>", the id query-encoded.
    static QString profileLocation(const js::Value &customerId);
};

} // namespace vamlor::models
