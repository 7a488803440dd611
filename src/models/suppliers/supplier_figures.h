#pragma once

#include "acc/books_change.h"
#include "core/js/value.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace vamlor::acc {
class AccountingDB;
class PartyLedger;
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
    SupplierBooks(const SupplierBooks &) = default;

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
        int month = -1; // year * 12 + month - 1 in local time; -1 unreadable
    };
    static Purchase purchaseOf(const js::Value &supplierId, const js::Value &total, const js::Value &date);
    void addPurchase(const QString &id, const Purchase &p);
    void removePurchase(const QString &id);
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
    QHash<int, int> months_;                           // month key -> purchases dated in it
    QHash<QString, SupplierFigure> figures_;           // supplier id text -> figures
    // Purchases that returns without a supplier of their own belong through:
    // a change of one of them may move those returns to another supplier.
    QSet<QString> returnsThrough_;
    // Which supplier each return, payment and voucher belongs to; shared
    // by copies, only the copy that follows changes writes it.
    std::shared_ptr<DocumentOwners> owners_;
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
    // The figures, read now when not kept.
    std::shared_ptr<const SupplierBooks> books(const js::Value &pharmacyId);
    // Tests: forget what was read.
    void forget() { kept_.clear(); }

signals:
    // A committed change of what the figures are read from was followed
    // (or the figures dropped, to be read again): pages show them again.
    void changed();

private:
    SupplierFigures();
    void onBooksChanged(const acc::BooksChange &change);

    QHash<QString, std::shared_ptr<SupplierBooks>> kept_; // pharmacy id text -> figures
};

} // namespace vamlor::models
