#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace vamlor::acc {
class AccountingDB;
}

// What the reports show of each customer and supplier, read for all of them
// in one pass over the books: an account read party by party walks the
// pharmacy's documents and journal once per party, which at thousands of
// customers with credit sales is most of a computation.
namespace vamlor::models::reports {

struct CustomerAccount
{
    QString name;
    // His account's balance as the ledger gives it.
    double balance = 0;
    // What he owes: the balance when above 0, else 0 (a balance that is not
    // finite counts as 0).
    double debt() const;
    // What each of his sales left unpaid (when above a cent), summed by the
    // sale's age in whole days: up to 30, up to 60, up to 90, older or
    // without a readable date.
    std::array<double, 4> openByAge{};
    // The same amounts summed in the order of his sales.
    double open = 0;
};

struct SupplierAccount
{
    QString name;
    // His account's balance as the ledger gives it.
    double balance = 0;
    // What the pharmacy owes him: the balance when above 0, else 0 (a
    // balance that is not finite counts as 0).
    double owed() const;
    // The totals of the pharmacy's purchases naming him (ids compared as stored).
    double purchases = 0;
};

struct PartyFigures
{
    QList<CustomerAccount> customers; // the pharmacy's customers in stored order
    QList<SupplierAccount> suppliers; // its suppliers in stored order

    // Customers whose balance is above 0, suppliers whose balance is above
    // a cent (an infinite balance counts: it is a fault to be looked at).
    int customersOwing() const;
    int suppliersOwed() const;
};

// The age bucket of an open invoice (0 to 3) by its whole days before now.
int agingBucket(const js::Value &date, qint64 nowMs);

PartyFigures readPartyFigures(const acc::AccountingDB &books, const js::Value &pharmacyId, qint64 nowMs);

struct OwingCounts;
// The overview alerts' counts from the figures the customer and supplier
// pages keep of the live books, which follow every committed change, as
// readPartyFigures counts them (interface thread). None while either is not
// kept; `read` then has them read (on the thread pool for large books).
std::optional<OwingCounts> keptOwingCounts(const js::Value &pharmacyId, bool read);

} // namespace vamlor::models::reports
