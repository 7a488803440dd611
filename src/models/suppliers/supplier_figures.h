#pragma once

#include "acc/books_change.h"
#include "core/js/value.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <set>

namespace vamlor::acc {
class AccountingDB;
class PartyLedger;
class StoreCore;
}

namespace vamlor::models {

class DocumentOwners;

// What the suppliers page shows of one supplier.
struct SupplierFigure
{
    int purchases = 0; // his purchases (supplier ids compared as text)
    double total = 0;  // the sum of their totals
    double owed = 0;   // what the pharmacy owes him, never below 0
    bool operator==(const SupplierFigure &) const = default;
};

// The suppliers' figures of one pharmacy, read from the books once and then
// kept: a committed change names the documents it wrote, and only their
// suppliers are read again (see SupplierFigures). Reading every supplier's
// account from the books on each keystroke walks every purchase once per
// supplier, far too slow at 20,000 purchases.
class SupplierBooks
{
public:
    SupplierBooks(const acc::AccountingDB &db, const js::Value &pharmacyId);
    // Begins a reading in steps (readUntil): at 20,000 purchases the whole
    // reading is too long for one gap of the event loop.
    struct InSteps
    {
    };
    SupplierBooks(const acc::AccountingDB &db, const js::Value &pharmacyId, InSteps);
    ~SupplierBooks();
    SupplierBooks(const SupplierBooks &) = delete;
    SupplierBooks &operator=(const SupplierBooks &) = delete;

    // Reads on until the deadline has passed (a slice at least); whether
    // the figures are read. The purchases are read as they were when the
    // reading began, the other collections when the reading comes to them:
    // changes committed meanwhile are to be followed after.
    bool readUntil(const acc::AccountingDB &db, const QDeadlineTimer &deadline);
    bool isRead() const { return !reading_; }
    // Whether the books are small enough to be read in steps of the event
    // loop; larger ones are read on the thread pool.
    static bool quickToRead(const acc::StoreCore &db);
    // Fills the table of which supplier each return, payment and voucher
    // belongs to (else filled when the first change is followed).
    void completeOwners() const;

    SupplierFigure of(const js::Value &supplierId) const;
    // The pharmacy's purchases dated in that local month (all suppliers).
    int purchasesIn(int year, int month) const;

    // Follows a committed change; false when it cannot be followed document
    // by document (the figures must then be read again).
    bool follow(const acc::AccountingDB &db, const acc::BooksChange &change);
    // Whether the change wrote anything the figures are read from.
    static bool concerns(const acc::BooksChange &change);
    // Sizes of the collections the figures were read from, to tell a change
    // that was never announced (a reload of the books).
    QList<qsizetype> signature(const acc::AccountingDB &db) const;
    QList<qsizetype> readAt;

private:
    struct Purchase
    {
        std::optional<QString> supplier; // id text, none without a supplier
        double total = 0;
        std::optional<qint64> ms; // its date's instant; none when unreadable
    };
    struct Reading;
    static Purchase purchaseOf(const js::Value &supplierId, const js::Value &total, const js::Value &date);
    void addPurchase(const QString &id, const Purchase &p);
    void removePurchase(const QString &id);
    // Which supplier each return, payment and voucher belongs to, from the
    // collections as they are now.
    void readOwners(const acc::AccountingDB &db);
    // The count and total of these suppliers again, from their purchases
    // (summed in purchase id order, so that the same purchases always give
    // the same sum), and what is owed to them: from the ledger of the whole
    // pharmacy when given, else from each one's own account.
    void refresh(const acc::AccountingDB &db, const QSet<QString> &suppliers, const acc::PartyLedger *ledger);
    // The owner of a purchase return: its own supplier, or its purchase's.
    static js::Value returnOwner(const acc::AccountingDB &db, const js::Value &pharmacyId, const js::Record &ret);

    js::Value pharmacyId_;
    QHash<QString, Purchase> purchases_;               // purchase id text -> what it adds
    QHash<QString, QMap<QString, double>> totals_;     // supplier id text -> purchase id -> total
    std::multiset<qint64> dates_;                      // instants of the purchases with a date
    QHash<QString, SupplierFigure> figures_;           // supplier id text -> figures
    // Purchases that returns without a supplier of their own belong through:
    // a change of one of them may move those returns to another supplier.
    QSet<QString> returnsThrough_;
    // Which supplier each return, payment and voucher belongs to.
    std::shared_ptr<DocumentOwners> owners_;
    std::unique_ptr<Reading> reading_; // while read in steps
};

// The kept figures of the pharmacies' suppliers, kept current by the
// store's change notices. Pages redraw on changed(), which comes after the
// figures followed the change (a page listening to the store itself could
// read them before).
class SupplierFigures : public QObject
{
    Q_OBJECT

public:
    static SupplierFigures &instance();
    // The figures, read now when not kept (or finished now when being read
    // in steps).
    std::shared_ptr<const SupplierBooks> books(const js::Value &pharmacyId);
    // The figures when kept; otherwise none, and they are read (begun by
    // this call) until changed() tells they are kept: small books in steps
    // of the event loop, large ones on the thread pool over a copy of the
    // books (at a year of books the journal alone is read for longer than a
    // step). Changes committed meanwhile are followed once read.
    // `read` false: none when not kept, and no reading begun.
    std::shared_ptr<const SupplierBooks> keptBooks(const js::Value &pharmacyId, bool read = true);
    // One step of the readings begun by keptBooks (about kStepMs); whether
    // any reading goes on.
    bool readStep();
    static constexpr int kStepMs = 20;
    // Tests: forget what was read.
    void forget()
    {
        kept_.clear();
        reading_.clear();
        away_.clear();
    }

signals:
    // A committed change of what the figures are read from was followed
    // (or the figures dropped, to be read again), or figures asked for
    // through keptBooks are read: pages show them again.
    void changed();

private:
    struct Reading
    {
        js::Value pharmacyId;
        std::shared_ptr<SupplierBooks> books;
        QList<acc::BooksChange> missed; // committed while read, in order
    };

    SupplierFigures();
    void onBooksChanged(const acc::BooksChange &change);
    // Keeps figures read, having followed the changes they missed; false
    // when one cannot be followed (nothing is kept then).
    bool keep(const QString &key, Reading reading);
    void readingIdleStep();
    // Begins a reading: in steps, or on the thread pool for large books.
    void beginReading(const QString &key, const js::Value &pharmacyId);
    // Begins a reading in steps of the event loop.
    void readInSteps(const QString &key, const js::Value &pharmacyId);
    // Reads the figures of large books on the thread pool, then keeps them
    // as readStep keeps what it read.
    QCoro::Task<> readAway(QString key, js::Value pharmacyId);

    QHash<QString, std::shared_ptr<SupplierBooks>> kept_; // pharmacy id text -> figures
    QHash<QString, Reading> reading_;                     // pharmacy id text -> figures being read
    QHash<QString, Reading> away_;                        // the same, read on the thread pool
};

} // namespace vamlor::models
