#pragma once

#include "acc/party_ledger.h"
#include "core/js/value.h"
#include "models/customers/stat_tile.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace vamlor::acc {
class AccountingDB;
class PartiesBook;
struct BooksChange;
}

namespace vamlor::models {

class DocumentOwners;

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

// What the customer pages need of one pharmacy's books, per customer id
// text: his sales figures and his debt. Customer ids are matched as text
// (sameId), so a sale made at the counter, which keeps the id as text, counts
// for a customer whose stored id is a number.
//
// Every customer's debt is read in one walk over each collection (see
// PartyLedger::customerBalances), still too slow for every keystroke at
// 100,000 sales. So the figures are read once and then kept: a committed
// change of the books names the documents it wrote, and only their
// customers are read again (through the store's lookups by customer), see
// CustomerFigures.
class CustomerBooks
{
public:
    CustomerBooks(const acc::AccountingDB &db, const js::Value &pharmacyId);
    // Begins a reading in steps (readUntil): at 100,000 sales the whole
    // reading is too long for one gap of the event loop. Such figures are
    // not copied before they are read.
    struct InSteps
    {
    };
    CustomerBooks(const acc::AccountingDB &db, const js::Value &pharmacyId, InSteps);
    // Whether the books are small enough for the figures (or one customer's
    // account) to be read on the interface thread without a pause felt;
    // larger ones are read on the thread pool over a copy of the books.
    static bool quickToRead(const acc::PartiesBook &books);
    // A copy shares the table of document owners: only the copy the kept
    // figures go on with follows changes.
    CustomerBooks(const CustomerBooks &) = default;

    // Reads on until the deadline has passed (a slice at least); whether
    // the figures are read. The sales are read as they were when the
    // reading began: changes committed meanwhile are to be followed after.
    bool readUntil(const QDeadlineTimer &deadline);
    bool isRead() const { return !walk_; }

    CustomerRow rowOf(const js::Record &customer) const;
    QList<CustomerRow> rowsOf(const js::List &customers) const;
    // The customers' rows without figures (as rowOf gives a customer
    // without sales), while the figures are read.
    static QList<CustomerRow> bareRowsOf(const js::List &customers);

    // The customers (id texts) whose figures a committed change may have
    // moved; none when the change cannot be followed document by document
    // (the figures must then be read again). Keeps track of which customer
    // each document belongs to.
    std::optional<QSet<QString>> affectedBy(const acc::AccountingDB &db, const acc::BooksChange &change);
    // Whether the change wrote any collection the figures are read from.
    static bool concerns(const acc::BooksChange &change);
    // Reads the figures of these customers again.
    void refresh(const acc::AccountingDB &db, const QSet<QString> &customers);
    // Fills the table of which customer each document belongs to, from the
    // collections as they were read; affectedBy does it when not done yet.
    void completeOwners() const;
    // A part of it, until the deadline; whether the table is complete.
    bool completeOwnersUntil(const QDeadlineTimer &deadline) const;
    bool ownersComplete() const;

    // Sizes of the collections the figures were read from, to tell a
    // change that was never announced (a reload of the books).
    QList<qsizetype> signature(const acc::AccountingDB &db) const;
    QList<qsizetype> readAt;

private:
    struct Figures
    {
        js::Value lastDate;
        js::Value oldestUnpaidDate;
        int count = 0;
        double total = 0;
        double debt = 0;
    };
    static void addSale(Figures &f, const js::Record &sale);

    js::Value pharmacyId_;
    QHash<QString, Figures> byId_;
    std::shared_ptr<DocumentOwners> owners_;
    std::shared_ptr<acc::PartyLedger::CustomerBalancesWalk> walk_; // while read in steps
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
    // Whether a committed change wrote what the customer pages show: the
    // customers, the documents and postings their figures are read from,
    // the activity log or the settings.
    static bool concerns(const acc::BooksChange &change);
    // "/app/customer-profile?id=<id>", the id query-encoded.
    static QString profileLocation(const js::Value &customerId);
};

} // namespace vamlor::models
