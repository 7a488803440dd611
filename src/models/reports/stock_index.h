#pragma once

#include "core/js/value.h"

#include <QHash>
#include <QList>
#include <QString>

namespace vamlor::acc {
class AccountingDB;
class StockBook;
struct BooksChange;
}

// The pharmacy's stock as the reports read it: of each item only the few
// figures the tabs use, read in one walk over the stored fields instead of
// decoding twenty thousand items whole and walking them again for the low
// stock, the expiring items and the dead stock.
namespace vamlor::models::reports {

// One stock item, each figure read as the item's typed view reads it.
struct StockFigures
{
    QString id;       // the id as text
    QString name;     // as text, "" when absent
    QString givenQty; // "" for a falsy quantity
    QString category; // "" for a falsy category
    double qty = 0;
    double cost = 0; // the unit cost price
    // At or below its reorder level, or flagged for reorder at the counter.
    bool low = false;
    js::Value expiry; // as stored
};

class StockIndex
{
public:
    // The pharmacy's items (pharmacyId equal as stored), in stored order.
    static StockIndex read(const acc::AccountingDB &books, const js::Value &pharmacyId);

    // Adds an item read whole (the walk reads the same fields off its bytes).
    void add(const js::Record &item);
    // Reads again the items a change names; false when it cannot be
    // followed (the collection replaced, an item removed, new to the
    // pharmacy or moved out of it, whose place in the stored order is not
    // known here, or ids repeated): the index must be read again.
    bool follow(const acc::StockBook &stock, const acc::BooksChange &change);
    const js::Value &pharmacyId() const { return pid_; }
    // The item of an id; a repeated id finds the later item, as a map
    // filled in stored order keeps it. Null when none.
    const StockFigures *find(const QString &id) const;
    // Every item in stored order, repeated ids included.
    const QList<StockFigures> &items() const { return items_; }

    int lowCount() const;
    // The items expiring within 90 days (the expired included) and the
    // expired, as the store's expiry reading counts them today.
    struct ExpiryCounts
    {
        int expiring = 0;
        int expired = 0;
    };
    ExpiryCounts expiryCounts() const;

private:
    void append(StockFigures item);

    js::Value pid_;
    QList<StockFigures> items_;
    QHash<QString, qsizetype> at_;
};

} // namespace vamlor::models::reports
